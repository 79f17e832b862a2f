/*
 * Writes a frame's interleaved bytes as CSV text, each row finished with the ideal point and error
 * where the format code has a reference.
 */
#include "analysis/FrameExport.h"

#include <charconv>
#include <cmath>

#include "analysis/FrameAnalysis.h"

namespace {

// The samples a frame holds before its trailer.
constexpr int kPairs = 1024;

// "%.4f" in the C locale whatever the user's.
void AppendFixed4(std::string& line, double value) {
  char text[48];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
  // to_chars adds no terminating zero, so the end comes from result.ptr.
  line.append(text, result.ptr);
}

}  // namespace

std::string SamplesCsv(const unsigned char* bytes, int length, int formatCode) {
  const EvmReference* reference = FrameReference(formatCode);
  std::string csv = "index,i,q,ideal_i,ideal_q,error\n";
  csv.reserve(kPairs * 40);
  // A sample needs both its bytes: a length of 7 gives three rows and drops the last byte.
  for (int k = 0; k < kPairs && 2 * k + 1 < length; ++k) {
    const int i = bytes[2 * k];
    const int q = bytes[2 * k + 1];
    csv += std::to_string(k) + "," + std::to_string(i) + "," + std::to_string(q) + ",";
    if (reference) {
      const IdealPoint ideal = IdealPointOfSample(*reference, i, q);
      AppendFixed4(csv, ideal.i);
      csv += ",";
      AppendFixed4(csv, ideal.q);
      csv += ",";
      AppendFixed4(csv, std::hypot(i - ideal.i, q - ideal.q));
    } else {
      // With the comma after q these leave three empty fields.
      csv += ",,";
    }
    csv += "\n";
  }
  return csv;
}
