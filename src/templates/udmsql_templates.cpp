// Description templates, the diagnosis library, the common diagnosis words, keyword searches,
// and what the pickers write into the open study.

#include "db/udmsql.h"
#include "db/ulikepattern.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "dict/udictui.h"
#include "platform/widgets/dialogservice.h"

using platform::data::Dataset;

namespace {
const QString kId = QStringLiteral("id");
const QString kCode = QStringLiteral("code");
const QString kTitle = QStringLiteral("title");
const QString kHelp = QStringLiteral("help_code");
const QString kFreq = QStringLiteral("freq");

// Empty when the dataset is closed or has no current row; callers treat empty as nothing selected.
QString currentId(const Dataset &ds)
{
    return ds.isActive() && ds.currentRow() >= 0 ? ds.asString(kId) : QString();
}

// Codes of these lists start at three digits.
QString threeDigitCode(TDMSQL &sql, const char *table, const QString &filter, const QVariantMap &params)
{
    const QString code = sql.GetINCCode(QString::fromLatin1(table), kCode, filter, params);
    // Only the exact result "01" is widened, e.g. "01" becomes "001"; any other code is returned
    // unchanged.
    return code == QLatin1String("01") ? QStringLiteral("001") : code;
}

// A refused store shows why (a move to another row posts too, and must not fail unseen) and
// names it for the window.
bool refuse(Dataset &ds, const QString &text)
{
    // The text is stored on the dataset before the message, and the false result is what the
    // before-post hooks below return to stop the store.
    ds.setLastError(text);
    DMCTRL->Dialogs().information(nullptr, DMCTRL->Lang.Win_msgbox_cap_info, text);
    return false;
}

// A lone CR, a lone LF and each half of CRLF all count as a break character.
bool isBreak(QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); }
} // namespace

TDMSQL::TTemplateRules::TTemplateRules(TDMSQL &sql)
{
    // The template set: a new row belongs to the selected body part of the workstation type.
    sql.FDQryDescDic.setAfterInsert([&sql](Dataset &ds) {
        // The new row's keys come from the query's own parameters, so the template list must have
        // been opened through LoadDescDic with both set.
        const QString type = ds.param(QStringLiteral("type_id")).toString();
        const QString part = ds.param(QStringLiteral("parts_id")).toString();
        // The proposed code is looked up only among templates of the same type and body part.
        ds.setValue(kCode, threeDigitCode(sql, "desc_lib", QStringLiteral("modality=:type_id and parts_id=:parts_id"),
                                          {{QStringLiteral("type_id"), type}, {QStringLiteral("parts_id"), part}}));
        ds.setValue(kId, TDMCTRL::GenGUID());
        ds.setValue(QStringLiteral("modality"), type);
        ds.setValue(QStringLiteral("parts_id"), part);
        ds.setValue(kFreq, 0);
    });
    // Remembers the current row's code and title, which DescDicRefusal hands to CheckFields; with
    // no row both become empty.
    auto keepDesc = [&sql](Dataset &ds) {
        sql.DescDicCode = ds.currentRow() >= 0 ? ds.asString(kCode) : QString();
        sql.DescDicTitle = ds.currentRow() >= 0 ? ds.asString(kTitle) : QString();
    };
    sql.FDQryDescDic.setAfterScroll(keepDesc);
    // A stored row is what a later edit is compared with, even before the row changes.
    sql.FDQryDescDic.setAfterPost(keepDesc);
    sql.FDQryDescDic.setBeforePost([&sql](Dataset &ds) {
        const QString refusal = sql.DescDicRefusal();
        return refusal.isEmpty() || refuse(ds, refusal);
    });

    sql.FDQryDiagDic.setUpdateTable(QStringLiteral("diag_lib"));
    sql.FDQryDiagDic.setAfterInsert([&sql](Dataset &ds) {
        const QString part = ds.param(QStringLiteral("parts_id")).toString();
        // With no body-part parameter the inserted row gets no code, id or part at all.
        if (part.isEmpty())
            return;
        // Unique over the whole library, though proposed per body part.
        ds.setValue(kCode, sql.GetFreeINCCode(QStringLiteral("diag_lib"), kCode, QStringLiteral("parts_id=:parts_id"),
                                              {{QStringLiteral("parts_id"), part}}));
        ds.setValue(kId, TDMCTRL::GenGUID());
        ds.setValue(QStringLiteral("parts_id"), part);
        ds.setValue(QStringLiteral("stoped"), 0);
        ds.setValue(kFreq, 0);
    });

    sql.FDQryDiagDicCls.setAfterInsert([&sql](Dataset &ds) {
        ds.setValue(kId, TDMCTRL::GenGUID());
        // The empty filter makes class codes run over the whole class table.
        ds.setValue(kCode, threeDigitCode(sql, "diag_class", QString(), {}));
    });
    // Each move to another class reopens the word list for the class now current.
    sql.FDQryDiagDicCls.setAfterScroll([&sql](Dataset &) { sql.LoadDiagComnDic(); });

    sql.FDQryDiagWord.setAfterInsert([&sql](Dataset &ds) {
        // The class comes from the word list's parameter, set by LoadDiagComnDic to the class that
        // was current when it opened.
        const QString cls = ds.param(QStringLiteral("class_id")).toString();
        ds.setValue(kId, TDMCTRL::GenGUID());
        ds.setValue(kCode, sql.GetFreeINCCode(QStringLiteral("diag_word"), kCode, QStringLiteral("class_id=:class_id"),
                                              {{QStringLiteral("class_id"), cls}}));
        ds.setValue(QStringLiteral("class_id"), cls);
        ds.setValue(kFreq, 0);
    });
    // Remembers the word's code and help code so DiagWordRefusal can tell whether a stored row
    // changed them.
    auto keepWord = [&sql](Dataset &ds) {
        sql.DiagWordCode = ds.currentRow() >= 0 ? ds.asString(kCode) : QString();
        sql.DiagWordHCode = ds.currentRow() >= 0 ? ds.asString(kHelp) : QString();
    };
    sql.FDQryDiagWord.setAfterScroll(keepWord);
    sql.FDQryDiagWord.setAfterPost(keepWord);
    sql.FDQryDiagWord.setBeforePost([&sql](Dataset &ds) {
        const QString refusal = sql.DiagWordRefusal();
        return refusal.isEmpty() || refuse(ds, refusal);
    });

    sql.SetBodyPartFollower(0, [&sql] { sql.LoadDescDic(); });
    sql.SetBodyPartFollower(1, [&sql] { sql.LoadDiagDic(); });
}

