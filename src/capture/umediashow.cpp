/*
 * Opens a stored media file for viewing. A missing file, or a path leading out of the image
 * folder, gives a log entry and a warning box. Type "V" hands the file's URL to the system, and
 * every other type is shown in a modal dialog that holds an image view.
 */
#include "capture/umediashow.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "capture/ucapfile.h"
#include "platform/os/system.h"
#include "platform/widgets/dialogservice.h"
#include "platform/widgets/imageview.h"

#include <QDialog>
#include <QFileInfo>
#include <QUrl>
#include <QVBoxLayout>

void ShowMediaFile(TDMCTRL &ctrl, QWidget *parent, const QString &storedPath, const QString &mediaType)
{
    const QString file = CapFileNativePath(ctrl.LocalIMG, storedPath);
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        Log->Warn(QStringLiteral("Image file missing: ") + ctrl.LocalIMG + storedPath);
        ctrl.Dialogs().warning(parent, ctrl.Lang.Win_msgbox_cap_warning, ctrl.Lang.Msg_file_not_exist);
        return;
    }
    if (mediaType == QLatin1String("V")) {
        if (!platform::os::openAddress(QUrl::fromLocalFile(file).toString()))
            Log->Warn(QStringLiteral("No player opened the clip: ") + file);
        return;
    }
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("frmImageView"));
    dialog.setWindowTitle(ctrl.Lang.Win_imageview_cap);
    auto *view = new platform::widgets::ImageView(&dialog);
    view->setObjectName(QStringLiteral("ImgEnView"));
    view->loadFile(file);
    auto *root = new QVBoxLayout(&dialog);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(view);
    // exec blocks until the window closes; the view and layout belong to the dialog and go with
    // it.
    dialog.resize(960, 720);
    dialog.exec();
}
