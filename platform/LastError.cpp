/*
 * Holds the last-error value apart for each thread, without locking.
 */
#include "platform/LastError.h"

namespace plat {

namespace {
// Each new thread starts at 0, ERROR_SUCCESS.
thread_local DWORD lastError = 0;
}

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD code) { lastError = code; }

}  // namespace plat
