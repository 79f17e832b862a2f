/*
 * Ends operator new's retry loop by throwing WinException, since a handler that returns means
 * another try.
 */
#include "foundation/OutOfMemory.h"

#include <new>

#include "foundation/WinException.h"
#include "platform/LastError.h"

void OutOfMemoryHandler() { throw WinException(plat::GetLastError(), "Out of memory"); }

void InstallOutOfMemoryHandler() { std::set_new_handler(OutOfMemoryHandler); }
