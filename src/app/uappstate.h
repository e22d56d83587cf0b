#pragma once
// The application's termination request: start-up steps ask for it, the start routine and the
// login window honour it.

void AppRequestTerminate();
bool AppTerminateRequested();
void AppResetTerminate(); // tests only

// The application title set by the start routine.
inline constexpr const char *AppTitle = "Lumora Workstation";
