#pragma once
// The gray title line over the plot: the model, the modulation and the EVM of the latest
// frame, composed from the frame's format code (model index x 256 + modulation index).
#include <cstddef>
#include <cstdint>

struct EvmFigures {
  double evmDb;
  double minDb;
  double maxDb;
  double avgDb;
};

// Writes the title line into buffer (zero-terminated, cut at size - 1 characters):
//   "RDX-7310 (NONE)"                                  modulation index 0
//   "RDX-7310 (QPSK EVM= 23.5 dB)"                     statistics off
//   "RDX-7310 (QPSK EVM= 23.5 dB  [ 22.1, 24.8, 23.3 ])" statistics on: min, max, mean
// Returns the length written.
int ComposeTitleLine(char* buffer, std::size_t size, std::int32_t formatCode, int statsEnabled,
                     const EvmFigures& figures);