// Read from the body-part query's parameter; when it was never set the Load methods below do
// nothing.
QString TDMSQL::BodyPartType() const { return FDQryBodyParts.param(QStringLiteral("modality")).toString(); }

void TDMSQL::LoadDescDic()
{
    const QString type = BodyPartType();
    const QString part = currentId(FDQryBodyParts);
    // Without a type or a current part it returns early and leaves the dataset as it was, open or
    // closed.
    if (type.isEmpty() || part.isEmpty())
        return;
    FDQryDescDic.close();
    // The remembered code and title are cleared before reopening, so a later check is not compared
    // with a row from another part.
    DescDicCode.clear();
    DescDicTitle.clear();
    FDQryDescDic.setParam(QStringLiteral("type_id"), type);
    FDQryDescDic.setParam(QStringLiteral("parts_id"), part);
    OpenFDQry(FDQryDescDic);
}

void TDMSQL::LoadDiagDic()
{
    const QString type = BodyPartType();
    const QString part = currentId(FDQryBodyParts);
    if (type.isEmpty() || part.isEmpty())
        return;
    FDQryDiagDic.setParam(QStringLiteral("type_id"), type);
    FDQryDiagDic.setParam(QStringLiteral("parts_id"), part);
    OpenFDQry(FDQryDiagDic);
}

void TDMSQL::LoadDiagComnDicCls()
{
    // No class, no words: the word list must not keep another class's rows.
    FDQryDiagWord.close();
    OpenFDQry(FDQryDiagDicCls);
}

void TDMSQL::LoadDiagComnDic()
{
    // With no current class it returns early, so after LoadDiagComnDicCls the word list stays
    // closed.
    const QString cls = currentId(FDQryDiagDicCls);
    if (cls.isEmpty())
        return;
    DiagWordCode.clear();
    DiagWordHCode.clear();
    FDQryDiagWord.setParam(QStringLiteral("class_id"), cls);
    OpenFDQry(FDQryDiagWord);
}

int TDMSQL::QueryDiagDic(const QString &KeyWord, int KeyType)
{
    // KeyType 1 picks the code column and every other value the help code; %1 is only ever one of
    // these two literals, while the keyword itself is bound as a parameter.
    const QString column = KeyType == 1 ? QStringLiteral("code") : QStringLiteral("help_code");
    // The narrow index of the column is read through for the fragment instead of the wide rows;
    // only the entries it names are joined.
    strSQL = QStringLiteral("select bp.[gen_code] body_code,bp.[name] body_name,dl.[code] diag_code,"
                            "dl.[help_code] diag_hcode,dl.[content] diag_content,dl.[id] "
                            "from body_parts bp,diag_lib dl where bp.[id]=dl.[parts_id] and dl.rowid in "
                            "(select rowid from diag_lib where [%1] like :keyword escape '\\') "
                            "and bp.[modality]=:type_id order by dl.[code]")
                 .arg(column);
    // The pattern from containsPattern is matched with backslash as escape, and type_id limits
    // results to body parts of the current type; a failed query yields 0.
    ExeFDQry(FDQryDiagQuery, strSQL,
             {{QStringLiteral("keyword"), containsPattern(KeyWord)}, {QStringLiteral("type_id"), BodyPartType()}}, true);
    return FDQryDiagQuery.isActive() ? FDQryDiagQuery.rowCount() : 0;
}

