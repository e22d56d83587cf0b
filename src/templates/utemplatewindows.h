#pragma once

// Registers the windows of the btnDescDic and btnDiagDic launcher buttons and the description and
// diagnosis pickers of the study report window.
void RegisterTemplateWindows();
