/*
 * Turns the command line into a SimOptions, or into a message that names the argument at fault.
 * ParseSimOptions walks the arguments once and tries an option as a flag, then as one with a
 * value: first the options compared by name, then the impairments, then a table of numeric ones.
 * Whether a name is known is reported apart from success or failure, which is how an unknown
 * option is told from a bad value. Values are stored as they are read, so a later option overrides
 * an earlier one, and a failed parse leaves the earlier ones in place.
 */
#include "sim/SimOptions.h"

#include <strings.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "link/FrameNames.h"
#include "sim/FrameSynthOptions.h"
#include "tools/ToolCli.h"

// The defaults named here repeat the initializers in SimOptions, so a change there needs one here
// too. The impairment options bring their own help as a string literal, joined in after --seed.
const char kSimUsage[] =
    "Usage: savro-modem-sim [OPTION]...\n"
    "A simulated modem: an FTP server (active mode) for the user rdx7310 with an empty\n"
    "password (or --user and --password). Reading \"savro:\" gives a fresh IQ frame;\n"
    "writing one of the firmware targets stores the image; reading \"status:\" gives the\n"
    "FLASH progress \"%d of %d\".\n"
    "\n"
    "Options:\n"
    "  --listen ADDR:PORT      where to listen (127.0.0.1:2121; port 0 picks a free one;\n"
    "                          [v6]:PORT for IPv6). The first line printed is\n"
    "                          \"listening on ADDR:PORT\".\n"
    "  --model M               model index 0-2 or name (RDX-7310, PTV-Mz, PTV-380); 0\n"
    "  --modulation M          modulation index 0-7 or name (NONE ... \"Big 8PSK\"); 2 (QPSK)\n"
    "  --snr DB                signal-to-noise ratio: the EVM reads about DB; 30\n"
    "  --seed N                noise seed; 1\n" SAVRO_IMPAIRMENT_HELP
    "  --short                 frames of 2048 bytes (no trailer)\n"
    "  --frame-bytes N         frames cut to, or padded with noise to, N bytes\n"
    "  --upload-dir DIR        where firmware images go (default: a temporary folder)\n"
    "  --flash-steps N         \"status:\" readings until an upload is written; 5\n"
    "  --status-replies LIST   after an upload, serve these texts ('|' between them) in\n"
    "                          turn as \"status:\", the last one again and again\n"
    "  --any-target            take a write to any name, not only the 22 targets\n"
    "  --login-at-user         log in at USER, without asking for a password\n"
    "  --user NAME             the user it logs in (rdx7310)\n"
    "  --password TEXT         the password that user needs (none; a test modem's, which\n"
    "                          shows on its command line)\n"
    "  --turn-into M           after --turn-after N frames (of all its sessions; 0), the\n"
    "                          frames name model M (index or name) instead: another device\n"
    "                          at the same address\n"
    "  --turn-after N          the frames before --turn-into takes effect\n"
    "  --arrivals              prints \"session S: RETR savro: at MS\" (after NAME: in a\n"
    "                          fleet), MS the monotonic clock in milliseconds, the moment\n"
    "                          each read of \"savro:\" arrives, even with --quiet\n"
    "  --quiet                 print only the first line\n"
    "  --exit-with-parent      stop (as on SIGTERM) when the process that started it ends\n"
    "  --latency-ms MS         deliver every reply and data connection MS later, as over a\n"
    "                          long link (commands sent together are answered together)\n"
    "A simulated fleet:\n"
    "  --modems N              N modems on N ports the system picks on the --listen host,\n"
    "                          one \"listening on ADDR:PORT\" line each; each has its own\n"
    "                          seed, model, modulation and ratio (about --snr, within 5 dB),\n"
    "                          which drifts slowly and now and then fades\n"
    "  --modems-out FILE       write a modems file for savro-monitor: \"ADDR:PORT sim-K\"\n"
    "                          lines, complete before the first \"listening on\" line\n"
    "Fault switches:\n"
    "  --refuse-status N       answer the first N reads of \"status:\" with an error reply\n"
    "  --drop-after N          after N frames of a session, end it in the middle of a frame\n"
    "  --stall-after N         after N frames of a session, answer nothing more\n"
    "  --stall-greeting        never greet a connection\n"
    "  --bad-reply KIND        answer a frame read with a broken reply: long (an over-long\n"
    "                          line), 421 (then close), malformed, endless (a multi-line\n"
    "                          reply that does not end)\n"
    "  --bad-reply-after N     ... after N good frames of the session; 0\n"
    "  --data-from ADDR        make data connections from this local address\n"
    "  --upload-limit N        take at most N bytes of an upload, then drop its connection\n"
    "  --trickle-ms N          send the data of every read one byte every N milliseconds\n"
    "  --upload-reply CODE     answer a whole upload with CODE (552, 451, 426, ...) instead\n"
    "                          of 226 and keep nothing of it; 0: no final reply at all\n"
    "  --sessions N            serve N connections, then refuse any more with 421\n";

