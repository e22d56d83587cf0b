#include "db/udmlstsrc.h"

TDMList *DMList = nullptr;
