#pragma once

// The statistics launcher's window.
void RegisterQueryWindows();