// The end of --help: the options and exit statuses every tool has.
const char kSimUsageEnd[] =
    "\n"
    "  -h, --help              show this text and exit\n"
    "  --version               show the version and exit\n"
    "  --                      end of the options (the simulator takes no other arguments)\n"
    "\n"
    "Exit status:\n"
    "  0   stopped by SIGINT or SIGTERM (or, with --exit-with-parent, by its starter's end)\n"
    "  1   it cannot listen on the address, or cannot make its upload folder\n"
    "  64  wrong usage: an unknown option, a missing or bad value\n";

std::string SimHelpText() { return std::string(kSimUsage) + kSimUsageEnd; }

namespace {

bool ParseInt(const char* text, long long low, long long high, long long* out) {
  return cli::ParseNumber(text, low, high, out);
}

// An index into names, given as its number or its name (case ignored).
bool ParseIndex(const char* text, const char* const* names, int count, int* out) {
  long long index = 0;
  // The number is tried first: with 8 names "2" is index 2, while "8" is out of range and falls
  // through to the comparison with the names.
  if (ParseInt(text, 0, count - 1, &index)) {
    *out = static_cast<int>(index);
    return true;
  }
  for (int k = 0; k < count; ++k) {
    if (strcasecmp(text, names[k]) == 0) {
      *out = k;
      return true;
    }
  }
  return false;
}

// The words are matched exactly, case included, and "421" is a word here, not a number. Without a
// match *out keeps its value.
bool ParseBadReply(const char* text, BadReply* out) {
  static const struct {
    const char* name;
    BadReply kind;
  } kinds[] = {{"long", BadReply::kLong},
               {"421", BadReply::kClose421},
               {"malformed", BadReply::kMalformed},
               {"endless", BadReply::kEndless}};
  for (const auto& kind : kinds) {
    if (std::strcmp(text, kind.name) == 0) {
      *out = kind.kind;
      return true;
    }
  }
  return false;
}

bool ParseListen(const std::string& text, SimOptions* options) {
  // The last colon is the one before the port, since an IPv6 host has colons of its own:
  // "[::1]:2121" splits into "[::1]" and 2121.
  const std::size_t colon = text.rfind(':');
  long long port = 0;
  if (colon == std::string::npos || !ParseInt(text.c_str() + colon + 1, 0, 65535, &port)) {
    return false;
  }
  std::string host = text.substr(0, colon);
  // The brackets belong to the notation and not to the address, so "[::1]" is stored as "::1".
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  // ":2121" and "[]:2121" both end up here. Nothing has been stored yet, so a refused value leaves
  // host and port as they were.
  if (host.empty()) return false;
  options->listenHost = host;
  options->listenPort = static_cast<int>(port);
  return true;
}

// Options that take a number; a bad one is named in *error.
bool ParseNumberOption(const char* name, const char* value, SimOptions* o, bool* known,
                       std::string* error) {
  // One numeric option: its inclusive range and how to store it. The lambdas below capture
  // nothing, so they convert to this plain function pointer.
  struct Entry {
    const char* name;
    long long low, high;
    void (*store)(SimOptions*, long long);
  };
  // Except for --seed and --upload-limit, whose fields are wider, the upper bounds fit an int, so
  // the casts lose nothing. Raising one past INT_MAX would need a wider field as well.
  static const Entry entries[] = {
      {"--seed", 0, 0x7FFFFFFFFFFFFFFFll,
       [](SimOptions* s, long long v) { s->seed = static_cast<unsigned long long>(v); }},
      {"--frame-bytes", 0, 1 << 20, [](SimOptions* s, long long v) { s->frameBytes = int(v); }},
      {"--flash-steps", 1, 1 << 20, [](SimOptions* s, long long v) { s->flashSteps = int(v); }},
      {"--refuse-status", 0, 1 << 30, [](SimOptions* s, long long v) { s->refuseStatus = int(v); }},
      {"--drop-after", 0, 1 << 30, [](SimOptions* s, long long v) { s->dropAfter = int(v); }},
      {"--stall-after", 0, 1 << 30, [](SimOptions* s, long long v) { s->stallAfter = int(v); }},
      {"--bad-reply-after", 0, 1 << 30,
       [](SimOptions* s, long long v) { s->badReplyAfter = int(v); }},
      {"--upload-limit", 0, 1ll << 40, [](SimOptions* s, long long v) { s->uploadLimit = v; }},
      {"--trickle-ms", 0, 1 << 30, [](SimOptions* s, long long v) { s->trickleMs = int(v); }},
      {"--upload-reply", 0, 599, [](SimOptions* s, long long v) { s->uploadReply = int(v); }},
      {"--sessions", 0, 1 << 30, [](SimOptions* s, long long v) { s->maxSessions = int(v); }},
      {"--modems", 1, 100000, [](SimOptions* s, long long v) { s->modems = int(v); }},
      {"--latency-ms", 0, 600000, [](SimOptions* s, long long v) { s->latencyMs = int(v); }},
      {"--turn-after", 0, 1 << 30, [](SimOptions* s, long long v) { s->turnAfter = int(v); }},
  };
  for (const Entry& e : entries) {
    if (std::strcmp(name, e.name) != 0) continue;
    *known = true;
    long long number = 0;
    if (!ParseInt(value, e.low, e.high, &number)) {
      // Parsed again with the widest range to word the message: "--flash-steps 0" is a number and
      // gets "out of range (1 to 1048576)", while "--flash-steps x" gets "not a number".
      const bool isNumber = ParseInt(value, LLONG_MIN, LLONG_MAX, &number);
      *error = isNumber ? "out of range (" + std::to_string(e.low) + " to " +
                              std::to_string(e.high) + "): "
                        : std::string("not a number: ");
      return false;
    }
    e.store(o, number);
    return true;
  }
  *known = false;
  // Not finding the name is no failure: true with *known false lets the caller report an unknown
  // option.
  return true;
}

// *known starts out true, and of the branches below just the numeric table at the end can clear
// it. On failure *error holds the words to put before the value; a branch that leaves it alone
// gets the caller's "bad value: ".
bool ParseValueOption(const char* name, const char* value, SimOptions* o, bool* known,
                      std::string* error) {
  *known = true;
  if (std::strcmp(name, "--listen") == 0) return ParseListen(value, o);
  if (std::strcmp(name, "--model") == 0)
    return ParseIndex(value, ModelNames, kModelCount, &o->model);
  if (std::strcmp(name, "--turn-into") == 0) {
    return ParseIndex(value, ModelNames, kModelCount, &o->turnInto);
  }
  // The value is assigned and then tested in one expression, so an empty name is a bad value.
  // --password differs: an empty one is allowed, and is the default.
  if (std::strcmp(name, "--user") == 0) return !(o->user = value).empty();
  if (std::strcmp(name, "--password") == 0) {
    o->password = value;
    return true;
  }
  if (std::strcmp(name, "--modulation") == 0) {
    return ParseIndex(value, ModulationNames, kModulationCount, &o->modulation);
  }
  if (std::strcmp(name, "--snr") == 0) {
    *error = "not a number: ";
    char* end = nullptr;
    // strtod stops at the first character it can't use. "30dB" leaves end at "d" and "" leaves it
    // at the start, and both are refused.
    o->snrDb = std::strtod(value, &end);
    return end != value && *end == '\0';
  }
  if (std::strcmp(name, "--upload-dir") == 0) return !(o->uploadDir = value).empty();
  if (std::strcmp(name, "--status-replies") == 0) return !(o->statusReplies = value).empty();
  if (std::strcmp(name, "--bad-reply") == 0) return ParseBadReply(value, &o->badReply);
  if (std::strcmp(name, "--data-from") == 0) return !(o->dataFrom = value).empty();
  if (std::strcmp(name, "--modems-out") == 0) return !(o->modemsOut = value).empty();

  // The impairment parser says through its flag whether the name is one of its own. Its verdict
  // counts just in that case; otherwise the name goes on to the numeric table, the last place to
  // look.
  bool impairment = false;
  const bool good = ParseImpairmentOption(name, value, &o->impairments, &impairment);
  if (impairment) return good;

  return ParseNumberOption(name, value, o, known, error);
}

// False means the name isn't a flag, not that something is wrong; ParseSimOptions then tries it as
// an option with a value.
bool ParseFlag(const char* name, SimOptions* o) {
  if (std::strcmp(name, "--short") == 0) {
    // The same field as --frame-bytes, so the later of the two options wins.
    o->frameBytes = 2048;
  } else if (std::strcmp(name, "--any-target") == 0) {
    o->anyTarget = true;
  } else if (std::strcmp(name, "--login-at-user") == 0) {
    o->loginAtUser = true;
  } else if (std::strcmp(name, "--stall-greeting") == 0) {
    o->stallGreeting = true;
  } else if (std::strcmp(name, "--arrivals") == 0) {
    o->arrivals = true;
  } else if (std::strcmp(name, "--quiet") == 0) {
    o->quiet = true;
  } else if (std::strcmp(name, "--exit-with-parent") == 0) {
    o->exitWithParent = true;
  } else {
    return false;
  }
  return true;
}

// The option at argv[k] with its value at argv[k + 1]: *used 1 when it took one, 0 when the
// option takes no value; false with *error for a missing or bad value.
bool TakeValueOption(int argc, char** argv, int k, SimOptions* o, int* used, std::string* error) {
  const std::string shown = cli::EscapeName(argv[k]);
  bool known = false;
  std::string problem = "bad value: ";
  *used = 0;
  if (k + 1 >= argc) {
    // Asked with a scratch copy only to learn whether the option takes a value.
    SimOptions scratch;
    // The result is ignored, since an empty value may well fail to parse; what counts is known.
    ParseValueOption(argv[k], "", &scratch, &known, &problem);
    if (known) *error = shown + ": missing value";
    // For "--seed" as the last argument this is a failure. For an unknown option it is true with
    // *used 0, and the caller words the error.
    return !known;
  }
  // The next argument is taken as the value whatever it looks like: "--user --quiet" sets the user
  // "--quiet".
  if (!ParseValueOption(argv[k], argv[k + 1], o, &known, &problem)) {
    *error = shown + ": " + problem + cli::EscapeName(argv[k + 1]);
    return false;
  }
  *used = known ? 1 : 0;
  return true;
}

}  // namespace

