#pragma once

// Registers the windows of the user and settings launcher buttons (btnUserMan, btnSysParam).
void RegisterUserWindows();
