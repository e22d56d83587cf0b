#pragma once
// A clinic database with studies for the saved-query tests, and reading exported files back
// with programs other than ours.

#include "db/udmsql.h"
#include "support/clinic.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace querytest {

// The seeded daily counts query, and the one with a department pick list.
inline const QString DailyId = QStringLiteral("624A1A6B-EA43-52CD-80BC-0BEDA809C3EE");
inline const QString DeptListId = QStringLiteral("6BB38942-AAF7-5377-B811-ED0C6DA8DC23");

// Three days of studies: 2026-03-01 two (one positive, 2 images), 2026-03-02 one (3 images),
// 2026-03-03 one deleted.
inline void fillClinic(TDMSQL &sql)
{
    ClinicData c{sql};
    c.study(QStringLiteral("2026-03-01 09:00:00"), QStringLiteral("03"), 0, true, 2);
    c.study(QStringLiteral("2026-03-01 10:00:00"), QStringLiteral("02"));
    c.study(QStringLiteral("2026-03-02 08:30:00"), QVariant(), 0, true, 3);
    c.study(QStringLiteral("2026-03-03 08:30:00"), QStringLiteral("03"), 1);
    // The seeded date parameters name days relative to today; this clinic's days lie in 2026,
    // so the year is set as a user would type it.
    sql.FDConn.execute(QStringLiteral("update query_param set defualt_value='2026/01/01' where param_name='{begin_date}'"));
    sql.FDConn.execute(QStringLiteral("update query_param set defualt_value='2026/12/31' where param_name='{end_date}'"));
}

// Runs a program; its standard output, or a null string when it could not run or failed.
inline QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(240000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The cells of a file as rows of texts, read by Python (csv module, openpyxl) and LibreOffice
// (HTML and RTF through its own import); one line per row, cells separated by a tab.
inline QString readBack(const QString &file, const QString &kind, const QString &work)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    const QString dump = QStringLiteral(
        "import sys\n"
        "def out(rows):\n"
        "  for r in rows: print('\\t'.join('' if v is None else (str(int(v)) if isinstance(v,float) and v==int(v) else str(v)) for v in r))\n");
    if (kind == QLatin1String("csv"))
        return run(python, {QStringLiteral("-c"),
                            dump + QStringLiteral("import csv\nout(csv.reader(open(sys.argv[1],encoding='utf-8-sig',newline='')))\n"),
                            file});
    if (kind == QLatin1String("txt"))
        return run(python, {QStringLiteral("-c"),
                            dump + QStringLiteral("out(l.rstrip('\\r\\n').split('\\t') for l in open(sys.argv[1],encoding='utf-8'))\n"),
                            file});
    if (kind == QLatin1String("xlsx"))
        return run(python, {QStringLiteral("-c"),
                            dump + QStringLiteral("import openpyxl\nout(openpyxl.load_workbook(sys.argv[1]).active.iter_rows(values_only=True))\n"),
                            file});
    // LibreOffice's word processor opens the HTML or the RTF and writes it out as HTML, whose
    // table cells Python's parser reads (white space inside a cell taken as one blank).
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return QString();
    const QString outDir = work + QStringLiteral("/lo_") + kind;
    QDir().mkpath(outDir);
    // One profile for every run: LibreOffice starts much faster once it has one.
    const QString profile = QDir::tempPath() + QStringLiteral("/lumora-test-lo-profile");
    if (run(soffice, {QStringLiteral("-env:UserInstallation=file://") + profile, QStringLiteral("--headless"),
                      QStringLiteral("--convert-to"), QStringLiteral("html:HTML (StarWriter)"), QStringLiteral("--outdir"),
                      outDir, file})
            .isNull())
        return QString();
    return run(python, {QStringLiteral("-c"),
                        dump + QStringLiteral("from html.parser import HTMLParser\n"
                                              "class P(HTMLParser):\n"
                                              "  rows=[];cell=None\n"
                                              "  def handle_starttag(s,t,a):\n"
                                              "    if t=='tr': s.rows.append([])\n"
                                              "    if t in('td','th'): s.cell=''\n"
                                              "  def handle_endtag(s,t):\n"
                                              "    if t in('td','th'): s.rows[-1].append(' '.join(s.cell.split())); s.cell=None\n"
                                              "  def handle_data(s,d):\n"
                                              "    if s.cell is not None: s.cell+=d\n"
                                              "p=P();p.feed(open(sys.argv[1],encoding='utf-8',errors='replace').read());out(p.rows)\n"),
                        outDir + QLatin1Char('/') + QFileInfo(file).completeBaseName() + QStringLiteral(".html")});
}

} // namespace querytest
