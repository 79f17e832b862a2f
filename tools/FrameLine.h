#pragma once
// The one-line report of a decoded frame that the command-line tools print:
//   FIRST <tab> model <tab> modulation <tab> EVM dB (%.4f; "-" for NONE; "inf")
// and, with statistics, <tab> minimum <tab> maximum <tab> mean.
#include <string>

class CScope;

std::string FrameLine(const char* first, const CScope& scope, bool withStats);
// The EVM field: "-" when the frame names no modulation, "inf" for +infinity, else %.4f.
std::string EvmField(double evmDb, int formatCode);
