#pragma once

// Registers the windows of the user and settings launcher buttons (btnUserMan).
void RegisterUserWindows();
