#pragma once
// The IQ frame read from the modem's virtual file "savro:":
//   bytes 2k, 2k+1 (k = 0..1023)  I and Q of sample pair k, unsigned 8-bit
//   byte 2048                     model index      (long form only)
//   byte 2049                     modulation index (long form only)
// 2048 or 2049 bytes are the short form (model 0, QPSK); 2050 bytes the long form.
inline constexpr int kFramePairs = 1024;
inline constexpr int kShortFrameBytes = 2048;
inline constexpr int kLongFrameBytes = 2050;
inline constexpr int kModelCount = 3;
inline constexpr int kModulationCount = 8;

extern const char* const ModelNames[kModelCount];
extern const char* const ModulationNames[kModulationCount];
