#pragma once

// Registers the database management window of the btnDBMan launcher button.
void RegisterDBManWindows();