bool ParseSimOptions(int argc, char** argv, SimOptions* options, SimRun* run, std::string* error) {
  *run = SimRun::kServe;
  for (int k = 1; k < argc; ++k) {
    const char* name = argv[k];
    const std::string shown = cli::EscapeName(name);
    switch (cli::Classify(name)) {
      // Help and version end the parse at once, so arguments after them aren't looked at, but an
      // error before them is still reported.
      case cli::Arg::kHelp:
        *run = SimRun::kHelp;
        return true;
      case cli::Arg::kVersion:
        *run = SimRun::kVersion;
        return true;
      case cli::Arg::kEnd:
        // Operands aren't taken, so "--" has to be the last argument.
        if (k + 1 < argc) {
          *error = cli::EscapeName(argv[k + 1]) + ": unexpected argument";
          return false;
        }
        return true;
      case cli::Arg::kOperand:
        *error = shown + ": unexpected argument";
        return false;
      case cli::Arg::kOption:
        // Leaves the switch, not the loop; the option is handled below.
        break;
    }
    if (ParseFlag(name, options)) continue;
    int used = 0;
    if (!TakeValueOption(argc, argv, k, options, &used, error)) return false;
    if (used > 0) {
      // Skips the value: with the option at 3, k becomes 4 here and the loop moves on to 5.
      k += used;
      continue;
    }
    *error = shown + ": unknown option";
    return false;
  }
  return true;
}