int TDMSQL::QueryDiagComnDic(const QString &KeyWord, int KeyType)
{
    const QString column = KeyType == 1 ? QStringLiteral("code") : QStringLiteral("help_code");
    // The word's id comes along so that an add from the results counts as a use of the word.
    strSQL = QStringLiteral("select ds.[code] class_code,ds.[name] class_name,dw.[code] word_code,"
                            "dw.[help_code] word_hcode,dw.[content] word,dw.[id] "
                            "from diag_class ds,diag_word dw where ds.[id]=dw.[class_id] and dw.rowid in "
                            "(select rowid from diag_word where [%1] like :keyword escape '\\') "
                            "order by dw.[code]")
                 .arg(column);
    // Unlike library diagnoses, common words are not filtered by workstation type.
    ExeFDQry(FDQryDiagComnQuery, strSQL, {{QStringLiteral("keyword"), containsPattern(KeyWord)}}, true);
    return FDQryDiagComnQuery.isActive() ? FDQryDiagComnQuery.rowCount() : 0;
}

QString TDMSQL::DescDicRefusal()
{
    const TLang &lang = DMCTRL->Lang;
    Dataset &ds = FDQryDescDic;
    const bool inserting = ds.state() == Dataset::Insert;
    // The filter and the row's parts_id narrow the check to rows of the same body part, and the
    // remembered code and title are passed for comparison with the row's current values.
    return CheckFields(*this, lang, ds, QStringLiteral("desc_lib"), inserting,
                       {{"code", lang.Lbl_desccode, DescDicCode}, {"title", lang.Lbl_desctitle, DescDicTitle}},
                       QStringLiteral("parts_id=:parts_id"),
                       {{QStringLiteral("parts_id"), ds.asString(QStringLiteral("parts_id"))}});
}

QString TDMSQL::DiagWordRefusal()
{
    const TLang &lang = DMCTRL->Lang;
    Dataset &ds = FDQryDiagWord;
    const bool inserting = ds.state() == Dataset::Insert;
    const QString code = ds.asString(kCode), help = ds.asString(kHelp);
    // Every test runs; the last one that fails is the one reported.
    QString refusal;
    if (code.isEmpty())
        refusal = TextNotNull(lang, lang.Grd_datacode);
    if (help.isEmpty())
        refusal = TextNotNull(lang, lang.Grd_helpcode);
    // The repeat test runs only for a new row or a changed value, so storing an unchanged row does
    // not find its own code; it searches the whole table, though codes are proposed per class.
    if ((inserting || code != DiagWordCode) && CheckCodeRepeat(QStringLiteral("diag_word"), kCode, code))
        refusal = TextInUse(lang, lang.Grd_datacode, code);
    if ((inserting || help != DiagWordHCode) && CheckCodeRepeat(QStringLiteral("diag_word"), kHelp, help))
        refusal = TextInUse(lang, lang.Grd_helpcode, help);
    return refusal;
}

bool TDMSQL::raiseFreq(const char *table, const QString &id)
{
    // Counted in the table itself, so two windows counting at once both count.
    ExeFDQry(FDQrytmpA, QStringLiteral("update %1 set freq=ifnull(freq,0)+1 where id=:id").arg(QLatin1String(table)),
             {{kId, id}}, false);
    return FDQrytmpA.lastError().isEmpty();
}

bool TDMSQL::InsertDescTemplate(bool Replace)
{
    Dataset &tpl = FDQryDescDic;
    // A template row still being inserted is not used, since it is not stored yet.
    if (!tpl.isActive() || tpl.currentRow() < 0 || tpl.state() == Dataset::Insert)
        return false;
    if (!FDQryStudy.isActive() || FDQryStudy.currentRow() < 0 || !FDQryStudy.edit())
        return false;
    const QString content = tpl.asString(QStringLiteral("content"));
    const QString old = FDQryStudy.asString(QStringLiteral("study_desc"));
    QString desc = content;
    // Appended as it stands, no separator before it, a line break after it.
    if (!Replace && !old.isEmpty())
        desc = old + content + QStringLiteral("\r\n");
    FDQryStudy.setValue(QStringLiteral("study_desc"), desc);
    raiseFreq("desc_lib", tpl.asString(kId));
    return true;
}

