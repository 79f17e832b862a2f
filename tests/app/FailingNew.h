#pragma once
// The test program's own allocator, which can make one allocation fail as an exhausted heap
// would: the installed new-handler runs (start-up's throws WinException "Out of memory"),
// and without one std::bad_alloc is thrown.
#include <cstddef>

// The nth allocation (1 = the next one) of exactly `size` bytes from now on fails.
void FailAllocationOf(std::size_t size, int nth);
