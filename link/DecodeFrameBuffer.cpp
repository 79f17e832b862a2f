#include "link/DecodeFrameBuffer.h"

#include <climits>

#include "display/CScope.h"
#include "link/FrameNames.h"

bool DecodeFrameBuffer(CScope& scope, const unsigned char* bytes, std::size_t length) {
  if (bytes == nullptr || length < static_cast<std::size_t>(kShortFrameBytes)) return false;
  scope.iSamples.DeleteAll();
  scope.qSamples.DeleteAll();
  // Any length past the long form is read as the short form, like every length but 2050.
  const int counted =
      length > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
  scope.DecodeFrame(bytes, counted);
  return true;
}
