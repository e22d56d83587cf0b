#pragma once
// A private configuration root, data volume and program folder for one test.

#include "platform/os/system.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>

class TestEnv
{
public:
    // Sets LUMORA_CONFIG_ROOT and LUMORA_DATA_VOLUME to fresh folders; the program folder gets
    // the shipped lang/ files unless withLang is false.
    explicit TestEnv(bool withLang = true);
    ~TestEnv();

    QString root() const { return m_dir.path(); }
    QString configRoot() const { return m_dir.path() + QStringLiteral("/config"); }
    QString configPath() const { return configRoot() + QStringLiteral("/Lumora/"); }
    QString volume() const { return m_dir.path() + QStringLiteral("/volume"); }
    QString appPath() const { return m_dir.path() + QStringLiteral("/app/"); }
    QString iniPath() const { return configPath() + QStringLiteral("Lumora.ini"); }

    // Copies the shipped database scripts to the configuration folder's db/.
    void installDbScripts() const;

    static QString sourceDir();
    static QString binDir(); // the program folder of the build (bin/)
    static QByteArray readFile(const QString &path);
    static bool writeFile(const QString &path, const QByteArray &bytes);

private:
    QTemporaryDir m_dir;
};

// Files of this process may not grow past a size while it lives, as on a disk that is full:
// a write beyond it fails (EFBIG) as a write on a full disk does (ENOSPC).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    quint64 m_old = 0;
    void (*m_oldHandler)(int) = nullptr;
};

// Invented machines for the data-folder choice.
class FakeDrives : public platform::os::DriveProvider
{
public:
    QString system = QStringLiteral("/");
    QList<platform::os::Drive> list;
    QString systemDrive() const override { return system; }
    QList<platform::os::Drive> drives() const override { return list; }
};

#include "platform/widgets/dialogservice.h"
#include <memory>

class TDMCTRL;

// A started application context on a private machine: one data drive, the shipped language
// files, scripted dialogs. Sets the program-wide DMCTRL while it lives.
class ContextFixture
{
public:
    explicit ContextFixture(bool withLang = true);
    ~ContextFixture();
    bool start();
    TestEnv env;
    FakeDrives drives;
    platform::ScriptedDialogService dialogs;
    std::unique_ptr<TDMCTRL> ctrl;
    QString log() const;
};

class TDMSQL;

// A context and a database module on a fresh encrypted database built from the shipped
// scripts. Sets DMCTRL and DMSQL while it lives.
class DbFixture : public ContextFixture
{
public:
    DbFixture();
    ~DbFixture();
    bool open();
    std::unique_ptr<TDMSQL> sql;
};
