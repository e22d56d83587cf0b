#pragma once
// The frame the visit and health-status windows share: the title, the hospital header, the
// New / Save / Close bar (New and Save hidden in record mode), the patient group and the creator
// and modifier captions. Both Designer forms name these controls alike.

#include "app/udmctrl.h"
#include "patients/upatientui.h"

#include <QAbstractButton>
#include <QDialog>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>

template <class Ui> void SetupSheetWindow(QDialog *window, Ui &ui, const TDMCTRL &ctrl, const QString &title, bool record)
{
    constexpr int kIconSave = 7, kIconCancel = 3, kIconAdd = 9;
    StyleFormPanel(ui.pnlForm, ui.PnlHName, ui.tsLblFormName);
    const TLang &lang = ctrl.Lang;
    window->setWindowTitle(title);
    ui.tsLblFormName->setText(title);
    const QList<QPixmap> &icons = ctrl.ImageList32();
    ui.btnNew->setText(lang.Btn_new);
    ui.btnNew->setIcon(QIcon(icons.value(kIconAdd)));
    ui.btnSave->setText(lang.Btn_save2);
    ui.btnSave->setIcon(QIcon(icons.value(kIconSave)));
    ui.btnClose->setText(lang.Btn_close);
    ui.btnClose->setIcon(QIcon(icons.value(kIconCancel)));
    ui.tsGrpBoxPI->setTitle(lang.Grpbox_patientinfor);
    SetHospitalHeader(ctrl, ui.PnlHName, ui.tsLblHEName);
    ui.tsLblCreator->setText(lang.Lbl_creator);
    ui.tsLblCreateDT->setText(lang.Lbl_createdate);
    ui.tsLblModifier->setText(lang.Lbl_modify);
    ui.tsLblModifyDT->setText(lang.Lbl_modifydate);
    for (QWidget *w : std::initializer_list<QWidget *>{ui.btnNew, ui.btnSave, ui.sepRecord})
        w->setVisible(!record);
    QObject::connect(ui.btnClose, &QAbstractButton::clicked, window, &QDialog::accept);
}
