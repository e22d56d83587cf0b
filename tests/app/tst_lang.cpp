#include "app/ulang.h"
#include "support/testenv.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString shippedFile(const QString &name)
{
    return (TestEnv::sourceDir() + QStringLiteral("/resources/lang/")) + name;
}

// The (section, key) pairs a language file spells out, lower-cased, read line by line so that a
// key the table does not know shows up too.
QSet<QString> fileKeys(const QString &path)
{
    QSet<QString> keys;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return keys;
    QString section;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            section = line.mid(1, line.indexOf(QLatin1Char(']')) - 1).trimmed().toLower();
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            keys.insert(section + QLatin1Char('/') + line.left(eq).trimmed().toLower());
    }
    return keys;
}

QString placeholderSignature(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("%[a-zA-Z]"));
    QHash<QString, int> counts;
    for (auto it = re.globalMatch(text); it.hasNext();)
        ++counts[it.next().captured()];
    QStringList parts;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        parts << QStringLiteral("%1x%2").arg(it.key()).arg(it.value());
    parts.sort();
    return parts.join(QLatin1Char(' '));
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class TestLang : public QObject
{
    Q_OBJECT

private slots:
    void entriesAreConsistent();
    void shippedFileIsComplete_data();
    void shippedFileIsComplete();
    void shippedFilesHaveSameKeys();
    void placeholdersAgreeBetweenLanguages();
    void placeholdersWhereTheTextIsFilled_data();
    void placeholdersWhereTheTextIsFilled();
    void fileDialogFilters_data();
    void fileDialogFilters();
    void onlyButtonsSection();
    void keysAndSectionsIgnoreCase();
    void renamedKeys_data();
    void renamedKeys();
    void valuesTrimmedAndUnquoted_data();
    void valuesTrimmedAndUnquoted();
    void unreadablePathReadsNothing_data();
    void unreadablePathReadsNothing();
    void laterLoadClearsMissingKeys();
    void byteOrderMarkAndLongValues();
    void requiredTexts_data();
    void requiredTexts();
    void localeOfLanguageFile_data();
    void localeOfLanguageFile();
    void qtTextsFollowTheLanguage();

private:
    QTemporaryDir m_dir;
};

void TestLang::entriesAreConsistent()
{
    const QList<TLangEntry> &entries = TLang::Entries();
    // The listed keys, the appointment editing group, and the texts of the first-start
    // administrator password, the disabled-user refusal, the not-yet-available function, the
    // settings file that cannot be written, the second start, and the two dictionary import
    // failures; the referenced user, the last administrator, the user deleted elsewhere and the
    // failed save of the user and settings windows, the counter length out of range, and the
    // birth date in the future; the capture's stop-recording and control-default buttons, and
    // its three failures (capture, recording, device lost); the report preview's 23 captions and
    // messages; the saved queries' refused statement, failed export and row height that is not a
    // number; the report designer's tool bar, property panel and three messages; the image
    // viewer's four buttons and its unreadable file; the database window's image copy options
    // and its seven messages; the appointment being performed, the series delete question and
    // refusal, and the new patient like a stored one; the capture panel's count of pictures being
    // saved and the study report window's save question; the files and dialogs that refuse, ask
    // or tell (15); the clip player's four buttons and its unplayable clip; the texts the windows
    // held in one language, message box buttons, format and media type names, the language's own
    // name and the blank between date and weekday (68); the capture settings' test pattern offer when no device is found (2).
    // Report sign-off: its buttons, stamps, sign and addendum windows, versions list and messages (36).
    // The audit window, its actions and its chain messages (39).
    // The worklist: its settings, task list columns and line, the stored patient that differs,
    // the two audit actions and the performed step states (25).
    // Picture marks and the comparison with earlier studies: tools, labels, window and messages (30).
    // Bookings cancelled, moved and lapsed; patients retired and merged (34).
    QCOMPARE(entries.size(), 842);

    QSet<QString> fields, keys;
    QList<QString TLang::*> members;
    TLang lang;
    for (const TLangEntry &e : entries) {
        const QString field = QString::fromLatin1(e.field);
        QVERIFY2(!fields.contains(field), e.field);
        fields.insert(field);
        const QString key = QString::fromLatin1(e.section).toLower() + QLatin1Char('/') + QString::fromLatin1(e.key).toLower();
        QVERIFY2(!keys.contains(key), e.key);
        keys.insert(key);
        QVERIFY2(!members.contains(e.member), e.field);
        members << e.member;

        // byName reaches the very member the entry names
        lang.*(e.member) = field + QStringLiteral("-text");
        QCOMPARE(lang.byName(field), field + QStringLiteral("-text"));
    }
    QVERIFY(lang.byName(QStringLiteral("Btn_nosuchbutton")).isEmpty());
    QVERIFY(lang.byName(QString()).isEmpty());
}

