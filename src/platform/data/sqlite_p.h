#pragma once
// The SQLCipher header with its key functions declared; include only from .cpp files.

#ifndef SQLITE_HAS_CODEC
#define SQLITE_HAS_CODEC 1
#endif
#include <sqlcipher/sqlite3.h>
