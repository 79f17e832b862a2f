// The main window's resources: the menu "SAVRO", the plot's context menu "VIEW", the About
// box "ABOUT" and the icon "SAVRO".
#include <cstdint>

#include "app/CApp.h"
#include "platform/Resources.h"
#include "platform/Window.h"
#include "resources/Resources.h"

namespace {

constexpr DWORD kItemStyle = WS_CHILD | WS_VISIBLE | WS_GROUP;

// The letters after & are A, C, S, T, R, I, P and X, no two alike, so each key picks one item at
// once; a new item needs a free letter. Separators have neither id nor text.
const MenuItemTemplate kFileMenu[] = {
    {0, IDM_SET_ADDRESS, "Set Modem &Address ...", nullptr, 0},
    {0, IDM_SET_CAPTION, "Set &Caption ...", nullptr, 0},
    {0, IDM_START, "&Start Real Time Update", nullptr, 0},
    {0, IDM_STOP, "Stop Real &Time Update", nullptr, 0},
    {MF_SEPARATOR, 0, nullptr, nullptr, 0},
    {0, IDM_REFLASH, "&ReFLASH", nullptr, 0},
    {MF_SEPARATOR, 0, nullptr, nullptr, 0},
    {MF_GRAYED, IDM_PRINTER_SETUP, "Pr&inter Setup ...", nullptr, 0},
    {MF_GRAYED, IDM_PRINT, "&Print", nullptr, 0},
    {MF_SEPARATOR, 0, nullptr, nullptr, 0},
    {0, IDM_EXIT, "E&xit", nullptr, 0},
};

// MF_CHECKED gives the starting state only: Windows does not toggle a tick by itself, so the
// command's handler has to set it.
const MenuItemTemplate kEvmMenu[] = {
    {MF_CHECKED, IDM_STATS, "Enable Statistics", nullptr, 0},
};

// Also the plot's context menu (the menu resource "VIEW").
const MenuItemTemplate kViewMenu[] = {
    {0, IDM_VIEW_IDEAL_POINTS, "&Ideal Points", nullptr, 0},
    {0, IDM_VIEW_EVM_RING, "EVM &Ring", nullptr, 0},
    {0, IDM_VIEW_PERSISTENCE, "&Persistence", nullptr, 0},
    {0, IDM_VIEW_HOLD, "&Hold", nullptr, 0},
    {0, IDM_VIEW_MEASUREMENTS, "&Measurements", nullptr, 0},
    {0, IDM_VIEW_TREND, "&Trend", nullptr, 0},
    {0, IDM_VIEW_SQUARE_ASPECT, "S&quare Aspect", nullptr, 0},
    {0, IDM_VIEW_AXIS_LABELS, "&Axis Labels", nullptr, 0},
    {0, IDM_VIEW_PEAK_MARKER, "Pea&k Marker", nullptr, 0},
    {MF_SEPARATOR, 0, nullptr, nullptr, 0},
    {0, IDM_SET_EVM_LIMIT, "Set EVM &Limit ...", nullptr, 0},
    {0, IDM_CLEAR_PERSISTENCE, "&Clear Persistence", nullptr, 0},
    {0, IDM_VIEW_RESET_ZOOM, "Reset &Zoom\tHome", nullptr, 0},
    {MF_SEPARATOR, 0, nullptr, nullptr, 0},
    {0, IDM_SAVE_PICTURE, "Save Pict&ure ...", nullptr, 0},
    {0, IDM_SAVE_FRAME, "Save &Frame ...", nullptr, 0},
    {0, IDM_EXPORT_SAMPLES, "&Export Samples ...", nullptr, 0},
    {MF_SEPARATOR, 0, nullptr, nullptr, 0},
    {0, IDM_OPEN_RECORDING, "Open Rec&ording ...", nullptr, 0},
};

const MenuItemTemplate kHelpMenu[] = {
    {0, IDM_HELP, "&Help", nullptr, 0},
    {0, IDM_ABOUT, "&About...", nullptr, 0},
};

// Takes the array by reference, so the size is a compile-time constant and a plain pointer does
// not compile.
template <int N>
constexpr int Count(const MenuItemTemplate (&)[N]) {
  return N;
}

// A popup entry has no command id of its own; it carries its item table and count instead.
// MF_RIGHTJUSTIFY moves Help to the right end of the bar.
const MenuItemTemplate kMenuBar[] = {
    {MF_POPUP, 0, "&File", kFileMenu, Count(kFileMenu)},
    {MF_POPUP, 0, "&EVM", kEvmMenu, Count(kEvmMenu)},
    {MF_POPUP, 0, "&View", kViewMenu, Count(kViewMenu)},
    {MF_POPUP | MF_RIGHTJUSTIFY, 0, "&Help", kHelpMenu, Count(kHelpMenu)},
};

const MenuTemplate kMainMenu = {kMenuBar, Count(kMenuBar)};

// The top level of a menu resource acts as a bar, and a context menu has to be a popup, so the
// View items are wrapped as the single entry at position 0. Both menus share kViewMenu, so an item
// added there appears in both.
const MenuItemTemplate kViewPopup[] = {
    {MF_POPUP, 0, "&View", kViewMenu, Count(kViewMenu)},
};
const MenuTemplate kViewContextMenu = {kViewPopup, 1};

// For an SS_ICON static the text is not shown but names the icon resource, so "SAVRO" here must
// match the name given to RegisterIconResource below. The wide texts are centred by their position
// too: 26 + 93 + 26 makes the dialog's width of 145.
const DialogItemTemplate kAboutItems[] = {
    {IDOK, "button", "OK", kItemStyle | BS_DEFPUSHBUTTON | WS_TABSTOP, 47, 62, 50, 14},
    {1022, "static", "SAVRO", kItemStyle | SS_ICON, 7, 7, 20, 20},
    {-1, "static", "Savro  V0.11", kItemStyle | SS_CENTER, 40, 12, 64, 11},
    {-1, "static", "The Generic IQ Monitor Program", kItemStyle | SS_CENTER, 26, 27, 93, 16},
    {-1, "static", "11/20/2009", kItemStyle | SS_CENTER, 26, 47, 93, 11},
};

// There is no WS_CAPTION, hence the empty caption. The final 5 is the number of rows in
// kAboutItems, written by hand, and must change with the table.
const DialogTemplate kAboutBox = {
    WS_POPUP | WS_VISIBLE | DS_MODALFRAME | DS_SETFONT,
    20,
    20,
    145,
    82,
    "",
    8,
    "MS Sans Serif",
    kAboutItems,
    5,
};

// The icon: a small constellation of sixteen noisy points under a gray title band, one
// character per pixel. scripts/make-icon-files.py draws the desktop icon files from it.
struct IconColour {
  char key;
  // Alpha in the top byte, then red, green and blue: 0xFF00C800 is opaque green.
  std::uint32_t argb;
};

// Keys are case-sensitive: 'g' is the gray band and 'G' the green noise.
const IconColour kIconPalette[] = {
    {'.', 0x00000000u},  // transparent corner
    {'k', 0xFF000000u},  // black plot
    {'g', 0xFFA0A0A0u},  // gray title band
    {'d', 0xFF282828u},  // dim grid
    {'w', 0xFFFFFFFFu},  // point
    {'G', 0xFF00C800u},  // noise around a point
};

constexpr int kIconSize = 32;

// Two rows to a source line, top row first. Every row must have exactly 32 characters, since
// MakeIcon indexes them without looking at the length, and a row left out would be a null pointer.
// The grid lines lie on rows 6, 12, 18 and 24 and on columns 8, 15 and 22.
const char* const kIconArt[kIconSize] = {
    "...kkkkkkkkkkkkkkkkkkkkkkkkkk...", ".gggggggggggggggggggggggggggggg.",
    ".gggggggggggggggggggggggggggggg.", "kgggggggggkgkkgkkgkkgkgggggggggk",
    "kggggggggggggggggggggggggggggggk", "kggggggggggggggggggggggggggggggk",
    "kddddddddddddddddddddddddddddddk", "kkkkkkkkdkkkkkkdkkkkkkdkkkkGkkkk",
    "kkkGkkkkdkkkkkkdkkkGkkdkkGGkkkkk", "kkkkwwkkdkkwwkkdGkwwkkdkkwwkkkkk",
    "kkkGwwGkdkkwwkkdkGwwkkdkGwwGkkkk", "kkkkkkkkdkkGGkkdkkGGkkdkkkkkkkkk",
    "kddddddddddddddddddddddddddddddk", "kkkGkkkkdkkkkkkdkkkkkkdkkkkGkkkk",
    "kkkkkkkkdkkkGkkdkkkkGkdkkkkkkkkk", "kkkkwwkkdkGwwkkdkGwwGkdkkwwkkkkk",
    "kkkGwwGkdkkwwGkdkkwwGkdkkwwkGkkk", "kkkGkkkkdkGGGkkdkkkkkkdkkkkkkkkk",
    "kddddddddddddddddddddddddddddddk", "kkkkkkkkdkkkkGkdkkkkkkdkkkkkkkkk",
    "kkkkkkGkdkkkGGkdkGkkkGdkGkGkkkkk", "kkGkwwkkdkGwwkkdkkwwGkdkkwwGkkkk",
    "kkkGwwkGdkkwwkkdkkwwkkdkkwwGkkkk", "kkkkkkkkdkkkGkkdkkGkkkdkGGGkkkkk",
    "kddddddddddddddddddddddddddddddk", "kkkkkkkkdkkkkkkdkkkkkkdkkkkkkkkk",
    "kkkkkkGkdkGkkkkdkkGkkkdkkGGkkkkk", "kkGkwwGkdkGwwkkdkGwwkkdkGwwkkkkk",
    "kkkGwwkkdkkwwkkdkkwwGkdGGwwkkkkk", ".kkkGkGkdkGGGGkdkkGGkkdkkkkkkkk.",
    ".kkkkkkkdkkkkkkdkkkkkkdkkkkkkkk.", "...kkkkkkkkkkkkkkkkkkkkkkkkkk...",
};

// A character missing from the palette gives 0, the same as '.', so a mistyped key shows up as a
// transparent hole and not as an error.
std::uint32_t IconPixel(char key) {
  for (const IconColour& colour : kIconPalette) {
    if (colour.key == key) return colour.argb;
  }
  return 0;
}

// The pixels and the template are static because the caller keeps only a pointer. The template can
// be set up before the loop fills the pixels, as it holds just their address.
const IconTemplate* MakeIcon() {
  static std::uint32_t pixels[kIconSize * kIconSize];
  static const IconTemplate icon = {kIconSize, kIconSize, pixels};
  for (int y = 0; y < kIconSize; ++y) {
    // Row by row from the top: x = 3, y = 1 goes to index 1 * 32 + 3 = 35, where 'g' gives
    // 0xFFA0A0A0.
    for (int x = 0; x < kIconSize; ++x) pixels[y * kIconSize + x] = IconPixel(kIconArt[y][x]);
  }
  return &icon;
}

}  // namespace

void RegisterMainResources() {
  RegisterMenuResource("SAVRO", &kMainMenu);
  RegisterMenuResource("VIEW", &kViewContextMenu);
  RegisterDialogResource("ABOUT", &kAboutBox);
  RegisterIconResource("SAVRO", MakeIcon());
}
