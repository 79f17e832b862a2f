#pragma once
// Decoding a frame from a buffer of any length, for callers that hold bytes from outside (a
// file, a fuzzer, a peer) rather than a read that has already been checked.
#include <cstddef>

class CScope;

// Too short for a frame (under 2048 bytes): false, and the scope is left as it was.
// Otherwise empties the sample arrays and decodes the frame as CScope::DecodeFrame does for
// that length (2050 bytes: the long form; any other length: the short form of its first 2048
// bytes), and returns true.
bool DecodeFrameBuffer(CScope& scope, const unsigned char* bytes, std::size_t length);
