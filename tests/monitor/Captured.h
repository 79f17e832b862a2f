#pragma once
// What a logger or the collector wrote to a stream, read back when the test asks.
#include <cstdio>
#include <string>

struct Captured {
  std::FILE* file = std::tmpfile();
  Captured() = default;
  Captured(const Captured&) = delete;
  Captured& operator=(const Captured&) = delete;
  ~Captured() { (void)std::fclose(file); }
  std::string Text() const {
    (void)std::fflush(file);
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
    return text;
  }
};
