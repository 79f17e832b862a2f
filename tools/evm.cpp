// savro-evm FILE...: decodes frames saved from a modem (the raw bytes of "savro:") and prints
// the model, the modulation and the EVM of each, one line a file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/CScope.h"
#include "link/FrameNames.h"
#include "tools/FrameLine.h"
#include "tools/MetricsLine.h"
#include "tools/ToolCli.h"

namespace {

constexpr char kProgram[] = "savro-evm";

const char kUsage[] =
    "Usage: savro-evm [OPTION]... FILE...\n"
    "Decodes each FILE as one IQ frame saved from the modem's \"savro:\" file and prints\n"
    "one line per file, fields separated by a tab: the path, the model, the modulation\n"
    "and the EVM in dB (%.4f; '-' for NONE, 'inf' when every sample lies on its ideal\n"
    "point, -1.0000 when the model has no constellation for it). A backslash, line feed\n"
    "or tab in a path is printed as \\\\, \\n or \\t.\n"
    "A file of 2048 or 2049 bytes is the short form, 2050 bytes the long form; a longer\n"
    "file is taken as its first 2050 bytes.\n"
    "\n";
const char kOptionsUsage[] =
    "Options:\n"
    "  -h, --help     show this text and exit\n"
    "      --version  show the version and exit\n"
    "      --         end of the options: every later argument is a FILE\n";
const char kExitUsage[] =
    "\n"
    "Exit status:\n"
    "  0   every FILE was decoded\n"
    "  1   a FILE could not be read or decoded, or the output could not be written\n"
    "  64  wrong usage: an unknown option, or no FILE\n";

// Reads the first bytes of the file as a fetch reads the modem's file: up to one long frame.
// Returns the count read, or -1 with errno set.
int ReadFrame(const char* path, unsigned char* buffer) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return -1;
  const size_t n = std::fread(buffer, 1, kLongFrameBytes, f);
  const bool failed = std::ferror(f) != 0;
  const int saved = errno;
  (void)std::fclose(f);  // read only: what was read is judged by ferror
  if (failed) {
    errno = saved ? saved : EIO;
    return -1;
  }
  return static_cast<int>(n);
}

// Decodes one file and prints its line; false, with the reason on standard error, when it
// cannot be read or is too short for a frame.
bool DecodeFile(CScope& scope, const char* path, const MetricsOptions& metrics) {
  const std::string shown = cli::EscapeName(path);
  unsigned char frame[kLongFrameBytes];
  const int length = ReadFrame(path, frame);
  if (length < 0) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, shown.c_str(), std::strerror(errno));
    return false;
  }
  if (length < kShortFrameBytes) {
    std::fprintf(stderr, "%s: %s: too short for a frame (%d bytes, at least %d needed)\n", kProgram,
                 shown.c_str(), length, kShortFrameBytes);
    return false;
  }
  scope.iSamples.DeleteAll();
  scope.qSamples.DeleteAll();
  scope.DecodeFrame(frame, length);
  std::printf("%s%s\n", FrameLine(shown.c_str(), scope, false).c_str(),
              MetricsFields(scope, metrics).c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const MetricsOptions metrics = TakeMetricsOptions(&argc, argv);
  const std::string usage = std::string(kUsage) + kOptionsUsage + kMetricsUsage + kExitUsage;
  std::vector<const char*> files;
  const int answered = cli::TakeOperands(kProgram, usage.c_str(), argc, argv, &files);
  if (answered >= 0) return answered;
  if (files.empty()) return cli::UsageError(kProgram, "no FILE given");
  CScope scope(nullptr);
  int status = 0;
  if (metrics.header) std::printf("%s\n", MetricsHeader(metrics).c_str());
  for (const char* file : files) {
    if (!DecodeFile(scope, file, metrics)) status = 1;
  }
  return cli::FinishOutput(kProgram) ? status : 1;
}