void TestLang::shippedFileIsComplete_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("Chinese") << QStringLiteral("2052.lng");
    QTest::newRow("English") << QStringLiteral("1033.lng");
}

void TestLang::shippedFileIsComplete()
{
    QFETCH(QString, file);
    TLang lang;
    QVERIFY(lang.LoadLang(shippedFile(file)));
    QStringList empty;
    for (const TLangEntry &e : TLang::Entries())
        if ((lang.*(e.member)).isEmpty())
            empty << QString::fromLatin1(e.field);
    QVERIFY2(empty.isEmpty(), qPrintable(empty.join(QLatin1Char(' '))));
    QCOMPARE(lang.Win_main_cap, file == QLatin1String("2052.lng") ? QStringLiteral("Lumora 影像工作站")
                                                                 : QStringLiteral("Lumora Workstation"));
}

void TestLang::shippedFilesHaveSameKeys()
{
    QSet<QString> expected;
    for (const TLangEntry &e : TLang::Entries())
        expected.insert(QString::fromLatin1(e.section).toLower() + QLatin1Char('/') + QString::fromLatin1(e.key).toLower());
    const QSet<QString> zh = fileKeys(shippedFile(QStringLiteral("2052.lng")));
    const QSet<QString> en = fileKeys(shippedFile(QStringLiteral("1033.lng")));
    const auto verifyNone = [](const QSet<QString> &extra, const char *what) {
        QStringList list = extra.values();
        list.sort();
        QVERIFY2(list.isEmpty(), qPrintable(QString::fromLatin1(what) + QStringLiteral(": ") + list.join(QLatin1Char(' '))));
    };
    verifyNone(zh - en, "only in 2052.lng");
    verifyNone(en - zh, "only in 1033.lng");
    verifyNone(zh - expected, "unknown to the table");
    verifyNone(expected - zh, "missing from 2052.lng");
}

void TestLang::placeholdersAgreeBetweenLanguages()
{
    TLang zh, en;
    QVERIFY(zh.LoadLang(shippedFile(QStringLiteral("2052.lng"))));
    QVERIFY(en.LoadLang(shippedFile(QStringLiteral("1033.lng"))));
    QStringList mismatches;
    for (const TLangEntry &e : TLang::Entries()) {
        const QString a = placeholderSignature(zh.*(e.member));
        const QString b = placeholderSignature(en.*(e.member));
        if (a != b)
            mismatches << QStringLiteral("%1: [%2] vs [%3]").arg(QString::fromLatin1(e.field), a, b);
    }
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(QStringLiteral("; "))));
}

