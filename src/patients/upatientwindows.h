#pragma once

// Registers the window of the patient launcher button (btnPInfor).
void RegisterPatientWindows();
