#pragma once
// What the collector tells, beside its exporters, to whoever follows the fleet as a whole (the
// web view's store of each modem's last frame): the modems as they are added and removed, and
// each modem's frames, failures and ups and downs, on the collector's thread.
#include <cstddef>
#include <string>

#include "monitor/FailureReason.h"
#include "monitor/FleetLoop.h"
#include "monitor/FrameRecord.h"

namespace monitor {

class FleetObserver {
 public:
  virtual ~FleetObserver() = default;
  virtual void ModemAdded(const FleetModem& modem) = 0;
  virtual void ModemRemoved(const std::string& name) = 0;
  // A frame, its record whole (number, time, figures, diagnosis); `repeated` when its bytes
  // were those of the modem's previous frame. bytes may be null when none are kept.
  virtual void FrameTaken(const FleetModem& modem, const FrameRecord& record, bool repeated,
                          const unsigned char* bytes, std::size_t length) = 0;
  // A failure with its reason and the words the reason line gives it (the server's reply
  // escaped where it is the reason).
  virtual void FailureTaken(const FleetModem& modem, FailureReason reason,
                            const std::string& why) = 0;
  virtual void UpChanged(const FleetModem& modem, bool up) = 0;
};

}
