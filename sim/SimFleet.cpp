/*
 * Derives the settings of one fleet modem from the fleet's seed and the modem's index, so the same
 * pair gives the same modem again. The addresses and names of the modems become the text of the
 * modems file. That text reaches the disk through a temporary file and a rename.
 */
#include "sim/SimFleet.h"

#include <cstdio>

namespace {

// The modulations each model has a constellation for are 1 to this.
int ModulationsOf(int model) { return model == 1 ? 5 : model == 2 ? 6 : 7; }

std::uint64_t Mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

SimOptions FleetModemOptions(const SimOptions& fleet, int index) {
  SimOptions o = fleet;
  const std::uint64_t draw = Mix(fleet.seed * 0x9E3779B97F4A7C15ull + static_cast<unsigned>(index));
  // The shift clears the top bit, which keeps the seed in the range --seed accepts; the or makes
  // it odd, so it can't be 0.
  o.seed = (draw >> 1) | 1;
  o.model = static_cast<int>(Mix(draw + 1) % 3);
  o.modulation =
      1 + static_cast<int>(Mix(draw + 2) % static_cast<unsigned>(ModulationsOf(o.model)));
  // A remainder of 750 gives 7.5 - 5 = 2.5 dB above the fleet's ratio.
  const double shift = static_cast<double>(Mix(draw + 3) % 1001) / 100.0 - 5.0;  // -5 .. +5 dB
  o.snrDb = fleet.snrDb + shift;
  o.snrDrift = true;
  o.listenPort = 0;
  o.name = "sim-" + std::to_string(index);
  o.modems = 0;
  o.waitSliceMs = kFleetSliceMs;
  return o;
}

std::string ModemsFileText(const std::vector<std::string>& addresses,
                           const std::vector<std::string>& names) {
  std::string text = "# savro-modem-sim --modems " + std::to_string(addresses.size()) + "\n";
  for (std::size_t k = 0; k < addresses.size() && k < names.size(); ++k) {
    text += addresses[k] + " " + names[k] + "\n";
  }
  return text;
}

bool WriteWholeFile(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // The file is closed first, whatever the write gave; the rename comes last, so a short write
  // leaves the old file alone.
  if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}
