#pragma once
// A folder of its own under the system's temporary folder, removed with what it holds: by its
// destructor, or at the process's exit when the test ends the process itself (a death test's
// child calls exit() and skips the destructors of the objects on its stack).
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct TempDir {
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "savro-XXXXXX").string();
    path = mkdtemp(pattern.data()) ? pattern : std::string();
    if (!path.empty()) Live().folders.push_back({path, getpid()});
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    auto& folders = Live().folders;
    folders.erase(std::remove_if(folders.begin(), folders.end(),
                                 [this](const Folder& f) { return f.path == path; }),
                  folders.end());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string file = path + "/" + name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

  std::string path;

 private:
  struct Folder {
    std::string path;
    pid_t owner;  // a forked child shares the parent's list but must not remove its folders
  };
  // The folders still there when the process exits, removed then. The list is never
  // destroyed, so a TempDir that outlives the exit handlers (one held by a test environment)
  // still finds it.
  struct LiveFolders {
    std::vector<Folder> folders;
  };
  static void RemoveLive() {
    std::error_code ignored;
    for (const Folder& f : Live().folders) {
      if (f.owner == getpid()) std::filesystem::remove_all(f.path, ignored);
    }
  }
  static LiveFolders& Live() {
    static LiveFolders* live = [] {
      std::atexit(RemoveLive);
      return new LiveFolders();
    }();
    return *live;
  }
};
