#pragma once
// A simulated fleet in one process (--modems N): the options of each modem, drawn from the
// fleet's seed, and the modems file that tells savro-monitor where they listen.
#include <string>
#include <vector>

#include "sim/SimOptions.h"

// How long a fleet modem's waits for a connection or a command last between looks for a stop.
inline constexpr int kFleetSliceMs = 250;

// Modem `index` (from 1) of the fleet: its own seed, a model and a modulation that model has a
// constellation for, a ratio within 5 dB of the fleet's, drifting; a name "sim-INDEX"; port 0.
SimOptions FleetModemOptions(const SimOptions& fleet, int index);

// "ADDRESS NAME" lines, one per modem.
std::string ModemsFileText(const std::vector<std::string>& addresses,
                           const std::vector<std::string>& names);

// Writes text to path whole or not at all (a temporary file beside it, then a rename).
bool WriteWholeFile(const std::string& path, const std::string& text);
