#pragma once
// The about window: product, version and build date, the licence agreement and the copyright.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class TLang;

class TfrmAbout : public QDialog
{
    Q_OBJECT
public:
    // appPath is the program folder with a trailing separator; its EULA.txt is shown.
    TfrmAbout(const TLang &lang, const QString &appPath, QWidget *parent = nullptr);

    // The program's version text and its build date as "yyyy-mm-dd".
    static QString VersionText();
    static QString BuildDate();
    // The text shown in the agreement box when the program folder has no readable EULA.txt.
    static QString MissingEulaText(const TLang &lang);
};
