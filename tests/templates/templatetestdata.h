/*
 * Inserts dictionary rows through bound statements on FDConn, each helper returning whether the
 * statement ran. Derived values keep rows distinct without extra arguments: a part named "部位"+code
 * with help code "bw"+code, a description id "D-"+part+code, a class named "分类"+code. Every row
 * starts with freq 0, and parts and diagnoses are not stopped.
 */
#pragma once
// Body parts, templates, diagnoses and words the template tests put into a fresh database,
// through bound statements, under a workstation type of their own.

#include "db/udmsql.h"

#include <QString>
#include <QVariant>

namespace tpltest {

// kOtherType rows let tests check that lookups under kType ignore another workstation type.
inline const QString kType = QStringLiteral("TYPE-TPL");
inline const QString kOtherType = QStringLiteral("TYPE-OTHER");

inline bool exec(TDMSQL &sql, const QString &s, const QVariantList &p = {}) { return sql.FDConn.execute(s, p); }
inline QVariant scalar(TDMSQL &sql, const QString &s, const QVariantList &p = {}) { return sql.FDConn.scalar(s, p); }

inline bool addPart(TDMSQL &sql, const QString &id, const QString &type, const QString &code)
{
    // Body parts carry the workstation type; diagnoses have no type column and take theirs only
    // through parts_id.
    return exec(sql, QStringLiteral("insert into body_parts (id,modality,gen_code,name,help_code,stoped) values (?,?,?,?,?,0)"),
                {id, type, code, QStringLiteral("部位") + code, QStringLiteral("bw") + code});
}

inline bool addDesc(TDMSQL &sql, const QString &part, const QString &code, const QString &title,
                    const QString &content = QString(), const QString &type = kType)
{
    // The id is built from part and code, so adding the same code twice under one part repeats an
    // id.
    return exec(sql, QStringLiteral("insert into desc_lib (id,modality,parts_id,code,title,content,freq) values (?,?,?,?,?,?,0)"),
                {QStringLiteral("D-") + part + code, type, part, code, title, content});
}

inline bool addDiag(TDMSQL &sql, const QString &id, const QString &part, const QString &code, const QString &help,
                    const QString &content)
{
    return exec(sql, QStringLiteral("insert into diag_lib (id,parts_id,code,help_code,content,stoped,freq) values (?,?,?,?,?,0,0)"),
                {id, part, code, help, content});
}

inline bool addClass(TDMSQL &sql, const QString &id, const QString &code)
{
    return exec(sql, QStringLiteral("insert into diag_class (id,code,name) values (?,?,?)"),
                {id, code, QStringLiteral("分类") + code});
}

inline bool addWord(TDMSQL &sql, const QString &id, const QString &cls, const QString &code, const QString &help,
                    const QString &content)
{
    return exec(sql, QStringLiteral("insert into diag_word (id,class_id,code,help_code,content,freq) values (?,?,?,?,?,0)"),
                {id, cls, code, help, content});
}

} // namespace tpltest
