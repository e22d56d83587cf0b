/*
 * Holds one process-wide atomic flag that start-up steps set, read and, for tests, clear.
 */
#include "app/uappstate.h"

#include <atomic>

namespace {
std::atomic<bool> terminateRequested{false};
}

void AppRequestTerminate() { terminateRequested = true; }
bool AppTerminateRequested() { return terminateRequested; }
void AppResetTerminate() { terminateRequested = false; }
