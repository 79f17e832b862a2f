// The resource tables: names are matched without regard to case, and a number made into a
// name (MAKEINTRESOURCEA) matches its text form "#number" as well.
#include "platform/Resources.h"

#include <cctype>
#include <map>
#include <string>

#include "platform/Window.h"

namespace plat {

namespace {

// Tests for a number first, since such a name is no address to read: MAKEINTRESOURCEA(5) gives
// "#5", while the text "Main" gives "MAIN".
std::string KeyOf(const char* name) {
  if (IS_INTRESOURCE(name)) {
    return "#" + std::to_string(reinterpret_cast<std::uintptr_t>(name));
  }
  std::string key(name);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

// Each T has its own table, so a menu and an icon may share a name; it is never deleted, so
// lookups still work during exit.
template <typename T>
std::map<std::string, const T*>& Table() {
  static auto* table = new std::map<std::string, const T*>();
  return *table;
}

template <typename T>
void Register(const char* name, const T* resource) {
  // A null name would otherwise count as number 0 and be filed under "#0".
  if (!name) return;
  // Keeps only the pointer, so the resource must outlive its lookups; a later one under the same
  // key replaces it.
  Table<T>()[KeyOf(name)] = resource;
}

template <typename T>
const T* Find(const char* name) {
  if (!name) return nullptr;
  auto found = Table<T>().find(KeyOf(name));
  return found == Table<T>().end() ? nullptr : found->second;
}

}  // namespace

void RegisterMenuResource(const char* name, const MenuTemplate* menu) { Register(name, menu); }
void RegisterDialogResource(const char* name, const DialogTemplate* dialog) {
  Register(name, dialog);
}
void RegisterIconResource(const char* name, const IconTemplate* icon) { Register(name, icon); }
const MenuTemplate* FindMenuResource(const char* name) { return Find<MenuTemplate>(name); }
const DialogTemplate* FindDialogResource(const char* name) { return Find<DialogTemplate>(name); }
const IconTemplate* FindIconResource(const char* name) { return Find<IconTemplate>(name); }

}  // namespace plat
