#pragma once
// Watches the sizes that the program asks of operator new while it lives (this test program
// replaces the global operator new to see them).
#include <cstddef>

class AllocationWatch {
 public:
  AllocationWatch();
  ~AllocationWatch() { Stop(); }
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;

  // The largest single request seen so far.
  std::size_t Largest() const;
  void Stop();
};
