/*
 * Shows this workstation's identity from the control module's current values and saves the number,
 * type, room and model through SaveWSParams. The type combo lists LoadWSTypeList's items, and
 * FTypeIDs holds the matching ids in the same order, so a combo index maps straight to the type id
 * that is saved.
 */
#include "users/usys_set_ws.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmsql.h"
#include "dict/udictui.h"
#include "platform/widgets/bindfields.h"
#include "platform/widgets/dialogservice.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using platform::widgets::named;

TfraSysSetWS::TfraSysSetWS(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent) : QFrame(parent), m_ctrl(ctrl)
{
    setObjectName(QStringLiteral("fraSysSetWS"));
    const TLang &lang = ctrl.Lang;

    auto *wsid = named<QLineEdit>("edtWSID", ctrl.WSID, this);
    // WSID is only shown; btnSaveClick never passes it on.
    wsid->setReadOnly(true);
    m_code = named<QLineEdit>("edtWSNum", ctrl.WSCODE, this);
    m_type = named<QComboBox>("cbbWSType", this);
    m_type->setEditable(false);
    const TDMSQL::TWSTypeList types = sql.LoadWSTypeList();
    m_type->addItems(types.items);
    FTypeIDs = types.ids;
    // A type that is not in the list stays unselected: saving then asks for one.
    m_type->setCurrentIndex(FTypeIDs.indexOf(ctrl.WSTYPEID));
    m_room = named<QLineEdit>("edtWSRoom", ctrl.WSROOM, this);
    m_model = named<QLineEdit>("edtDevModel", ctrl.WSMODEL, this);

    auto *form = new QFormLayout;
    form->addRow(lang.Lbl_wsid, wsid);
    form->addRow(lang.Lbl_wsnum, m_code);
    form->addRow(lang.Lbl_wstype, m_type);
    form->addRow(lang.Lbl_wsroom, m_room);
    form->addRow(lang.Lbl_devmodel, m_model);
    auto *save = DictButton(this, "btnSave", lang.Btn_save2);
    connect(save, &QPushButton::clicked, this, &TfraSysSetWS::btnSaveClick);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addStretch(1);
    root->addLayout(buttons);
}

void TfraSysSetWS::btnSaveClick()
{
    const TLang &lang = m_ctrl.Lang;
    const int at = m_type->currentIndex();
    // Also covers an empty type list, where the index is -1.
    if (at < 0 || at >= FTypeIDs.size()) {
        DictInfo(m_ctrl, this, lang.Msg_init_wstype);
        return;
    }
    QString error;
    // The texts are trimmed before saving. A failure is logged under EIniWriteError and shown, and
    // the success message is skipped.
    if (!m_ctrl.SaveWSParams(m_code->text().trimmed(), FTypeIDs.at(at), m_room->text().trimmed(),
                             m_model->text().trimmed(), &error)) {
        Log->LogException(QStringLiteral("EIniWriteError"), error, QStringLiteral("save workstation params"));
        m_ctrl.Dialogs().error(this, lang.Win_msgbox_cap_error, error);
        return;
    }
    DictInfo(m_ctrl, this, lang.Msg_ws_param_save_success);
}
