// The templates of the system's own dialogs, in dialog units: 101 "Select Modem", 108 "Modem
// reFLASH", 109 "Set Caption Text" and 110 "EVM Limit". Template order is tab order.
#include "platform/Resources.h"
#include "platform/Window.h"
#include "resources/Resources.h"

namespace {

// DS_SETFONT says that the template carries a point size and a face, which MakeDialog supplies.
constexpr DWORD kDialogStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kOkStyle = kChild | BS_DEFPUSHBUTTON | WS_TABSTOP;
constexpr DWORD kButtonStyle = kChild | BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD kLabelStyle = kChild | SS_LEFT | WS_GROUP;
// ES_AUTOHSCROLL lets an entry run on past the visible width of its box; without it typing stops
// at the edge.
constexpr DWORD kEditStyle = kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr int kFontPoints = 8;
constexpr char kFontFace[] = "MS Sans Serif";

// Ids 1 and 2 are IDOK and IDCANCEL, which Enter and Esc send; -1 is the customary id of a label
// that is not looked up. After the style come x, y, width and height: OK ends at 31 + 14 = 45 in a
// dialog 52 high.
const DialogItemTemplate kSelectModemItems[] = {
    {1, "button", "OK", kOkStyle, 21, 31, 50, 14},
    {2, "button", "Cancel", kButtonStyle, 107, 31, 50, 14},
    {-1, "static", "Modem IP Address:", kLabelStyle, 13, 7, 66, 11},
    {1000, "edit", "", kEditStyle, 87, 7, 76, 14},
};

const DialogItemTemplate kCaptionItems[] = {
    {1, "button", "OK", kOkStyle, 45, 31, 50, 14},
    {2, "button", "Cancel", kButtonStyle, 131, 31, 50, 14},
    {-1, "static", "Caption:", kLabelStyle, 13, 7, 28, 11},
    {1032, "edit", "", kEditStyle, 44, 7, 173, 14},
};

const DialogItemTemplate kEvmLimitItems[] = {
    {1, "button", "OK", kOkStyle, 21, 31, 50, 14},
    {2, "button", "Cancel", kButtonStyle, 107, 31, 50, 14},
    {-1, "static", "EVM limit (dB):", kLabelStyle, 13, 7, 66, 11},
    {1034, "edit", "", kEditStyle, 87, 7, 76, 14},
};

// The height of a drop-down combo box includes its open list, so 1029 spans 44 to 103 on paper,
// across the field at 65 and the buttons at 89, but takes a single line while closed.
const DialogItemTemplate kReflashItems[] = {
    {1, "button", "OK", kOkStyle, 59, 89, 50, 14},
    {2, "button", "Cancel", kButtonStyle, 145, 89, 50, 14},
    {1026, "edit", "", kEditStyle, 7, 17, 194, 13},
    {-1, "static", "Local Filename:", kLabelStyle, 7, 7, 70, 10},
    {1027, "button", "Browse", kButtonStyle, 205, 15, 50, 16},
    {-1, "static", "Remote Filename:", kLabelStyle, 7, 33, 70, 10},
    {1029, "combobox", "", kChild | CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, 7, 44, 69, 59},
    {1030, "static", "", kChild | SS_LEFT | SS_SUNKEN | WS_GROUP, 17, 65, 226, 13},
};

// N is deduced from the array, so the item count follows the table when a row is added.
template <int N>
constexpr DialogTemplate MakeDialog(const char* caption, short cx, short cy,
                                    const DialogItemTemplate (&items)[N]) {
  return DialogTemplate{kDialogStyle, 20, 20, cx, cy, caption, kFontPoints, kFontFace, items, N};
}

const DialogTemplate kSelectModem = MakeDialog("Select Modem", 184, 52, kSelectModemItems);
const DialogTemplate kReflash = MakeDialog("Modem reFLASH", 262, 110, kReflashItems);
const DialogTemplate kCaption = MakeDialog("Set Caption Text", 230, 52, kCaptionItems);
const DialogTemplate kEvmLimit = MakeDialog("EVM Limit", 184, 52, kEvmLimitItems);

}  // namespace

// Passes addresses, which stay good for the whole run because templates and item tables have
// static storage. MAKEINTRESOURCEA packs the number into a string pointer, so a lookup must use
// the same form.
void RegisterDialogResources() {
  plat::RegisterDialogResource(MAKEINTRESOURCEA(101), &kSelectModem);
  plat::RegisterDialogResource(MAKEINTRESOURCEA(108), &kReflash);
  plat::RegisterDialogResource(MAKEINTRESOURCEA(109), &kCaption);
  plat::RegisterDialogResource(MAKEINTRESOURCEA(110), &kEvmLimit);
}