void TestLang::placeholdersWhereTheTextIsFilled_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("signature");
    const QString one = QStringLiteral("%sx1");
    for (const char *f : {"Msg_user_confirm_del", "Msg_user_confirm_enable", "Msg_user_confirm_disable",
                          "Msg_author_access_deny", "Msg_dept_confirm_del", "Msg_dept_deny_del",
                          "Msg_dept_confirm_enable", "Msg_dept_confirm_disable", "Msg_setdefault_confirm",
                          "Msg_desc_confirm_del", "Msg_diag_confirm_disable", "Msg_diag_confirm_enable",
                          "Msg_patientinfo_not_save", "Msg_patientstatus_not_save", "Msg_studyseries_not_save",
                          "Msg_studyinfo_not_save", "Msg_visitinfo_not_save", "Msg_studydiag_confirm_del",
                          "Msg_txt_not_null", "Msg_bodypart_confirm_del", "Msg_bodypart_deny_del",
                          "Msg_diagdic_confirm_del", "Msg_diagdic_deny_del", "Msg_diagdic_comcls_confirm_del",
                          "Msg_pappadd_success", "Msg_process_app_confirm", "Msg_study_del_confirm",
                          "Msg_study_undel_confirm", "Msg_studynum_copy_success", "Btn_morenonull",
                          "Msg_txt_not_found", "Msg_report_export_failed", "Msg_report_exported",
                          "Msg_report_open_failed", "Msg_report_save_failed", "Lbl_ofpages", "Lbl_outlinepage",
                          "Msg_DMCtrl_datamissing", "Msg_DMCtrl_dbinuse"})
        QTest::newRow(f) << QString::fromLatin1(f) << one;
    QTest::newRow("Msg_txt_in_use") << QStringLiteral("Msg_txt_in_use") << QStringLiteral("%sx1 %tx1");
    // filled by ordinary formatting: script folder, then log file
    QTest::newRow("Msg_DMSQL_dbinitfail") << QStringLiteral("Msg_DMSQL_dbinitfail") << QStringLiteral("%sx2");
    // shown as they stand: a stray placeholder would reach the user
    for (const char *f : {"Msg_password_err", "Msg_init_wstype", "Msg_DMCtrl_nodatadisk", "Msg_item_not_sel",
                          "Msg_edit_confirm_close", "Msg_inputbox_prompt", "Win_msgbox_cap_info", "Win_main_cap"})
        QTest::newRow(f) << QString::fromLatin1(f) << QString();
}

void TestLang::placeholdersWhereTheTextIsFilled()
{
    QFETCH(QString, field);
    QFETCH(QString, signature);
    for (const char *file : {"2052.lng", "1033.lng"}) {
        TLang lang;
        QVERIFY(lang.LoadLang(shippedFile(QString::fromLatin1(file))));
        QCOMPARE(placeholderSignature(lang.byName(field)), signature);
    }
}

void TestLang::fileDialogFilters_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("patterns");
    // the export picks its format by the position of the chosen entry; its workbook is .xlsx
    QTest::newRow("xls") << QStringLiteral("Msg_xlsfilter")
                         << QStringList{QStringLiteral("*.xlsx"), QStringLiteral("*.csv"), QStringLiteral("*.htm"),
                                        QStringLiteral("*.rtf"), QStringLiteral("*.txt")};
    QTest::newRow("csv and txt") << QStringLiteral("Msg_csvandtxtfilter")
                                 << QStringList{QStringLiteral("*.csv *.txt"), QStringLiteral("*.csv"),
                                                QStringLiteral("*.txt"), QStringLiteral("*")};
    QTest::newRow("format") << QStringLiteral("Msg_fmtfilter") << QStringList{QStringLiteral("*.fmt"), QStringLiteral("*")};
    QTest::newRow("backup") << QStringLiteral("Msg_bakfilter") << QStringList{QStringLiteral("*.bak"), QStringLiteral("*")};
}

void TestLang::fileDialogFilters()
{
    QFETCH(QString, field);
    QFETCH(QStringList, patterns);
    static const QRegularExpression entry(QStringLiteral("^.+ \\(([^()]+)\\)$"));
    for (const char *file : {"2052.lng", "1033.lng"}) {
        TLang lang;
        QVERIFY(lang.LoadLang(shippedFile(QString::fromLatin1(file))));
        const QStringList entries = lang.byName(field).split(QStringLiteral(";;"));
        QStringList got;
        for (const QString &e : entries) {
            const QRegularExpressionMatch m = entry.match(e);
            QVERIFY2(m.hasMatch(), qPrintable(e));
            got << m.captured(1);
        }
        QCOMPARE(got, patterns);
    }
}

