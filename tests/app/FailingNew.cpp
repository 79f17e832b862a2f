/*
 * Replaces the program's global new and delete with malloc and free, and the plain operator new,
 * which the array and nothrow forms go through, fails one chosen request of the size armed by
 * FailAllocationOf.
 */
#include "FailingNew.h"

#include <cstdlib>
#include <new>

namespace {
std::size_t failingSize = 0;  // 0: none armed
int allocationsLeft = 0;
}  // namespace

void FailAllocationOf(std::size_t size, int nth) {
  failingSize = size;
  allocationsLeft = nth;
}

void* operator new(std::size_t size) {
  // Only requests of the armed size count down: with nth 2 the first leaves 1 and succeeds, the
  // second reaches 0 and fails.
  if (failingSize != 0 && size == failingSize && --allocationsLeft == 0) {
    // Disarmed before the handler runs, so whatever the handler allocates gets memory.
    failingSize = 0;
    if (std::new_handler handler = std::get_new_handler()) handler();
    throw std::bad_alloc();
  }
  for (;;) {
    // malloc(0) may return null, which would look like an exhausted heap here.
    if (void* block = std::malloc(size ? size : 1)) return block;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
