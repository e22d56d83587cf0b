#pragma once
// What the template and diagnosis windows share: the body-part grid that drives them, read-only
// list grids, and bringing the open study's body part forward.

#include "platform/widgets/dbgrid.h"

#include <QList>
#include <QString>

class TDMSQL;
class TLang;
namespace platform::data {
class Dataset;
}

// A read-only grid with whole-row selection over ds, named name.
platform::widgets::DBGrid *TemplateGrid(QWidget *parent, const char *name, platform::data::Dataset *ds,
                                        const QList<platform::widgets::GridColumn> &columns);
// The body parts (code and name) of the shared body-part set.
platform::widgets::DBGrid *BodyPartGrid(QWidget *parent, TDMSQL &sql, const TLang &lang, const QString &nameTitle);
// Makes the body part of the open study's current series the current body part, when it has one
// that is listed.
void SelectSeriesBodyPart(TDMSQL &sql);
// Opens the body parts of the workstation type on the open study's body part and then lets them
// lead in mode (0 templates, 1 diagnoses): that part's list is read once, not the first part's too.
void LoadPartsForStudy(TDMSQL &sql, const QString &wsTypeId, quint8 mode);