void TestLang::onlyButtonsSection()
{
    const QString path = m_dir.filePath(QStringLiteral("buttons.lng"));
    writeFile(path, "[buttons]\nlogon=登录\ncancel2=取消\n");
    TLang lang;
    lang.Win_main_cap = QStringLiteral("stale");
    QVERIFY(lang.LoadLang(path));
    QCOMPARE(lang.Btn_logon, QStringLiteral("登录"));
    QCOMPARE(lang.Btn_cancel2, QStringLiteral("取消"));
    for (const TLangEntry &e : TLang::Entries()) {
        if (e.member == &TLang::Btn_logon || e.member == &TLang::Btn_cancel2)
            continue;
        QVERIFY2((lang.*(e.member)).isEmpty(), e.field);
    }
}

void TestLang::keysAndSectionsIgnoreCase()
{
    const QString path = m_dir.filePath(QStringLiteral("case.lng"));
    writeFile(path, "[BUTTONS]\nLOGON=Sign in\n[Labels]\nlocaldb=Local\nLBL_X=ignored\nicd=ICD-10\n"
                    "[messages]\nDMSQL_DBINITFAIL=failed %s / %s\n[PageCtrl]\nimpfmt=Formats\n");
    TLang lang;
    QVERIFY(lang.LoadLang(path));
    QCOMPARE(lang.Btn_logon, QStringLiteral("Sign in"));
    QCOMPARE(lang.Lbl_localDB, QStringLiteral("Local"));
    QCOMPARE(lang.Lbl_ICD, QStringLiteral("ICD-10"));
    QCOMPARE(lang.Msg_DMSQL_dbinitfail, QStringLiteral("failed %s / %s"));
    QCOMPARE(lang.PCtrl_ImpFmt, QStringLiteral("Formats"));
}

void TestLang::renamedKeys_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::newRow("filer") << QByteArray("[buttons]\nfiler=F\n") << QStringLiteral("Btn_filter") << QStringLiteral("F");
    QTest::newRow("delete") << QByteArray("[buttons]\ndelete=D\ndel=d1\n") << QStringLiteral("Btn_del") << QStringLiteral("D");
    QTest::newRow("del") << QByteArray("[buttons]\ndelete=D\ndel=d1\n") << QStringLiteral("Btn_del1") << QStringLiteral("d1");
    QTest::newRow("user_type") << QByteArray("[statusbars]\nuser_type=U\n") << QStringLiteral("Ssb_usertype") << QStringLiteral("U");
    QTest::newRow("ws_roomnum") << QByteArray("[statusbars]\nws_roomnum=R\n") << QStringLiteral("Ssb_wsroom") << QStringLiteral("R");
    QTest::newRow("ws_type") << QByteArray("[statusbars]\nws_type=T\n") << QStringLiteral("Ssb_wstype") << QStringLiteral("T");
    QTest::newRow("ws_model") << QByteArray("[statusbars]\nws_model=M\n") << QStringLiteral("Ssb_wsmodel") << QStringLiteral("M");
    QTest::newRow("welcomesub") << QByteArray("[labels]\nwelcomesub=W\n") << QStringLiteral("Lbl_WelcomeSub") << QStringLiteral("W");
    QTest::newRow("dmctrl_nodatadisk") << QByteArray("[messages]\ndmctrl_nodatadisk=N\n") << QStringLiteral("Msg_DMCtrl_nodatadisk") << QStringLiteral("N");
    QTest::newRow("appteditinfor") << QByteArray("[groupbox]\nappteditinfor=A\n") << QStringLiteral("Grpbox_appteditinfor") << QStringLiteral("A");
    // the same key name in two sections fills two fields
    QTest::newRow("default in grid") << QByteArray("[buttons]\ndefault=B\n[grid]\ndefault=G\n") << QStringLiteral("Grd_default") << QStringLiteral("G");
    QTest::newRow("default in buttons") << QByteArray("[buttons]\ndefault=B\n[grid]\ndefault=G\n") << QStringLiteral("Btn_default") << QStringLiteral("B");
}

