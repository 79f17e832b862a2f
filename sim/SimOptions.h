#pragma once
// The command line of savro-modem-sim, the simulated modem.
#include <string>

#include "sim/FrameSynth.h"

// What a fault switch breaks; see the usage text in SimOptions.cpp.
enum class BadReply { kNone, kLong, kClose421, kMalformed, kEndless };

struct SimOptions {
  std::string listenHost = "127.0.0.1";
  int listenPort = 2121;
  int model = 0;
  int modulation = 2;
  double snrDb = 30.0;
  unsigned long long seed = 1;
  int frameBytes = 2050;
  std::string uploadDir;  // empty: a temporary folder, removed at exit
  int flashSteps = 5;
  bool anyTarget = false;
  bool loginAtUser = false;
  std::string user = "rdx7310";  // the one user it logs in
  std::string password;          // the password that user needs (none by default)
  // With turnInto >= 0: the frames after the first turnAfter name that model instead.
  int turnInto = -1;
  int turnAfter = 0;
  bool arrivals = false;      // prints the monotonic time each read of "savro:" arrives
  std::string statusReplies;  // '|'-separated texts served in turn after an upload
  bool quiet = false;
  bool exitWithParent = false;  // stop when the process that started it ends
  // A simulated fleet: this many modems (0: the one modem above), a modems file to write.
  int modems = 0;
  std::string modemsOut;
  int latencyMs = 0;      // every reply and data connection this much later
  bool snrDrift = false;  // the ratio wanders about snrDb (each modem of a fleet)
  std::string name;       // a fleet modem's name, before each line of its log
  // How long a session's wait for a command lasts before it looks for a stop again. A fleet
  // takes longer slices: a thousand sessions waking twenty times a second cost half a core.
  int waitSliceMs = 50;
  // Fault switches; -1 means off.
  int refuseStatus = 0;
  int dropAfter = -1;
  int stallAfter = -1;
  bool stallGreeting = false;
  BadReply badReply = BadReply::kNone;
  int badReplyAfter = 0;
  std::string dataFrom;
  long long uploadLimit = -1;
  int trickleMs = 0;      // > 0: the data of a read goes out one byte every trickleMs
  int uploadReply = 226;  // the final reply to a whole upload; 0: none at all
  int maxSessions = -1;
  // Faults of the receiver laid over every frame.
  Impairments impairments;
};

extern const char kSimUsage[];
// The whole --help: the options above, then the options every tool has and the exit statuses.
std::string SimHelpText();

// What the command line asks for: to serve, or only the answer to --help or --version.
enum class SimRun { kServe, kHelp, kVersion };

// False for wrong usage, with *error naming the argument ("--snr: bad value: loud"): an
// unknown option, a missing or bad value, or an argument that is not an option ("--" ends
// the options, and the simulator takes no other arguments).
bool ParseSimOptions(int argc, char** argv, SimOptions* options, SimRun* run, std::string* error);
