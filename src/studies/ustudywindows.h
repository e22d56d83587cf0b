#pragma once

// Registers the study report window on the main window's study button.
void RegisterStudyWindows();
