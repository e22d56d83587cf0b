#pragma once

// Registers the appointment calendar on its launcher button (btnAppoint) and fills the study
// report window's appointment entries.
void RegisterAppointmentWindows();