void TestLang::renamedKeys()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, field);
    QFETCH(QString, value);
    const QString path = m_dir.filePath(QStringLiteral("renamed.lng"));
    writeFile(path, file);
    TLang lang;
    QVERIFY(lang.LoadLang(path));
    QCOMPARE(lang.byName(field), value);
}

void TestLang::valuesTrimmedAndUnquoted_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("blanks") << QByteArray("logon =   登录  ") << QStringLiteral("登录");
    QTest::newRow("double quotes keep inner blanks") << QByteArray("logon=\" Version \"") << QStringLiteral(" Version ");
    QTest::newRow("single quotes") << QByteArray("logon='OK'") << QStringLiteral("OK");
    QTest::newRow("only one pair") << QByteArray("logon=\"\"x\"\"") << QStringLiteral("\"x\"");
    QTest::newRow("inner quotes kept") << QByteArray("logon=删除“%s”吗？") << QStringLiteral("删除“%s”吗？");
    QTest::newRow("quote only at start") << QByteArray("logon=\"%s\" is in use.") << QStringLiteral("\"%s\" is in use.");
    QTest::newRow("mixed quotes kept") << QByteArray("logon=\"x'") << QStringLiteral("\"x'");
    QTest::newRow("equals inside") << QByteArray("logon=a=b") << QStringLiteral("a=b");
    QTest::newRow("empty") << QByteArray("logon=") << QString();
    QTest::newRow("crlf") << QByteArray("logon=登录\r") << QStringLiteral("登录");
}

void TestLang::valuesTrimmedAndUnquoted()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, expected);
    const QString path = m_dir.filePath(QStringLiteral("quotes.lng"));
    writeFile(path, "[buttons]\n" + line + "\nnew=next line\n");
    TLang lang;
    QVERIFY(lang.LoadLang(path));
    QCOMPARE(lang.Btn_logon, expected);
    QCOMPARE(lang.Btn_new, QStringLiteral("next line"));
}

void TestLang::unreadablePathReadsNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing file") << m_dir.filePath(QStringLiteral("nosuch.lng"));
    QTest::newRow("missing folder") << m_dir.filePath(QStringLiteral("nosuch/2052.lng"));
    QTest::newRow("folder") << m_dir.path();
    QTest::newRow("empty path") << QString();
}

void TestLang::unreadablePathReadsNothing()
{
    QFETCH(QString, path);
    TLang lang;
    lang.Btn_logon = QStringLiteral("kept");
    lang.Msg_password_err = QStringLiteral("kept too");
    QVERIFY(!lang.LoadLang(path));
    QCOMPARE(lang.Btn_logon, QStringLiteral("kept"));
    QCOMPARE(lang.Msg_password_err, QStringLiteral("kept too"));
}

void TestLang::laterLoadClearsMissingKeys()
{
    TLang lang;
    QVERIFY(lang.LoadLang(shippedFile(QStringLiteral("2052.lng"))));
    QVERIFY(!lang.Msg_password_err.isEmpty());

    const QString path = m_dir.filePath(QStringLiteral("partial.lng"));
    writeFile(path, "[buttons]\nlogon=Sign in\n[messages]\n");
    QVERIFY(lang.LoadLang(path));
    QCOMPARE(lang.Btn_logon, QStringLiteral("Sign in"));
    QVERIFY(lang.Msg_password_err.isEmpty());
    QVERIFY(lang.Win_main_cap.isEmpty());
    QVERIFY(lang.Btn_del1.isEmpty());

    // an empty but existing file is a language file with no texts
    writeFile(path, QByteArray());
    QVERIFY(lang.LoadLang(path));
    QVERIFY(lang.Btn_logon.isEmpty());
}

void TestLang::byteOrderMarkAndLongValues()
{
    const QString path = m_dir.filePath(QStringLiteral("bom.lng"));
    const QByteArray longValue(3000, 'x');
    writeFile(path, "\xEF\xBB\xBF[buttons]\nlogon=登录\n[messages]\ninputbox_prompt=" + longValue + "\n");
    TLang lang;
    QVERIFY(lang.LoadLang(path));
    QCOMPARE(lang.Btn_logon, QStringLiteral("登录"));
    QCOMPARE(lang.Msg_inputbox_prompt.size(), 2047);
}

