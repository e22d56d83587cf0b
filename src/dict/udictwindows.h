#pragma once

// Registers the windows of the dictionary launcher buttons (btnDataDic, btnBodyList, btnReqDept).
void RegisterDictWindows();
