/*
 * Open lists the .bin names, sorts them and then attaches the times, while the frames themselves
 * stay on disk until Read loads one by index. The sort must come before ReadTimes, which finds
 * names by binary search.
 */
#include "app/Recording.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "link/FrameNames.h"

std::string ReplayFolderAtStart;

namespace fs = std::filesystem;

bool Recording::Open(const std::string& dir) {
  folder = dir;
  files.clear();
  position = 0;
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    if (path.extension() == ".bin" && it->is_regular_file(error)) {
      files.push_back(File{path.filename().string(), ""});
    }
  }
  // Names compare character by character, so frame-10.bin comes before frame-2.bin unless the
  // numbers are padded with zeros.
  std::sort(files.begin(), files.end(),
            [](const File& a, const File& b) { return a.name < b.name; });
  ReadTimes();
  return !files.empty();
}

// frames.tsv names each frame by the path it was written to; its file name is what counts,
// so a recording that was moved keeps its times.
void Recording::ReadTimes() {
  std::ifstream tsv(fs::path(folder) / "frames.tsv");
  std::string line;
  while (std::getline(tsv, line)) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string name = fs::path(line.substr(0, tab)).filename().string();
    const auto found =
        std::lower_bound(files.begin(), files.end(), name,
                         [](const File& f, const std::string& n) { return f.name < n; });
    // lower_bound gives the first name not less than the one sought, so equality must still be
    // checked. If a name occurs on several lines, the last one wins.
    if (found != files.end() && found->name == name) found->time = line.substr(tab + 1);
  }
}

bool Recording::Read(int k, FrameBytes* frame) const {
  if (k < 0 || k >= Count()) return false;
  std::ifstream file(fs::path(folder) / Name(k), std::ios::binary);
  // At most 2050 bytes are read, and a longer file is cut there. A file that cannot be opened
  // gives a count of 0 and so false, with the length in frame already overwritten.
  file.read(reinterpret_cast<char*>(frame->bytes), sizeof frame->bytes);
  frame->length = static_cast<int>(file.gcount());
  frame->timeMs = 0;
  return frame->length >= kShortFrameBytes;
}
