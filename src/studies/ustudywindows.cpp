/*
 * Registers the study report window under the main window's study button and opens that window on
 * a chosen study number. RegisterStudyWindows stores a factory that the launcher calls.
 * OpenStudyWindow finds the function's caption, checks the user's right to it, builds the window
 * through the same factory and loads the asked study. Only then does it show the window modally.
 */
#include "studies/ustudywindows.h"

#include "app/udmctrl.h"
#include "app/ulauncher.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "studies/ustudyreport.h"

#include "app/ulogs.h"
#include "platform/widgets/dialogservice.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>

#include <memory>

void RegisterStudyWindows()
{
    // The factory closes the shared study dataset before it builds the window. It copies the
    // caption of the parent's btnAppoint button, when the parent has one, for the window's
    // appointment calendar.
    RegisterLauncherWindow(QStringLiteral("btnStudy"), [](QWidget *parent) -> QDialog * {
        // The window starts from no study: it loads the last one itself.
        DMSQL->FDQryStudy.close();
        auto *w = new TfrmStudyReport(*DMCTRL, *DMSQL, *DMList, parent);
        if (const auto *appoint = parent ? parent->findChild<QAbstractButton *>(QStringLiteral("btnAppoint")) : nullptr)
            w->btnAppointCaption = appoint->text();
        return w;
    });
}

bool OpenStudyWindow(QWidget *parent, const QString &StudyNum)
{
    TDMCTRL &ctrl = *DMCTRL;
    TDMSQL &sql = *DMSQL;
    // The caption the user knows the function by: the main window's button, else its name.
    QString caption;
    // The caption of the first top-level window holding a btnStudy push button wins. Only when
    // none has one, or its text is empty, is the dictionary asked.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (const auto *b = top->findChild<QPushButton *>(QStringLiteral("btnStudy"))) {
            caption = b->text();
            break;
        }
    if (caption.isEmpty())
        caption = sql.FDConn.scalar(QStringLiteral("select data_value from dic_data where st_value='btnStudy' and p_id is not null"))
                      .toString();
    // Admin users skip the right check. For the others the "%s" in the refusal text becomes the
    // caption, which may be empty when neither source gave one.
    if (!ctrl.Admin && !sql.GetFuncAuthorize(ctrl.UserID, QStringLiteral("btnStudy"))) {
        ctrl.Dialogs().information(parent, ctrl.Lang.Win_msgbox_cap_info,
                                   QString(ctrl.Lang.Msg_author_access_deny).replace(QStringLiteral("%s"), caption));
        return false;
    }
    const TLauncherFactory factory = LauncherWindow(QStringLiteral("btnStudy"));
    if (!factory)
        return false;
    // The dialog is owned here and destroyed when this function returns, after exec or on any
    // failure below.
    std::unique_ptr<QDialog> w(factory(parent));
    auto *study = qobject_cast<TfrmStudyReport *>(w.get());
    // A factory that builds some other dialog makes the call fail without a message.
    if (!study)
        return false;
    if (!study->OpenStudyNumber(StudyNum)) {
        ctrl.Dialogs().information(parent, ctrl.Lang.Win_msgbox_cap_info, FormatOr(ctrl.Lang.Msg_rpt_study_not_found, {StudyNum}));
        return false;
    }
    // With no caption found, the window keeps the title it set itself.
    if (!caption.isEmpty())
        w->setWindowTitle(caption);
    w->exec();
    return true;
}
