/*
 * Builds the settings dialog: a picture header on top, and below it a tool box section of four
 * exclusive check buttons beside the page area. Each button press builds a new page frame, and
 * showPage puts it in place of the previous one, which is deleted. So only one page exists at a
 * time, and m_page points at it. The constructor ticks the system button and shows its page, so a
 * page is in place before the dialog first appears.
 */
#include "users/usys_setting.h"

#include "app/udmctrl.h"
#include "app/uicons.h"
#include "dicom/udicom_windows.h"
#include "dict/udictui.h"
#include "users/usys_set_input.h"
#include "users/usys_set_sys.h"
#include "users/usys_set_ws.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolBox>
#include <QVBoxLayout>

TfrmSysSetting::TfrmSysSetting(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent) : QDialog(parent), m_ctrl(ctrl), m_sql(sql)
{
    setObjectName(QStringLiteral("frmSysSetting"));
    const TLang &lang = ctrl.Lang;
    // As wide as the header picture.
    resize(634, 580);

    auto *header = new QLabel(this);
    header->setObjectName(QStringLiteral("imgHeader"));
    header->setPixmap(LoadPicture(QStringLiteral("jpg_syssetting_634")));

    m_bar = new QToolBox(this);
    m_bar->setObjectName(QStringLiteral("barSettings"));
    m_bar->setFixedWidth(170);
    auto *section = new QWidget(m_bar);
    section->setObjectName(QStringLiteral("secSysSet"));
    auto *buttons = new QVBoxLayout(section);
    auto *sys = DictButton(section, "btnSysParam", lang.Btn_sysparam);
    auto *ws = DictButton(section, "btnWSParam", lang.Btn_wsparam);
    auto *input = DictButton(section, "btnFrmInput", lang.Btn_frminput);
    auto *dicom = DictButton(section, "btnDicomNodes", lang.Btn_dicomnodes);
    // Auto-exclusive works among buttons with the same parent, so exactly one of these four stays
    // ticked.
    for (QPushButton *b : {sys, ws, input, dicom}) {
        b->setCheckable(true);
        b->setAutoExclusive(true);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    m_bar->addItem(section, lang.Btn_sysset);
    // The section's panel scrolls inside the bar; its buttons always fit the bar's width.
    if (auto *area = qobject_cast<QScrollArea *>(section->parentWidget() ? section->parentWidget()->parentWidget() : nullptr))
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(sys, &QPushButton::clicked, this, &TfrmSysSetting::btnSysParamClick);
    connect(ws, &QPushButton::clicked, this, &TfrmSysSetting::btnWSParamClick);
    connect(input, &QPushButton::clicked, this, &TfrmSysSetting::btnFrmInputClick);
    connect(dicom, &QPushButton::clicked, this, &TfrmSysSetting::btnDicomNodesClick);

    m_body = new QHBoxLayout;
    m_body->setContentsMargins(8, 8, 8, 8);
    m_body->setSpacing(6);
    m_body->addWidget(m_bar);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(header);
    root->addLayout(m_body, 1);

    sys->setChecked(true);
    // setChecked emits no clicked signal, so the first page is built by calling the slot directly.
    btnSysParamClick();
}

void TfrmSysSetting::showPage(QFrame *page)
{
    // The page left goes with its unsaved edits.
    if (m_page) {
        // The old page is taken out of the layout before it is deleted; deleting it runs its
        // destructor, such as TfraSysSetInput cancelling a pending tick.
        m_body->removeWidget(m_page);
        delete m_page;
    }
    m_page = page;
    m_body->addWidget(page, 1);
    page->show();
}

void TfrmSysSetting::btnSysParamClick() { showPage(new TfraSysSetSys(m_ctrl, m_sql, this)); }

void TfrmSysSetting::btnWSParamClick() { showPage(new TfraSysSetWS(m_ctrl, m_sql, this)); }

void TfrmSysSetting::btnFrmInputClick() { showPage(new TfraSysSetInput(m_ctrl, m_sql, this)); }

// The DICOM page gets DicomService instead of the database module.
void TfrmSysSetting::btnDicomNodesClick() { showPage(new TfraDicomNodes(m_ctrl, DicomService, this)); }
