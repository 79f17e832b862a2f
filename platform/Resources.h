#pragma once
// Resource tables: menus, dialog templates and icons, registered by the program's resource
// module before any window is made and looked up by name (case-insensitive) or by number.
#include <cstdint>

#include "platform/WinTypes.h"

namespace plat {

struct MenuItemTemplate {
  UINT flags;        // MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_CHECKED, MF_RIGHTJUSTIFY
  UINT id;           // command identifier; 0 for a popup or a separator
  const char* text;  // "&" marks the mnemonic letter
  const MenuItemTemplate* children;  // for MF_POPUP
  int childCount;
};

struct MenuTemplate {
  const MenuItemTemplate* items;
  int count;
};

struct DialogItemTemplate {
  int id;
  const char* className;  // "button", "static", "edit", "combobox"
  const char* text;       // for SS_ICON statics: the icon resource's name
  DWORD style;            // WS_CHILD | WS_VISIBLE | class and window styles
  short x, y, cx, cy;     // dialog units
};

struct DialogTemplate {
  DWORD style;
  short x, y, cx, cy;  // dialog units
  const char* caption;
  int pointSize;
  const char* faceName;
  const DialogItemTemplate* items;  // template order is tab order
  int count;
};

struct IconTemplate {
  int width, height;
  const std::uint32_t* argb;  // width * height pixels, row by row
};

// name is a text or MAKEINTRESOURCEA(number).
void RegisterMenuResource(const char* name, const MenuTemplate* menu);
void RegisterDialogResource(const char* name, const DialogTemplate* dialog);
void RegisterIconResource(const char* name, const IconTemplate* icon);
const MenuTemplate* FindMenuResource(const char* name);
const DialogTemplate* FindDialogResource(const char* name);
const IconTemplate* FindIconResource(const char* name);

}  // namespace plat
