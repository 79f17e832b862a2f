#pragma once
// What the simulated modem's sessions share: the frame source, the firmware targets and the
// FLASH progress that "status:" reports, the refusal counter and the log. Every member is
// safe to call from several session threads at once.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "sim/FrameSynth.h"
#include "sim/SimOptions.h"
#include "sim/SnrDrift.h"

class SimModem {
 public:
  explicit SimModem(const SimOptions& options);

  const SimOptions& Options() const { return options; }

  // The next frame: options.frameBytes bytes of ideal points plus noise (of the model that
  // --turn-into names once --turn-after frames were made).
  std::vector<unsigned char> NextFrame();
  // The text of the next "status:" reading, or false when this reading is to be refused.
  bool NextStatus(std::string* text);
  // The text the next reading that is not refused will give, leaving the progress and the
  // refusals as they are (what SIZE reports).
  std::string PeekStatus();
  // A target that a write may go to (one of the 22, or any plain name with --any-target).
  bool IsTarget(const std::string& name) const;
  // Starts the FLASH progress of an image of `bytes` bytes.
  void Uploaded(long long bytes);
  std::string UploadPath(const std::string& target) const;
  void SetUploadDir(const std::string& dir) { uploadDir = dir; }

  // The number of the next session, from 1.
  int NextSessionNumber() { return ++sessions; }
  void Log(const std::string& line);
  // Prints the line even when quiet (after the fleet modem's name).
  void Tell(const std::string& line);

  std::atomic<bool> stopping{false};

 private:
  std::string StatusText(int reading) const;

  const SimOptions options;
  std::string uploadDir;
  std::vector<std::string> statusReplies;
  std::mutex lock;
  FrameSynth synth;
  SnrDrift drift;                // used with options.snrDrift
  long long uploadedBytes = -1;  // -1: nothing uploaded yet
  int readings = 0;
  long long framesMade = 0;
  int refusalsLeft;
  std::atomic<int> sessions{0};
};
