/*
 * Builds the patient search: five labelled boxes and a query button in a group, a grid on the
 * dataset FDQryPQuery, and a status bar with the result count. Enter in any box, or the button,
 * runs QueryPatient with all five texts, and the text it returns becomes the count. Labels, the
 * button text and the grid columns are left blank until SetCaptions runs, which finds the labels
 * and group by the object names given here. Double-clicking a found row emits patientChosen for
 * the window that embeds the frame.
 */
#include "patients/upatient_qry_inst.h"

#include "app/ulang.h"
#include "db/udmsql.h"
#include "platform/widgets/bindfields.h"
#include "platform/widgets/dbgrid.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

using platform::widgets::named;

TfraPatientQuery::TfraPatientQuery(TDMSQL &sql, QWidget *parent) : QWidget(parent), m_sql(sql)
{
    setObjectName(QStringLiteral("fraPatientQuery"));
    auto *group = named<QGroupBox>("tsGrpBoxQuery", this);
    auto *boxes = new QGridLayout(group);
    boxes->setHorizontalSpacing(6);
    // Puts the label at column c and its box at column c + 1 of the given grid row, and returns
    // the box so the caller can keep it.
    auto row = [&](int r, int c, const char *label, const char *edit) {
        boxes->addWidget(named<QLabel>(label, group), r, c);
        auto *e = named<QLineEdit>(edit, group);
        // Enter in a box searches.
        connect(e, &QLineEdit::returnPressed, this, &TfraPatientQuery::sBBtnQueryClick);
        boxes->addWidget(e, r, c + 1);
        return e;
    };
    m_name = row(0, 0, "tsLblName", "sEdtName");
    m_phone = row(0, 2, "tsLblPhone", "sEdtPhone");
    m_idNum = row(1, 0, "tsLblID_Num", "sEdtID_Num");
    m_insId = row(1, 2, "tsLblIns_ID", "sEdtIns_ID");
    m_address = row(2, 0, "tsLblAddress", "sEdtAddress");
    // The address box is taken out and put back spanning columns 1 to 3, so it runs under the
    // phone box as well.
    boxes->removeWidget(m_address);
    boxes->addWidget(m_address, 2, 1, 1, 3);
    m_query = named<QPushButton>("sBBtnQuery", group);
    // The query button sits in column 4 and spans all three rows of boxes.
    boxes->addWidget(m_query, 0, 4, 3, 1);
    // Only the box columns stretch, so the label columns keep their text width.
    boxes->setColumnStretch(1, 1);
    boxes->setColumnStretch(3, 1);
    connect(m_query, &QPushButton::clicked, this, &TfraPatientQuery::sBBtnQueryClick);

    m_grid = named<platform::widgets::DBGrid>("sDBGrdPatient", this);
    // The grid shows the TDMSQL dataset FDQryPQuery. TfrmPatientQuery reads the chosen patient's
    // id from the current row of that same dataset.
    m_grid->setDataset(&sql.FDQryPQuery);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    connect(m_grid, &platform::widgets::DBGrid::rowDoubleClicked, this, &TfraPatientQuery::patientChosen);

    auto *status = named<QStatusBar>("sStatusBar", this);
    status->setSizeGripEnabled(false);
    m_countCaption = named<QLabel>("sStatusPanel0", status);
    m_count = named<QLabel>("sStatusPanel1", status);
    // The count reads 0 until the first search.
    m_count->setText(QStringLiteral("0"));
    status->addWidget(m_countCaption);
    status->addWidget(m_count, 1);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(group);
    root->addWidget(m_grid, 1);
    root->addWidget(status);
}

void TfraPatientQuery::SetCaptions(const TLang &lang)
{
    // These lookups rely on the object names given through named in the constructor; a name that
    // differs finds no child.
    findChild<QGroupBox *>(QStringLiteral("tsGrpBoxQuery"))->setTitle(lang.Grpbox_patientquery);
    // Each entry refers to a string in lang rather than a copy, so the array is only used inside
    // this call.
    const struct {
        const char *name;
        const QString &text;
    } labels[] = {{"tsLblName", lang.Lbl_pname},   {"tsLblPhone", lang.Lbl_phonenum}, {"tsLblID_Num", lang.Lbl_pident},
                  {"tsLblIns_ID", lang.Lbl_pinsurid}, {"tsLblAddress", lang.Lbl_paddress}};
    for (const auto &l : labels)
        findChild<QLabel *>(QString::fromLatin1(l.name))->setText(l.text);
    m_query->setText(lang.Btn_query2);
    m_countCaption->setText(lang.Lbl_recordcount);
    using platform::widgets::GridColumn;
    // Narrow enough that name, sex, birth and phone fit the picker without scrolling.
    m_grid->setColumns({GridColumn(QStringLiteral("name"), lang.Grd_name, 70),
                        GridColumn(QStringLiteral("sex"), lang.Grd_sex, 36, Qt::AlignCenter),
                        GridColumn(QStringLiteral("birth"), lang.Grd_pbirth, 84),
                        GridColumn(QStringLiteral("phone_numer"), lang.Grd_phonenum, 96),
                        GridColumn(QStringLiteral("id_number"), lang.Grd_pindent, 150),
                        GridColumn(QStringLiteral("insurance_id"), lang.Grd_pinsurid, 100),
                        GridColumn(QStringLiteral("address"), lang.Grd_paddress, 200)});
}

QString TfraPatientQuery::countText() const { return m_count->text(); }

void TfraPatientQuery::sBBtnQueryClick()
{
    // QueryPatient gets every box's text, empty ones included, and its return value is shown as
    // the count.
    m_count->setText(m_sql.QueryPatient(m_name->text(), m_phone->text(), m_idNum->text(), m_insId->text(),
                                        m_address->text()));
}
