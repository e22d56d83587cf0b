#include "reports/udmprint.h"

TDMPrint *DMPrint = nullptr;
