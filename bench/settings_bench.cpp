// One read and one write of a window size through CRegistry, on settings files of 1 000,
// 32 000 and 480 000 lines (the largest about 15 MB): the cost of start-up's read and exit's
// write when the file is large or hostile. The second argument puts a hex value continued over
// two lines at every eighth line (1) or none (0).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/CRegistry.h"

namespace {

// A folder of the benchmark's own that holds one settings file of the given number of lines:
// the system's key with many values (texts and numbers, and hex data if asked), the window
// size last.
class SettingsFile {
 public:
  SettingsFile(long lines, bool hex) {
    std::string pattern = (std::filesystem::temp_directory_path() / "savro-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) folder = pattern;
    const std::string path = folder + "/Savro.reg";
    std::ofstream out(path, std::ios::binary);
    out << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvik\\Savro]\n";
    char line[128];
    for (long k = 3; k < lines - 1; ++k) {
      if (hex && k % 8 == 0 && k + 2 < lines - 1) {
        std::snprintf(line, sizeof line, "\"Blob%07ld\"=hex:01,02,03,04,\\\n  05,06,07,08\n", k);
        ++k;
      } else if (k % 3 == 0) {
        std::snprintf(line, sizeof line, "\"Path%07ld\"=\"C:\\\\images\\\\app.bin\"\n", k);
      } else {
        std::snprintf(line, sizeof line, "\"Value%07ld\"=dword:%08lx\n", k, k);
      }
      out << line;
    }
    out << "\"DefaultWindowWidth\"=dword:00000320\n";
    setenv("SAVRO_REGISTRY", path.c_str(), 1);
  }
  ~SettingsFile() {
    unsetenv("SAVRO_REGISTRY");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;

 private:
  std::string folder;
};

void ReadWindowWidth(benchmark::State& state) {
  SettingsFile file(state.range(0), state.range(1) != 0);
  for (auto _ : state) {
    CRegistry reg(0, kSettingsKey);
    benchmark::DoNotOptimize(reg.GetDword(kWindowWidthValue));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void WriteWindowWidth(benchmark::State& state) {
  SettingsFile file(state.range(0), state.range(1) != 0);
  std::uint32_t width = 800;
  for (auto _ : state) {
    CRegistry reg(0, kSettingsKey);
    ++width;
    reg.SetDword(kWindowWidthValue, &width);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void FileSizes(benchmark::internal::Benchmark* b) {
  for (long lines : {1000L, 32000L, 480000L})
    for (long hex : {0L, 1L}) b->Args({lines, hex});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(ReadWindowWidth)->Apply(FileSizes);
BENCHMARK(WriteWindowWidth)->Apply(FileSizes);

}  // namespace

BENCHMARK_MAIN();
