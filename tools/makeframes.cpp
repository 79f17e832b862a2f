// savro-makeframes DIR: writes the sample frames used by the tests and the README: for each
// model and modulation one long frame of ideal points plus noise at 25 dB (fixed seed), named
// <model>-<modulation>.bin, and a short 2048-byte frame short-qpsk.bin. The impairment options
// (see --help) lay a receiver's faults over every frame.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "link/FrameNames.h"
#include "sim/FrameSynth.h"
#include "sim/FrameSynthOptions.h"
#include "tools/ToolCli.h"

namespace {

constexpr char kProgram[] = "savro-makeframes";

const char kUsage[] =
    "Usage: savro-makeframes [OPTION]... DIR\n"
    "Writes the sample frames into the folder DIR (made when it does not exist): for each\n"
    "model and modulation one long frame of 2050 bytes, ideal points plus noise at 25 dB\n"
    "with a fixed seed, named MODEL-MODULATION.bin in lower case without blanks\n"
    "(rdx-7310-qpsk.bin, ptv-380-big8psk.bin), and a short frame of 2048 bytes,\n"
    "short-qpsk.bin. The same command always writes the same bytes.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this text and exit\n"
    "      --version  show the version and exit\n"
    "      --         end of the options: the next argument is DIR\n"
    "\n" SAVRO_IMPAIRMENT_HELP
    "\n"
    "Exit status:\n"
    "  0   every frame was written\n"
    "  1   DIR could not be made, or a frame could not be written\n"
    "  64  wrong usage: an unknown option, or not exactly one DIR\n";

std::string Slug(const char* name) {
  std::string s;
  for (const char* p = name; *p; ++p) {
    const char c = *p;
    if (c == ' ') continue;
    s.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  }
  return s;
}

// Writes one file; false with the reason on standard error.
bool WriteFile(const std::string& path, const unsigned char* data, size_t length) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f != nullptr && std::fwrite(data, 1, length, f) == length;
  if (f != nullptr && std::fclose(f) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, cli::EscapeName(path).c_str(),
                 std::strerror(errno ? errno : EIO));
  }
  return ok;
}

// The output folder, made with its parents when it is missing; false with the reason.
bool PrepareFolder(const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (!error && std::filesystem::is_directory(dir, error)) return true;
  const std::string reason = error ? error.message() : std::string("not a folder");
  std::fprintf(stderr, "%s: %s: cannot make the output folder: %s\n", kProgram,
               cli::EscapeName(dir).c_str(), reason.c_str());
  return false;
}

// Takes the impairment options and their values out of argv (up to a "--"), closing the gaps.
// Returns -1, or the exit status of a usage error (a missing or bad value).
int TakeImpairments(int* argc, char** argv, Impairments* impairments) {
  int kept = 1;
  for (int k = 1; k < *argc; ++k) {
    if (std::strcmp(argv[k], "--") == 0) {  // the rest is left as it is
      while (k < *argc) argv[kept++] = argv[k++];
      break;
    }
    Impairments scratch;
    bool known = false;
    ParseImpairmentOption(argv[k], "0", &scratch, &known);
    if (!known) {
      argv[kept++] = argv[k];
      continue;
    }
    const std::string shown = cli::EscapeName(argv[k]);
    if (k + 1 >= *argc) return cli::UsageError(kProgram, shown + ": missing value");
    if (!ParseImpairmentOption(argv[k], argv[k + 1], impairments, &known)) {
      return cli::UsageError(kProgram, shown + ": bad value: " + cli::EscapeName(argv[k + 1]));
    }
    ++k;
  }
  *argc = kept;
  return -1;
}

bool WriteFrames(const std::string& dir, const Impairments& impairments) {
  FrameSynth synth(20091120);
  unsigned char frame[kLongFrameBytes];
  for (int model = 0; model < kModelCount; ++model) {
    for (int modulation = 0; modulation < kModulationCount; ++modulation) {
      synth.Make(model, modulation, 25.0, frame, impairments);
      const std::string path =
          dir + "/" + Slug(ModelNames[model]) + "-" + Slug(ModulationNames[modulation]) + ".bin";
      if (!WriteFile(path, frame, sizeof frame)) return false;
    }
  }
  synth.Make(0, 2, 25.0, frame, impairments);
  return WriteFile(dir + "/short-qpsk.bin", frame, kShortFrameBytes);
}

}  // namespace

int main(int argc, char** argv) {
  Impairments impairments;
  const int refused = TakeImpairments(&argc, argv, &impairments);
  if (refused >= 0) return refused;
  std::vector<const char*> operands;
  const int answered = cli::TakeOperands(kProgram, kUsage, argc, argv, &operands);
  if (answered >= 0) return answered;
  if (operands.empty()) return cli::UsageError(kProgram, "no DIR given");
  if (operands.size() > 1) {
    return cli::UsageError(kProgram, cli::EscapeName(operands[1]) + ": one DIR only");
  }
  const std::string dir = operands[0];
  if (!PrepareFolder(dir) || !WriteFrames(dir, impairments)) return 1;
  return 0;
}