void TestLang::requiredTexts_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("missing");
    QByteArray shipped;
    {
        QFile f(shippedFile(QStringLiteral("2052.lng")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        shipped = f.readAll();
    }
    QStringList all;
    for (const char *f : {"Btn_logon", "Lbl_uname", "Lbl_upass", "Lbl_newpsw", "Lbl_cfmpsw", "Win_logon_cap",
                          "Win_msgbox_cap_info", "Win_msgbox_cap_warning", "Win_main_cap", "Win_msgbox_cap_error",
                          "Win_adminpsw_cap", "Msg_uname_input_prompt", "Msg_password_err", "Msg_DMCtrl_nodatadisk",
                          "Msg_DMSQL_dbinitfail", "Msg_adminpsw_prompt", "Msg_DMCtrl_datamissing",
                          "Msg_DMCtrl_dbinuse"})
        all << QString::fromLatin1(f);
    QTest::newRow("shipped") << shipped << QStringList();
    QTest::newRow("empty") << QByteArray() << all;
    QTest::newRow("garbage") << QByteArray("\x00\xff\xfe\x89PNG\r\n\x1a\n\x00\x00", 12) << all;
    QTest::newRow("only buttons") << QByteArray("[buttons]\nlogon=登录\n") << all.mid(1);
    QByteArray cut = shipped;
    cut.replace("\npassword_err=", "\n;password_err=");
    QTest::newRow("one key commented out") << cut << QStringList{QStringLiteral("Msg_password_err")};
    QByteArray blank = shipped;
    const qsizetype at = blank.indexOf("\nlogon_cap=");
    QVERIFY(at > 0);
    blank = blank.left(at) + "\nlogon_cap=  \n" + blank.mid(blank.indexOf('\n', at + 1) + 1);
    QTest::newRow("blank value") << blank << QStringList{QStringLiteral("Win_logon_cap")};
}

void TestLang::requiredTexts()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, missing);
    const QString path = m_dir.filePath(QStringLiteral("required.lng"));
    writeFile(path, file);
    TLang lang;
    QVERIFY(lang.LoadLang(path));
    QStringList got = lang.MissingRequired();
    got.sort();
    missing.sort();
    QCOMPARE(got, missing);
}

void TestLang::localeOfLanguageFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("locale");
    QTest::newRow("Chinese") << "2052.lng" << "zh_CN";
    QTest::newRow("English") << "1033.lng" << "en_US";
    QTest::newRow("with a folder") << "/opt/lumora/lang/2052.lng" << "zh_CN";
    QTest::newRow("other name") << "mine.lng" << QLocale::system().name();
    QTest::newRow("other number") << "9999.lng" << QLocale::system().name();
}

void TestLang::localeOfLanguageFile()
{
    QFETCH(QString, file);
    QFETCH(QString, locale);
    QCOMPARE(LangFileLocale(file).name(), locale);
}

void TestLang::qtTextsFollowTheLanguage()
{
    // The texts Qt draws itself: standard buttons and month names.
    QVERIFY(ApplyLangLocale(LangFileLocale(QStringLiteral("2052.lng"))));
    QCOMPARE(QLocale().name(), QStringLiteral("zh_CN"));
    QCOMPARE(QLocale().standaloneMonthName(1), QStringLiteral("一月"));
    const QString ok = QCoreApplication::translate("QPlatformTheme", "OK");
    const QString yes = QCoreApplication::translate("QPlatformTheme", "&Yes");
    QVERIFY2(ok != QLatin1String("OK"), qPrintable(ok));
    QVERIFY2(yes.contains(QStringLiteral("是")), qPrintable(yes));

    // A second language replaces the first, it does not stack on it.
    QVERIFY(ApplyLangLocale(LangFileLocale(QStringLiteral("1033.lng"))));
    QCOMPARE(QLocale().standaloneMonthName(1), QStringLiteral("January"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("OK"));
    QLocale::setDefault(QLocale::c());
}

QTEST_GUILESS_MAIN(TestLang)
#include "tst_lang.moc"
