#pragma once
// Registers the capture settings launcher window and the study report window's capture column.
void RegisterCaptureWindows();
