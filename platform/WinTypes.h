#pragma once
// Basic types of the platform layer. The system's own code is written against these
// Windows-shaped names; the layer maps them onto Qt, POSIX sockets and files.
#include <cstdint>

namespace plat {}
using namespace plat;

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using ULONGLONG = std::uint64_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using INT_PTR = std::intptr_t;
using LONG_PTR = std::intptr_t;
using COLORREF = std::uint32_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

inline constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
inline constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) {
  return static_cast<WPARAM>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}
inline constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) {
  return static_cast<LPARAM>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}

struct RECT {
  LONG left, top, right, bottom;
};
struct POINT {
  LONG x, y;
};
struct SIZE {
  LONG cx, cy;
};

// Opaque handles. Their objects are defined by the layer.
struct WindowObj;
struct DcObj;
struct GdiObj;
struct MenuObj;
struct CursorObj;
struct IconObj;
using HWND = WindowObj*;
using HDC = DcObj*;
using HGDIOBJ = GdiObj*;
using HPEN = GdiObj*;
using HBRUSH = GdiObj*;
using HRGN = GdiObj*;
using HMENU = MenuObj*;
using HCURSOR = CursorObj*;
using HICON = IconObj*;
using HINSTANCE = void*;
