#pragma once
// Registers the study search and image browser windows on their launcher buttons, and the study
// report window's copy.
void RegisterSearchWindows();
