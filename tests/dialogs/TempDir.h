#pragma once
// A folder of its own under the system's temporary folder, removed with what it holds.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

struct TempDir {
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "savro-XXXXXX").string();
    path = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string file = path + "/" + name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

  std::string path;
};
