// savro-evm FILE...: decodes frames saved from a modem (the raw bytes of "savro:") and prints
// the model, the modulation and the EVM of each, one line a file.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "display/CScope.h"
#include "link/FrameNames.h"
#include "tools/FrameLine.h"

namespace {

const char kUsage[] =
    "Usage: savro-evm FILE...\n"
    "Decodes each FILE as one IQ frame saved from the modem's \"savro:\" file and prints\n"
    "one line per file, fields separated by a tab:\n"
    "  path  model  modulation  EVM in dB (%.4f; '-' for NONE, 'inf' when every sample\n"
    "  lies on its ideal point, -1.0000 when the model has no constellation for it)\n"
    "A file of 2048 or 2049 bytes is the short form, 2050 bytes the long form; a longer\n"
    "file is taken as its first 2050 bytes. Exit status 1 when a file could not be decoded.\n";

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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--help") == 0 || std::strcmp(argv[k], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  CScope scope(nullptr);
  int status = 0;
  for (int k = 1; k < argc; ++k) {
    unsigned char frame[kLongFrameBytes];
    const int length = ReadFrame(argv[k], frame);
    if (length < 0) {
      std::fprintf(stderr, "savro-evm: %s: %s\n", argv[k], std::strerror(errno));
      status = 1;
      continue;
    }
    if (length < kShortFrameBytes) {
      std::fprintf(stderr, "savro-evm: %s: too short for a frame (%d bytes, at least %d needed)\n",
                   argv[k], length, kShortFrameBytes);
      status = 1;
      continue;
    }
    scope.iSamples.DeleteAll();
    scope.qSamples.DeleteAll();
    scope.DecodeFrame(frame, length);
    std::printf("%s\n", FrameLine(argv[k], scope, false).c_str());
  }
  return status;
}
