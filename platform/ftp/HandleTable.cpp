/*
 * Maps integer handles to objects through a fixed array of slots guarded by one lock. AddHandle
 * takes the first free slot and raises its generation, and the lookups go through SlotOf, which
 * refuses a handle whose generation no longer matches. The table does not own the objects:
 * removing a handle only clears the slot, and the lock is released before a found pointer is used,
 * so its lifetime is the caller's concern.
 */
#include "platform/ftp/HandleTable.h"

#include <mutex>

#include "platform/LastError.h"

namespace plat {

namespace {

struct Slot {
  HandleKind kind = HandleKind::kFree;
  void* object = nullptr;
  HINTERNET parent = kNoHandle;
  HINTERNET generation = 0;
};

// Handle = generation * kSlotSpan + slot index + 1: never 0 nor -1.
constexpr HINTERNET kSlotSpan = 256;
static_assert(kMaxHandles < kSlotSpan);
constexpr HINTERNET kGenerationWrap = 1 << 20;

std::mutex tableLock;
Slot slots[kMaxHandles];

// The slot of an open handle, or null. Called with the lock held.
Slot* SlotOf(HINTERNET handle) {
  if (handle <= 0) return nullptr;
  // Undoes the packing: 257 is generation 1 of slot 0, since 257 % 256 - 1 = 0 and 257 / 256 = 1.
  // A multiple of 256 gives -1 and is refused below.
  const HINTERNET index = handle % kSlotSpan - 1;
  if (index < 0 || index >= kMaxHandles) return nullptr;
  Slot& slot = slots[index];
  if (slot.kind == HandleKind::kFree || slot.generation != handle / kSlotSpan) return nullptr;
  return &slot;
}

}  // namespace

HINTERNET AddHandle(HandleKind kind, void* object, HINTERNET parent) {
  std::lock_guard<std::mutex> hold(tableLock);
  for (int k = 0; k < kMaxHandles; ++k) {
    Slot& slot = slots[k];
    if (slot.kind != HandleKind::kFree) continue;
    // Runs from 1 to kGenerationWrap and then starts at 1 again, so the largest handle is 1048576
    // * 256 + 64 = 268435520.
    slot.generation = slot.generation % kGenerationWrap + 1;
    slot.kind = kind;
    slot.object = object;
    slot.parent = parent;
    return slot.generation * kSlotSpan + k + 1;
  }
  SetLastError(ERROR_INTERNET_OUT_OF_HANDLES);
  return kNoHandle;
}

void* FindHandle(HINTERNET handle, HandleKind kind) {
  std::lock_guard<std::mutex> hold(tableLock);
  const Slot* slot = SlotOf(handle);
  return slot != nullptr && slot->kind == kind ? slot->object : nullptr;
}

HandleKind KindOfHandle(HINTERNET handle) {
  std::lock_guard<std::mutex> hold(tableLock);
  const Slot* slot = SlotOf(handle);
  return slot != nullptr ? slot->kind : HandleKind::kFree;
}

void RemoveHandle(HINTERNET handle) {
  std::lock_guard<std::mutex> hold(tableLock);
  Slot* slot = SlotOf(handle);
  if (slot == nullptr) return;
  // The generation stays as it is, so that the next AddHandle on this slot moves past it and the
  // old handle stops matching.
  slot->kind = HandleKind::kFree;
  slot->object = nullptr;
  slot->parent = kNoHandle;
}

int ChildHandles(HINTERNET parent, HINTERNET* out, int capacity) {
  std::lock_guard<std::mutex> hold(tableLock);
  int count = 0;
  for (int k = 0; k < kMaxHandles && count < capacity; ++k) {
    if (slots[k].kind != HandleKind::kFree && slots[k].parent == parent) {
      out[count++] = slots[k].generation * kSlotSpan + k + 1;
    }
  }
  return count;
}

}  // namespace plat
