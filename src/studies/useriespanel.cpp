/*
 * Builds the series group box of the study report window: a grid and a column of labelled fields,
 * all bound to the shared series dataset, a navigator for that dataset, and a description memo.
 * The constructor only lays out and binds. SetCaptions gives the texts and the grid columns, and
 * LoadLists attaches the lookup lists and the grid's key-to-text picks. The navigator's Delete
 * goes through deleteAllowed, which also reads the media and study datasets held in the same
 * TDMSQL.
 */
#include "studies/useriespanel.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "patients/upatientui.h"
#include "platform/widgets/bindfields.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dblookupcombo.h"
#include "platform/widgets/dbnavigator.h"
#include "platform/widgets/dialogservice.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

using platform::widgets::DBLookupCombo;
using platform::widgets::DBNavigator;
using platform::widgets::GridColumn;
using platform::widgets::named;

TfraStudySeries::TfraStudySeries(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, QWidget *parent)
    : QGroupBox(parent), m_ctrl(ctrl), m_sql(sql), m_lists(lists)
{
    setObjectName(QStringLiteral("tsGrpBoxSeries"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    root->setSpacing(4);
    // The study report window finds this grid by the object name DBGEhSeries to watch presses on
    // it, so the name must not change.
    m_grid = named<platform::widgets::DBGrid>("DBGEhSeries", this);
    m_grid->setMinimumHeight(90);
    root->addWidget(m_grid, 1);

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(4);
    fields->setVerticalSpacing(3);
    // Each entry pairs a label's object name with its field widget. The widget's object name is
    // also the key that bindFields maps to a column further down, so both lists must name the same
    // controls.
    const struct {
        const char *label;
        QWidget *box;
    } rows[] = {
        {"tsLblNum", named<platform::widgets::DBEdit>("DBAdvEdtNum", this)},
        {"tsLblBodyPart", named<DBLookupCombo>("DBLCbbEhBodyPart", this)},
        {"tsLblLaterality", named<DBLookupCombo>("DBLCbbEhLaterality", this)},
        {"tsLblPPos", named<DBLookupCombo>("DBLCbbEhPPos", this)},
        {"tsLblAnatoOrien", named<DBLookupCombo>("DBLCbbEhAnatoOrien", this)},
        {"tsLblPhys", named<DBLookupCombo>("DBLCbbEhPhys", this)},
    };
    int r = 0;
    // One grid row per entry, in table order: the right-aligned label goes in column 0 and the
    // field in column 1. Only column 1 stretches, so the fields take the spare width.
    for (const auto &row : rows) {
        auto *label = named<QLabel>(row.label, this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        fields->addWidget(label, r, 0);
        fields->addWidget(row.box, r, 1);
        ++r;
    }
    fields->setColumnStretch(1, 1);
    root->addLayout(fields);

    m_nav = named<DBNavigator>("sDBNavSeries", this);
    // There are no move buttons: the current series is chosen in the grid, and the navigator only
    // inserts, deletes, stores, cancels and reloads.
    m_nav->setVisibleButtons(DBNavigator::Insert | DBNavigator::Delete | DBNavigator::Post | DBNavigator::Cancel |
                             DBNavigator::Refresh);
    m_nav->setDataset(&sql.FDQrySeries);
    // Runs before each navigator button's action. Every button but Delete goes on at once; Delete
    // goes on only when deleteAllowed returns true.
    m_nav->setBeforeAction([this](DBNavigator::Button which) { return which != DBNavigator::Delete || deleteAllowed(); });
    root->addWidget(m_nav);
    root->addWidget(named<QLabel>("tsLblSeriesDesc", this));
    auto *desc = named<platform::widgets::DBMemo>("sDBMmoDesc", this);
    desc->setMaximumHeight(60);
    root->addWidget(desc);

    // bindFields returns the object names it could not bind. UnboundControls hands them to the
    // report window, which adds them to its own list.
    m_unbound = platform::widgets::bindFields(this, &sql.FDQrySeries,
                                              {{"DBAdvEdtNum", "series_num"},
                                               {"DBLCbbEhBodyPart", "parts_id"},
                                               {"DBLCbbEhLaterality", "laterality"},
                                               {"DBLCbbEhPPos", "patient_pos"},
                                               {"DBLCbbEhAnatoOrien", "anato_orien_type"},
                                               {"DBLCbbEhPhys", "p_phys_id"},
                                               {"sDBMmoDesc", "series_desc"}});
    m_grid->setDataset(&sql.FDQrySeries);
}

bool TfraStudySeries::deleteAllowed()
{
    using platform::data::Dataset;
    const Dataset &series = m_sql.FDQrySeries;
    // With no open dataset or no current row there is nothing to delete; the navigator then does
    // nothing and no message is shown.
    if (!series.isActive() || series.currentRow() < 0)
        return false;
    const TLang &lang = m_ctrl.Lang;
    const QString id = series.asString(QStringLiteral("id"));
    const QString number = series.asString(QStringLiteral("series_num"));
    // The study number is used only in the two log lines; it is empty when no study row is
    // current.
    const QString study = m_sql.FDQryStudy.isActive() && m_sql.FDQryStudy.currentRow() >= 0
                              ? m_sql.FDQryStudy.asString(QStringLiteral("study_num"))
                              : QString();
    // The images shown are the current series' own, those not yet linked to it included.
    const Dataset &media = m_sql.FDQryMedia;
    const int shown = media.isActive() ? media.rowCount() : 0;
    // A series still being inserted has no stored images, so the database is not asked. E.g. a new
    // series with two captures listed gives shown 2 and stored 0, and it is still refused.
    const int stored = series.state() == Dataset::Insert ? 0 : m_sql.SeriesMediaCount(id);
    if (shown > 0 || stored != 0) {
        Log->InfoFmt(QStringLiteral("Delete series refused, it holds images: study_num=%s series_num=%s"),
                     {study, number});
        // Every %s in the message template is replaced by the series number.
        m_ctrl.Dialogs().warning(this, lang.Win_msgbox_cap_warning,
                                 QString(lang.Msg_series_has_media).replace(QStringLiteral("%s"), number));
        return false;
    }
    // Answering no leaves the series in place; the delete is logged and allowed only after yes.
    if (!m_ctrl.Dialogs().confirm(this, lang.Win_msgbox_cap_warning,
                                  QString(lang.Msg_series_confirm_del).replace(QStringLiteral("%s"), number)))
        return false;
    Log->InfoFmt(QStringLiteral("Delete series: study_num=%s series_num=%s"), {study, number});
    return true;
}

// Sets the group title and the number label, then replaces all grid columns with three: number,
// body part and side. The last column stretches to the grid's width.
void TfraStudySeries::SetCaptions()
{
    const TLang &lang = m_ctrl.Lang;
    setTitle(lang.Grpbox_studyseries);
    // The number is no configured field: its label is not marked.
    findChild<QLabel *>(QStringLiteral("tsLblNum"))->setText(lang.Grd_sortnum);
    // parts_id and laterality hold keys; the pick items that LoadLists adds make the grid show
    // their texts.
    m_grid->setColumns({GridColumn(QStringLiteral("series_num"), lang.Grd_sortnum, 44, Qt::AlignCenter),
                        GridColumn(QStringLiteral("parts_id"), lang.Grd_partname, 100),
                        GridColumn(QStringLiteral("laterality"), lang.Grd_laterality, 60)});
    m_grid->horizontalHeader()->setStretchLastSection(true);
}

// Attaches the lists of the shared TDMList to the five lookups and fills the grid's picks. The
// lists must already hold their rows, because the picks are appended from them at this moment.
void TfraStudySeries::LoadLists()
{
    TDMList &l = m_lists;
    auto *body = findChild<DBLookupCombo *>(QStringLiteral("DBLCbbEhBodyPart"));
    // Body parts and physicians are bound to their list queries directly, keyed by id. Side,
    // position and orientation go through SetDicLookup.
    body->setListSource(&l.FDQryBodyParts, QStringLiteral("id"), QStringLiteral("name"),
                        {QStringLiteral("gen_code"), QStringLiteral("help_code"), QStringLiteral("name")},
                        {QStringLiteral("gen_code"), QStringLiteral("help_code")});
    SetDicLookup(findChild<DBLookupCombo *>(QStringLiteral("DBLCbbEhLaterality")), l.FDQryLaterality);
    SetDicLookup(findChild<DBLookupCombo *>(QStringLiteral("DBLCbbEhPPos")), l.FDQryPPos);
    SetDicLookup(findChild<DBLookupCombo *>(QStringLiteral("DBLCbbEhAnatoOrien")), l.FDQryAOT);
    findChild<DBLookupCombo *>(QStringLiteral("DBLCbbEhPhys"))
        ->setListSource(&l.FDQryPhys, QStringLiteral("id"), QStringLiteral("data_value"),
                        {QStringLiteral("data_code"), QStringLiteral("data_value")}, {QStringLiteral("data_code")});
    // Stored values shown as their texts; every body part, stopped ones too, so old series read well.
    const TPickItems parts = l.PKListBodyPart();
    // keys.value(i) gives an empty value when keys is shorter than texts, so each text still gets
    // a pick and nothing is read past the list.
    for (int i = 0; i < parts.texts.size(); ++i)
        m_grid->appendPickItem(QStringLiteral("parts_id"), parts.texts.at(i), parts.keys.value(i));
    const TPickItems sides = l.PKListLaterality();
    for (int i = 0; i < sides.texts.size(); ++i)
        m_grid->appendPickItem(QStringLiteral("laterality"), sides.texts.at(i), sides.keys.value(i));
}
