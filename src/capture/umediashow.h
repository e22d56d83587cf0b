#pragma once
// Shows one stored image in a viewer window, or plays a recorded clip with the system's
// player. Until the image browser has its own viewer, the capture panel uses this one.

#include <QString>

class QWidget;
class TDMCTRL;

void ShowMediaFile(TDMCTRL &ctrl, QWidget *parent, const QString &storedPath, const QString &mediaType);
