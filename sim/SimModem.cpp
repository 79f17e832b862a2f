/*
 * Holds what the sessions of one modem have in common and hands it out under one lock: frames, the
 * progress of the last upload and the count of refusals still to give. An accepted upload resets
 * the progress, and readings of "status:" then move it on until the image counts as written. The
 * lock isn't recursive and Tell takes it too, so code that holds it must not log.
 */
#include "sim/SimModem.h"

#include <cstdio>

namespace {

// The modem's firmware targets.
const char* const kTargets[] = {
    "bulk:",    "app:",    "dmdfilt:", "modfilt:", "rxintf:",  "txintf:",   "turbo:", "demod1:",
    "decode1:", "demod2:", "decode2:", "mod:",     "mandc:",   "fec2:",     "boot:",  "demod3:",
    "fast:",    "ebulk:",  "k8270:",   "demod4:",  "decode3:", "bpskburst:"};

// Empty texts are kept: "a||b" gives "a", "" and "b". An empty list would give one empty text,
// hence the constructor's own test for it.
std::vector<std::string> SplitReplies(const std::string& list) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t bar = list.find('|', from);
    out.push_back(list.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
    if (bar == std::string::npos) break;
    from = bar + 1;
  }
  return out;
}

}  // namespace

SimModem::SimModem(const SimOptions& options)
    : options(options),
      uploadDir(options.uploadDir),
      statusReplies(options.statusReplies.empty() ? std::vector<std::string>{}
                                                  : SplitReplies(options.statusReplies)),
      synth(options.seed),
      drift(options.seed, options.snrDb),
      refusalsLeft(options.refuseStatus) {}

std::vector<unsigned char> SimModem::NextFrame() {
  std::vector<unsigned char> frame;
  std::lock_guard<std::mutex> hold(lock);
  const double snrDb = options.snrDrift ? drift.Next() : options.snrDb;
  // With turnAfter 2, framesMade is 0 and 1 for the first two frames, and the third is the first
  // of the other model.
  const bool turned = options.turnInto >= 0 && framesMade >= options.turnAfter;
  const int model = turned ? options.turnInto : options.model;
  ++framesMade;
  // For 5000 bytes, three blocks of 2050 are joined and then cut. The body runs at least once, so
  // a frame of 0 bytes still calls the synthesizer.
  do {
    unsigned char one[2050];
    synth.Make(model, options.modulation, snrDb, one, options.impairments);
    frame.insert(frame.end(), one, one + sizeof one);
  } while (frame.size() < static_cast<std::size_t>(options.frameBytes));
  frame.resize(static_cast<std::size_t>(options.frameBytes));
  return frame;
}

bool SimModem::NextStatus(std::string* text) {
  std::lock_guard<std::mutex> hold(lock);
  if (refusalsLeft > 0) {
    --refusalsLeft;
    return false;
  }
  if (uploadedBytes >= 0) ++readings;
  *text = StatusText(readings);
  return true;
}

std::string SimModem::PeekStatus() {
  std::lock_guard<std::mutex> hold(lock);
  // NextStatus counts before it formats, so the coming reading is one ahead of the stored count.
  return StatusText(uploadedBytes >= 0 ? readings + 1 : readings);
}

// Reading number `reading` (from 1) since the last upload: the share of the image written
// grows evenly and is whole at reading flashSteps.
std::string SimModem::StatusText(int reading) const {
  if (uploadedBytes < 0) return "0 of 0";
  if (!statusReplies.empty()) {
    const std::size_t index = static_cast<std::size_t>(reading - 1);
    return statusReplies[index < statusReplies.size() ? index : statusReplies.size() - 1];
  }
  const int steps = options.flashSteps;
  // Multiplied before dividing, so 1000 bytes in 5 steps show 400 at reading 2; from reading 5 on
  // it stays 1000.
  const long long done = uploadedBytes * (reading < steps ? reading : steps) / steps;
  char text[64];
  std::snprintf(text, sizeof text, "%lld of %lld", done, uploadedBytes);
  return text;
}

bool SimModem::IsTarget(const std::string& name) const {
  if (options.anyTarget) {
    // UploadPath joins the name to the folder as it stands, so it has to be a single path
    // component.
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
  }
  for (const char* target : kTargets) {
    if (name == target) return true;
  }
  return false;
}

void SimModem::Uploaded(long long bytes) {
  std::lock_guard<std::mutex> hold(lock);
  uploadedBytes = bytes;
  readings = 0;
}

std::string SimModem::UploadPath(const std::string& target) const {
  return uploadDir + "/" + target;
}

void SimModem::Log(const std::string& line) {
  if (options.quiet) return;
  Tell(line);
}

void SimModem::Tell(const std::string& line) {
  // One write of the whole line: the modems of a fleet print from threads of their own, and
  // standard output keeps each single call whole.
  const std::string whole = (options.name.empty() ? "" : options.name + ": ") + line + "\n";
  std::lock_guard<std::mutex> hold(lock);
  std::fputs(whole.c_str(), stdout);
  std::fflush(stdout);
}
