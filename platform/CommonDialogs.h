#pragma once
// The file-open and printer dialogs, and printer documents, shaped like the common dialogs and
// printing calls the system makes. Whatever would wait for a person goes through TestHooks.h
// when a hook is set.
#include "platform/Window.h"

namespace plat {

using HGLOBAL = void*;
HGLOBAL GlobalFree(HGLOBAL block);  // null on success

inline constexpr DWORD OFN_HIDEREADONLY = 0x4;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;
inline constexpr DWORD OFN_EXPLORER = 0x80000;

struct OPENFILENAMEA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  const char* lpstrFilter;  // pairs of zero-terminated texts, ended by a further zero
  char* lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  char* lpstrFile;
  DWORD nMaxFile;
  char* lpstrFileTitle;
  DWORD nMaxFileTitle;
  const char* lpstrInitialDir;
  const char* lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  const char* lpstrDefExt;
  LPARAM lCustData;
  void* lpfnHook;
  const char* lpTemplateName;
};
// Nonzero when the user chose a file (its full path is then in lpstrFile).
BOOL GetOpenFileNameA(OPENFILENAMEA* request);

inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x2;
// The save dialog: lpstrFile holds the suggested name on entry and the chosen full path on
// return; nonzero when the user chose one.
BOOL GetSaveFileNameA(OPENFILENAMEA* request);

inline constexpr DWORD PD_RETURNDC = 0x100;
inline constexpr DWORD PD_PRINTSETUP = 0x40;
inline constexpr DWORD PD_RETURNDEFAULT = 0x400;

struct PRINTDLGA {
  DWORD lStructSize;
  HWND hwndOwner;
  HGLOBAL hDevMode;
  HGLOBAL hDevNames;
  HDC hDC;
  DWORD Flags;
  WORD nFromPage, nToPage, nMinPage, nMaxPage, nCopies;
  HINSTANCE hInstance;
};
inline constexpr DWORD kPrintDlgSize = 66;
// Nonzero when a printer was chosen (or, with PD_RETURNDEFAULT, the default one was found);
// with PD_RETURNDC its device context is in hDC and hDevMode/hDevNames describe it.
BOOL PrintDlgA(PRINTDLGA* request);

struct DOCINFOA {
  int cbSize;
  const char* lpszDocName;
  const char* lpszOutput;
  const char* lpszDatatype;
  DWORD fwType;
};
int StartDocA(HDC printer, const DOCINFOA* info);
int StartPage(HDC printer);
int EndPage(HDC printer);
int EndDoc(HDC printer);

// The layer's own: a printer device context that writes a PDF file, for tests.
HDC CreatePdfPrinterDC(const char* pdfPath);

}  // namespace plat
