#pragma once
// A folder of saved frames for replay: the frame-NNNNNN.bin files that savro-monitor --save
// writes, or any *.bin files, in name order, with the times that its frames.tsv gives them
// (lines "path<TAB>time"; a frame it does not name has no time).
#include <string>
#include <vector>

#include "app/FrameBook.h"

class Recording {
 public:
  // False when the folder cannot be read or holds no .bin file.
  bool Open(const std::string& folder);

  int Count() const { return static_cast<int>(files.size()); }
  const std::string& Folder() const { return folder; }
  // The file name (without the folder) and the recorded time ("" when unknown) of frame k.
  const std::string& Name(int k) const { return files[static_cast<std::size_t>(k)].name; }
  const std::string& Time(int k) const { return files[static_cast<std::size_t>(k)].time; }
  // Reads frame k as the modem would have sent it: true for 2048 to 2050 bytes.
  bool Read(int k, FrameBytes* frame) const;

  int position = 0;

 private:
  struct File {
    std::string name;
    std::string time;
  };
  void ReadTimes();

  std::string folder;
  std::vector<File> files;
};

// The folder named by --replay at start-up; empty when the program was not started so.
extern std::string ReplayFolderAtStart;
