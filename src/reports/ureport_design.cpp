/*
 * Builds the report-format dialog over TDMSQL's shared FDQryRptFmt dataset: a read-only grid of
 * this workstation's template copies beside a scaled picture of the current copy, a study-number
 * field, and buttons to make a copy the default or open the designer. The constructor loads the
 * list, generating copies from the masters when it finds none. The picture follows the dataset
 * through its row-change and reset signals, which the destructor disconnects. Design goes through
 * TDMPrint::StudyDesign with the typed study number, and the picture is redrawn after the designer
 * stores something.
 */
#include "reports/ureport_design.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmsql.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dialogservice.h"
#include "reports/udmprint.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using platform::data::Dataset;
using platform::widgets::GridColumn;

namespace {
// The picture keeps its shape inside the group.
class PictureLabel : public QLabel
{
public:
    using QLabel::QLabel;
    // The unscaled picture is kept in m_pixmap so every rescale starts from the full-size image
    // rather than from an earlier scaled copy.
    void setPicture(const QPixmap &p)
    {
        m_pixmap = p;
        rescale();
    }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QLabel::resizeEvent(e);
        rescale();
    }

private:
    QPixmap m_pixmap;
    // A null picture clears the label. Otherwise the picture is fitted inside the label's current
    // size without distortion, so a wide picture leaves empty bands above and below.
    void rescale()
    {
        setPixmap(m_pixmap.isNull() ? QPixmap()
                                    : m_pixmap.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
};
} // namespace

TfrmReportDesign::TfrmReportDesign(TDMCTRL &ctrl, TDMSQL &sql, TDMPrint &print, QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl), m_sql(sql), m_print(print)
{
    setObjectName(QStringLiteral("frmReportDesign"));
    const TLang &lang = ctrl.Lang;
    resize(900, 600);

    m_grid = new platform::widgets::DBGrid(this);
    m_grid->setObjectName(QStringLiteral("grdPrintFmt"));
    m_grid->setDataset(&sql.FDQryRptFmt);
    m_grid->setColumns({GridColumn(QStringLiteral("code"), lang.Grd_datacode, 60, Qt::AlignCenter),
                        GridColumn(QStringLiteral("name"), lang.Grd_datavalue, 200),
                        GridColumn(QStringLiteral("pic_amt"), lang.Grd_picamt, 70, Qt::AlignCenter),
                        GridColumn(QStringLiteral("is_default"), lang.Grd_default, 60, Qt::AlignCenter)});
    // is_default is drawn as a check box, so exactly the rows marked 1 show as ticked.
    m_grid->setCheckBoxColumn(QStringLiteral("is_default"));
    m_grid->setGridReadOnly(true);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->horizontalHeader()->setStretchLastSection(true);

    auto *group = new QGroupBox(lang.Grpbox_printfmtpic, this);
    group->setObjectName(QStringLiteral("grpPrintFmtPic"));
    m_picture = new PictureLabel(group);
    m_picture->setObjectName(QStringLiteral("imgPrintFmt"));
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setMinimumSize(200, 280);
    // With Ignored, the label's size hint (the pixmap's size) does not drive the layout, so the
    // layout sizes the label and rescale fits the picture to it; the minimum size still keeps the
    // picture readable.
    m_picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_picture);

    auto *body = new QHBoxLayout;
    // The grid and the picture group share the width 3:2.
    body->addWidget(m_grid, 3);
    body->addWidget(group, 2);

    auto *numLabel = new QLabel(lang.Lbl_studynum, this);
    numLabel->setObjectName(QStringLiteral("lblStudyNum"));
    m_studyNum = new QLineEdit(this);
    m_studyNum->setObjectName(QStringLiteral("edtStudyNum"));
    m_studyNum->setMaximumWidth(220);
    numLabel->setBuddy(m_studyNum);
    m_default = new QPushButton(lang.Btn_default2, this);
    m_default->setObjectName(QStringLiteral("btnDefault"));
    auto *design = new QPushButton(lang.Btn_design, this);
    design->setObjectName(QStringLiteral("btnDesign"));
    auto *cancel = new QPushButton(lang.Btn_cancel2, this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(m_default, &QPushButton::clicked, this, &TfrmReportDesign::btnDefaultClick);
    connect(design, &QPushButton::clicked, this, &TfrmReportDesign::btnDesignClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *bar = new QHBoxLayout;
    bar->addWidget(numLabel);
    bar->addWidget(m_studyNum);
    bar->addStretch(1);
    bar->addWidget(m_default);
    bar->addWidget(design);
    bar->addWidget(cancel);

    auto *root = new QVBoxLayout(this);
    root->addLayout(body, 1);
    root->addLayout(bar);

    // Both a move to another row and a reload of the dataset redraw the picture, so it never shows
    // a copy that is no longer current.
    connect(&sql.FDQryRptFmt, &Dataset::currentRowChanged, this, &TfrmReportDesign::showPicture);
    connect(&sql.FDQryRptFmt, &Dataset::rowsReset, this, &TfrmReportDesign::showPicture);
    // LoadRptPrintFmtList is false for an empty list as well as for a failed open, so a
    // workstation with no copies gets them from the masters and the list is loaded again; neither
    // result of that second attempt is checked here.
    if (!sql.LoadRptPrintFmtList(ctrl.WSID)) {
        sql.GenRptPrintFmtList(ctrl.WSID);
        sql.LoadRptPrintFmtList(ctrl.WSID);
    }
    // Setting the default needs a current row. This is decided once at construction and is not
    // re-evaluated later.
    m_default->setEnabled(sql.FDQryRptFmt.isActive() && !sql.FDQryRptFmt.isEmpty());
    showPicture();
}

TfrmReportDesign::~TfrmReportDesign() { disconnect(&m_sql.FDQryRptFmt, nullptr, this, nullptr); }

// An inactive dataset, no current row, or picture bytes that do not load all leave the pixmap
// null, which clears the label.
void TfrmReportDesign::showPicture()
{
    const Dataset &ds = m_sql.FDQryRptFmt;
    QPixmap pixmap;
    if (ds.isActive() && ds.currentRow() >= 0)
        pixmap.loadFromData(ds.asBytes(QStringLiteral("picture")));
    static_cast<PictureLabel *>(m_picture)->setPicture(pixmap);
}

void TfrmReportDesign::btnDefaultClick()
{
    Dataset &ds = m_sql.FDQryRptFmt;
    // Without a current row there is no copy to make the default, so the click does nothing.
    if (!ds.isActive() || ds.currentRow() < 0)
        return;
    const TLang &lang = m_ctrl.Lang;
    // QString::replace substitutes every "%s" in the message with the copy's name.
    const QString text = QString(lang.Msg_setdefault_confirm).replace(QStringLiteral("%s"), ds.asString(QStringLiteral("name")));
    if (m_ctrl.Dialogs().confirm(this, lang.Win_msgbox_cap_info, text))
        m_sql.SetRecordDefault(ds, QStringLiteral("is_default"));
}

void TfrmReportDesign::btnDesignClick()
{
    // A save in the designer changed the copy's picture.
    const QString num = m_studyNum->text().trimmed();
    // StudyDesign is false both when preparation failed and when the designer stored nothing. Only
    // the first leaves PrepareError set, so closing the designer without saving shows no message.
    if (m_print.StudyDesign(num, this))
        showPicture();
    else if (!m_print.PrepareError.isEmpty()) // the designer never opened: say why
        m_ctrl.Dialogs().information(this, m_ctrl.Lang.Win_msgbox_cap_info, m_print.PrepareError);
}
