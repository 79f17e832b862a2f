// savro-makeframes DIR: writes the sample frames used by the tests and the README: for each
// model and modulation one long frame of ideal points plus noise at 25 dB (fixed seed), named
// <model>-<modulation>.bin, and a short 2048-byte frame short-qpsk.bin. The impairment options
// (see --help) lay a receiver's faults over every frame.
#include <cstdio>
#include <cstring>
#include <string>

#include "link/FrameNames.h"
#include "sim/FrameSynth.h"
#include "sim/FrameSynthOptions.h"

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

const char kUsage[] = "Usage: savro-makeframes [IMPAIRMENT...] DIR\n" SAVRO_IMPAIRMENT_HELP;

// The impairment options before DIR; false for anything else.
bool ParseImpairments(int argc, char** argv, Impairments* impairments) {
  for (int k = 1; k + 1 < argc - 1; k += 2) {
    bool known = false;
    if (!ParseImpairmentOption(argv[k], argv[k + 1], impairments, &known) || !known) {
      std::fprintf(stderr, "savro-makeframes: bad option or value: %s %s\n", argv[k], argv[k + 1]);
      return false;
    }
  }
  return argc % 2 == 0;
}

}  // namespace

int main(int argc, char** argv) {
  Impairments impairments;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 2 || !ParseImpairments(argc, argv, &impairments)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string dir = argv[argc - 1];
  FrameSynth synth(20091120);
  unsigned char frame[kLongFrameBytes];
  for (int model = 0; model < kModelCount; ++model) {
    for (int modulation = 0; modulation < kModulationCount; ++modulation) {
      synth.Make(model, modulation, 25.0, frame, impairments);
      const std::string path =
          dir + "/" + Slug(ModelNames[model]) + "-" + Slug(ModulationNames[modulation]) + ".bin";
      if (!WriteFile(path, frame, sizeof frame)) {
        std::perror(path.c_str());
        return 1;
      }
    }
  }
  synth.Make(0, 2, 25.0, frame, impairments);
  if (!WriteFile(dir + "/short-qpsk.bin", frame, kShortFrameBytes)) {
    std::perror("short-qpsk.bin");
    return 1;
  }
  return 0;
}
