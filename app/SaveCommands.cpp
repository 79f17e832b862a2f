// Saving what the window shows: the client area as a PNG picture, the current frame's bytes
// as they were received (savro-evm reads them), and its samples as CSV with their ideal
// points and errors.
#include <cstdio>
#include <ctime>
#include <string>

#include "analysis/FrameExport.h"
#include "app/CApp.h"
#include "link/FrameNames.h"
#include "platform/CommonDialogs.h"
#include "platform/PopupMenu.h"

namespace {

// One row per save command. The filter holds pairs of label and pattern, each ended by a null; the
// literal's own terminator supplies the second null that ends the list.
struct SaveKind {
  int id;
  const char* caption;
  const char* extension;
  const char* filter;
};

const SaveKind kSaveKinds[] = {
    {IDM_SAVE_PICTURE, "Save Picture", "png", "PNG Pictures (*.png)\0*.png\0"},
    {IDM_SAVE_FRAME, "Save Frame", "bin", "Frames (*.bin)\0*.bin\0"},
    {IDM_EXPORT_SAMPLES, "Export Samples", "csv", "CSV Files (*.csv)\0*.csv\0"},
};

// An id outside the table gets the first row, so the reference is valid for any id.
const SaveKind& KindOf(int id) {
  for (const SaveKind& kind : kSaveKinds) {
    if (kind.id == id) return kind;
  }
  return kSaveKinds[0];
}

// savro-YYYYMMDD-HHMMSS.ext in local time.
std::string DefaultName(const char* extension) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char name[64];
  // The pattern ends with the dot, so extensions are passed without one. With a four-digit year
  // the result is 22 characters, well inside the buffer.
  std::strftime(name, sizeof name, "savro-%Y%m%d-%H%M%S.", &local);
  return std::string(name) + extension;
}

bool WriteBytes(const char* path, const unsigned char* bytes, int length) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes, 1, static_cast<std::size_t>(length), file) ==
                       static_cast<std::size_t>(length);
  // fclose comes first in the condition so that the file is closed even after a short write. Its
  // result counts too, because buffered bytes may reach the disk only then. A failure can leave a
  // partial file behind.
  return std::fclose(file) == 0 && written;
}

}  // namespace

std::string SamplesCsv(const FrameBytes& frame, int formatCode) {
  return SamplesCsv(frame.bytes, frame.length, formatCode);
}

void CApp::SaveFile(HWND window, int id) {
  const SaveKind& kind = KindOf(id);
  // A picture needs no frame, but the other two kinds do. They save the frame shown rather than
  // the latest, so while the plot is held the file matches what is on screen.
  if (id != IDM_SAVE_PICTURE && book.shown.length == 0) {
    MessageBoxA(window, "There is no frame to save yet.", kind.caption, MB_ICONINFORMATION);
    return;
  }
  char path[4096] = {};
  // The buffer works both ways: it hands the dialog the suggested name and receives the chosen
  // path.
  std::snprintf(path, sizeof path, "%s", DefaultName(kind.extension).c_str());
  plat::OPENFILENAMEA request{};
  request.lStructSize = sizeof request;
  request.hwndOwner = window;
  request.lpstrFilter = kind.filter;
  request.nFilterIndex = 1;
  request.lpstrFile = path;
  request.nMaxFile = sizeof path;
  request.lpstrTitle = kind.caption;
  request.lpstrDefExt = kind.extension;
  // The question about overwriting has to come from the dialog, since WriteBytes empties an
  // existing file without asking.
  request.Flags = plat::OFN_OVERWRITEPROMPT | plat::OFN_PATHMUSTEXIST | plat::OFN_HIDEREADONLY;
  if (!plat::GetSaveFileNameA(&request)) return;
  bool saved = false;
  if (id == IDM_SAVE_PICTURE) {
    saved = plat::SaveWindowPicture(window, path) != 0;
  } else if (id == IDM_SAVE_FRAME) {
    saved = WriteBytes(path, book.shown.bytes, book.shown.length);
  } else {
    // The format code was stored together with these bytes by Show, so the samples are decoded by
    // the format of their own frame even if later frames use another.
    const std::string csv = SamplesCsv(book.shown, book.shownFormatCode);
    saved = WriteBytes(path, reinterpret_cast<const unsigned char*>(csv.data()),
                       static_cast<int>(csv.size()));
  }
  if (!saved) {
    const std::string text = std::string("Cannot write ") + path + ".";
    MessageBoxA(window, text.c_str(), kind.caption, MB_ICONINFORMATION);
  }
}
