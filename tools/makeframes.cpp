// savro-makeframes DIR: writes the sample frames used by the tests and the README: for each
// model and modulation one long frame of ideal points plus noise at 25 dB (fixed seed), named
// <model>-<modulation>.bin, and a short 2048-byte frame short-qpsk.bin.
#include <cstdio>
#include <string>

#include "link/FrameNames.h"
#include "sim/FrameSynth.h"

namespace {

std::string Slug(const char* name) {
  std::string s;
  for (const char* p = name; *p; ++p) {
    const char c = *p;
    if (c == ' ') continue;
    s.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  }
  return s;
}

bool WriteFile(const std::string& path, const unsigned char* data, size_t length) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, length, f) == length;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("Usage: savro-makeframes DIR\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  FrameSynth synth(20091120);
  unsigned char frame[kLongFrameBytes];
  for (int model = 0; model < kModelCount; ++model) {
    for (int modulation = 0; modulation < kModulationCount; ++modulation) {
      synth.Make(model, modulation, 25.0, frame);
      const std::string path =
          dir + "/" + Slug(ModelNames[model]) + "-" + Slug(ModulationNames[modulation]) + ".bin";
      if (!WriteFile(path, frame, sizeof frame)) {
        std::perror(path.c_str());
        return 1;
      }
    }
  }
  synth.Make(0, 2, 25.0, frame);
  if (!WriteFile(dir + "/short-qpsk.bin", frame, kShortFrameBytes)) {
    std::perror("short-qpsk.bin");
    return 1;
  }
  return 0;
}
