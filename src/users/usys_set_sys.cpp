/*
 * Builds the system page from the stored settings and writes them all back at once. The study
 * number rules (date flag, workstation flag, counter length) can be edited only while no study is
 * stored. Once a study exists, the page keeps the loaded values in m_storedRules and saves them
 * unchanged, so SaveSysSet_Sys always gets all nine values. The sample button asks the database
 * module for a number under the stored rules.
 */
#include "users/usys_set_sys.h"

#include "app/udmctrl.h"
#include "db/udmsql.h"
#include "dict/udictui.h"
#include "platform/widgets/bindfields.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dialogservice.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using platform::widgets::named;

namespace {
// The counter of a study number is 1 to 11 digits wide.
constexpr int kMinLen = 1, kMaxLen = 11;
} // namespace

TfraSysSetSys::TfraSysSetSys(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent) : QFrame(parent), m_ctrl(ctrl), m_sql(sql)
{
    setObjectName(QStringLiteral("fraSysSetSys"));
    const TLang &lang = ctrl.Lang;

    TSysSettings s;
    sql.LoadSysSet_Sys(s);
    m_name = named<QLineEdit>("edtHName", s.strHName, this);
    m_enName = named<QLineEdit>("edtHEName", s.strHEName, this);
    m_address = named<QLineEdit>("edtHAddress", s.strAddress, this);
    m_dept = named<QLineEdit>("edtStudyDept", s.strStudyDept, this);
    m_contact = named<QLineEdit>("edtHContact", s.strContact, this);
    m_advert = named<QPlainTextEdit>("memAdvert", s.strAdvert, this);
    // A fixed three-line-high box that wraps at the widget width and has no horizontal scroll bar.
    m_advert->setFixedHeight(72);
    m_advert->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_advert->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *form = new QFormLayout;
    form->addRow(lang.Lbl_hname, m_name);
    form->addRow(lang.Lbl_hename, m_enName);
    form->addRow(lang.Lbl_haddress, m_address);
    form->addRow(lang.Lbl_studydept, m_dept);
    form->addRow(lang.Lbl_hcontact, m_contact);
    form->addRow(lang.Lbl_advert, m_advert);

    // Only "1" means yes: any other stored text shows unticked and is saved as "0".
    m_date = named<QCheckBox>("chkDate", lang.Lbl_date, this);
    m_date->setChecked(s.strSNRDate == QLatin1String("1"));
    m_ws = named<QCheckBox>("chkWSNum", lang.Lbl_wsnum2, this);
    m_ws->setChecked(s.strSNRWS == QLatin1String("1"));
    m_len = named<QLineEdit>("edtNumLen", s.strSNRLen, this);
    // Stored studies carry numbers made by the rules: the rules stay as they are from then on,
    // shown as stored and never written again.
    m_locked = sql.StudyCount() != 0;
    m_storedRules = {s.strSNRDate, s.strSNRWS, s.strSNRLen};
    if (!m_locked) {
        // The filter and length limit still let through "0" or "99", so btnSaveClick checks the
        // range again.
        platform::widgets::setCharFilter(m_len, platform::widgets::CharFilter::Digits);
        m_len->setMaxLength(2);
    }
    m_sample = named<QLineEdit>("edtSample", this);
    m_sample->setReadOnly(true);
    auto *getNum = DictButton(this, "btnGetNum", lang.Btn_getnum);
    connect(getNum, &QPushButton::clicked, this, &TfraSysSetSys::btnGetNumClick);
    auto *rules = named<QGroupBox>("grpNumRule", lang.Lbl_numrule, this);
    auto *ruleForm = new QFormLayout(rules);
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(m_date);
    boxes->addWidget(m_ws);
    boxes->addStretch(1);
    ruleForm->addRow(boxes);
    ruleForm->addRow(lang.Lbl_numlen, m_len);
    auto *sample = new QHBoxLayout;
    sample->addWidget(m_sample, 1);
    sample->addWidget(getNum);
    // The empty label puts the sample row in the field column, under the length box.
    ruleForm->addRow(QString(), sample);

    auto *save = DictButton(this, "btnSave", lang.Btn_save2);
    connect(save, &QPushButton::clicked, this, &TfraSysSetSys::btnSaveClick);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    // Locked rules are shown but cannot be changed.
    for (QWidget *w : {static_cast<QWidget *>(m_date), static_cast<QWidget *>(m_ws), static_cast<QWidget *>(m_len)})
        w->setEnabled(!m_locked);

    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addWidget(rules);
    root->addStretch(1);
    root->addLayout(buttons);
}

void TfraSysSetSys::btnGetNumClick()
{
    // Made by the stored rules, not by the boxes: the sample shows what a new study gets.
    m_sample->setText(m_sql.GenStudyNum());
}

// When unlocked, the length must parse as 1 to 11. For example, "12" or "0" shows
// Msg_numlen_range, puts the focus back on the box, and saves nothing. Success is silent, and
// failure shows the database error.
void TfraSysSetSys::btnSaveClick()
{
    const TLang &lang = m_ctrl.Lang;
    if (!m_locked) {
        bool ok = false;
        const int len = m_len->text().trimmed().toInt(&ok);
        if (!ok || len < kMinLen || len > kMaxLen) {
            DictInfo(m_ctrl, this, lang.Msg_numlen_range);
            m_len->setFocus();
            return;
        }
    }
    TSysSettings s;
    s.strHName = m_name->text();
    s.strHEName = m_enName->text();
    s.strAddress = m_address->text();
    s.strStudyDept = m_dept->text();
    s.strContact = m_contact->text();
    s.strAdvert = m_advert->toPlainText();
    if (m_locked) {
        // m_storedRules always holds three entries from the constructor, so these are the loaded
        // texts exactly as stored.
        s.strSNRDate = m_storedRules.value(0);
        s.strSNRWS = m_storedRules.value(1);
        s.strSNRLen = m_storedRules.value(2);
    } else {
        // A tick is stored as "1" and no tick as "0".
        s.strSNRDate = m_date->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        s.strSNRWS = m_ws->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        s.strSNRLen = m_len->text();
    }
    QString error;
    if (!m_sql.SaveSysSet_Sys(s, &error))
        m_ctrl.Dialogs().error(this, lang.Win_msgbox_cap_error,
                               QString(lang.Msg_save_failed).replace(QStringLiteral("%s"), error));
}
