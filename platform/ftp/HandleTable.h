#pragma once
// The table behind the internet handles: a fixed number of slots, each holding the kind of
// handle, its object and its parent (the session of a connection, the connection of a
// file). A handle is the slot's number and a generation count, so a stale handle of a slot
// that was reused is no longer found. Taking and freeing a slot never allocates.
#include "platform/Internet.h"

namespace plat {

enum class HandleKind { kFree, kSession, kConnection, kFile };

// kNoHandle (and ERROR_INTERNET_OUT_OF_HANDLES) when every slot is taken.
HINTERNET AddHandle(HandleKind kind, void* object, HINTERNET parent);
// The object of an open handle of that kind, or null.
void* FindHandle(HINTERNET handle, HandleKind kind);
HandleKind KindOfHandle(HINTERNET handle);
void RemoveHandle(HINTERNET handle);
// The open handles whose parent is `parent`; returns their number (at most capacity).
int ChildHandles(HINTERNET parent, HINTERNET* out, int capacity);

inline constexpr int kMaxHandles = 64;

}  // namespace plat