bool TDMSQL::AddStudyDiag(const QString &DiagID, bool RaiseFreq)
{
    if (DiagID.isEmpty() || currentId(FDQryStudy).isEmpty())
        return false;
    // The study's list is opened on demand so an add works even before the picker loaded it.
    if (!FDQryStudyDiag.isActive())
        LoadStudyDiag();
    Dataset &sd = FDQryStudyDiag;
    if (!sd.isActive() || !sd.append())
        return false;
    sd.setValue(QStringLiteral("diag_id"), DiagID);
    // A refused store is logged and cancelled so the appended row does not stay pending in the
    // list.
    if (!sd.post()) {
        Log->Error(QStringLiteral("Study diagnosis not stored: ") + sd.lastError());
        sd.cancel();
        return false;
    }
    // The use is counted only after the row was stored.
    if (RaiseFreq)
        raiseFreq("diag_lib", DiagID);
    return true;
}

int TDMSQL::MemoLineCount(const QString &text)
{
    // CRLF counts as one break and a trailing break starts no new line, e.g. "a\r\nb" gives 2,
    // "a\r\n" gives 1, "a\n\nb" gives 3 and empty text 0.
    if (text.isEmpty())
        return 0;
    int lines = 1;
    for (int i = 0; i < text.size(); ++i) {
        if (!isBreak(text.at(i)))
            continue;
        if (text.at(i) == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        if (i + 1 < text.size())
            ++lines;
    }
    return lines;
}

bool TDMSQL::AddStudyDiagWord(const QString &Phrase, const QString &WordID)
{
    const QString studyId = currentId(FDQryStudy);
    if (studyId.isEmpty() || !FDQryStudy.edit())
        return false;
    const QString memo = FDQryStudy.asString(QStringLiteral("study_diag_comn"));
    // The line's number is NextDiagNum plus the memo's lines, e.g. 3 and a two-line memo give "5."
    // followed by the phrase.
    const QString line = QString::number(NextDiagNum(studyId) + MemoLineCount(memo)) + QLatin1Char('.') + Phrase;
    QString text = memo;
    // A break is added only when the memo does not already end in one, so lines never run together
    // and no blank line is left.
    if (!text.isEmpty() && !isBreak(text.back()))
        text += QStringLiteral("\r\n");
    FDQryStudy.setValue(QStringLiteral("study_diag_comn"), text + line);
    // An empty word id adds the line without counting a use.
    if (!WordID.isEmpty())
        raiseFreq("diag_word", WordID);
    return true;
}

QHash<QString, QString> TDMSQL::StudyDiagContents()
{
    QHash<QString, QString> contents;
    const QString studyId = currentId(FDQryStudy);
    if (studyId.isEmpty())
        return contents;
    // A separate dataset on the same connection, so reading the texts moves no shared dataset's
    // current row.
    Dataset q(&FDConn);
    ExeFDQry(q,
             QStringLiteral("select dl.[id],dl.[content] from diag_lib dl where dl.[id] in "
                            "(select sd.[diag_id] from study_diag sd where sd.[study_id]=:study_id)"),
             {{QStringLiteral("study_id"), studyId}}, true);
    if (!q.isActive())
        return contents;
    contents.reserve(q.rowCount());
    for (int r = 0; r < q.rowCount(); ++r)
        contents.insert(q.valueAt(r, 0).toString(), q.valueAt(r, 1).toString());
    return contents;
}

QString TDMSQL::ComposeStudyDiag()
{
    QString text;
    const Dataset &sd = FDQryStudyDiag;
    if (sd.isActive() && sd.rowCount() > 0) {
        const QHash<QString, QString> contents = StudyDiagContents();
        const int num = sd.fieldIndex(QStringLiteral("diag_num")), diag = sd.fieldIndex(QStringLiteral("diag_id"));
        // Each list row becomes "number.text\r\n"; an entry whose text was not found leaves only
        // "number.".
        for (int r = 0; r < sd.rowCount(); ++r)
            text += sd.valueAt(r, num).toString() + QLatin1Char('.') + contents.value(sd.valueAt(r, diag).toString()) +
                    QStringLiteral("\r\n");
    }
    if (FDQryStudy.isActive() && FDQryStudy.currentRow() >= 0)
        text += FDQryStudy.asString(QStringLiteral("study_diag_comn"));
    qsizetype end = text.size();
    // Trailing whitespace is cut after the memo is added, e.g. rows 1 A and 2 B with memo
    // "3.C\r\n" give "1.A\r\n2.B\r\n3.C".
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}
