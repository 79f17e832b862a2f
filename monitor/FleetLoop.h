#pragma once
// Many modems watched from one thread: each modem has one FTP session (the platform layer's
// state machine, the same one the window's blocking calls run to completion), kept open
// between frames, and one epoll loop advances them all as their sockets become ready or
// their deadlines pass. Each modem fetches "savro:" once per interval, at a phase of its own
// within it (monitor/FetchPhase.h), with the whole-fetch deadline; a modem that fails is
// given up, reported with its reason, and connected again after the Backoff delay, without
// any other modem waiting for it. Modems are known by their slot; a running loop takes
// modems added and removed (Apply) without touching the sessions of the others.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "monitor/FailureReason.h"
#include "platform/Clock.h"
#include "platform/Internet.h"

namespace monitor {

class Credentials;
struct FleetChange;

// One modem of the fleet: the name it is reported by, the address it is reached at ("host",
// "host:port", "[v6]:port") and the user it logs in as (empty: the settings' login).
struct FleetModem {
  std::string name;
  std::string address;
  std::string user{};

  bool operator==(const FleetModem&) const = default;
};

struct FleetOptions {
  // From the planned start of one fetch to the planned start of the next; a fetch that takes
  // longer is followed by the next at once.
  std::int64_t intervalMs = 1000;
  // Every wait and whole operation of each session (connect with its login, each fetch).
  plat::FtpTimeouts timeouts = plat::GetFtpTimeouts();
  // The file each fetch reads.
  std::string file = "savro:";
  // Seed of the reconnect jitter.
  std::uint64_t seed = 1;
  // Sends PORT and RETR together, before the 200, saving one round trip where the modem
  // takes that (the simulated modem and pyftpdlib do); never the window's way.
  bool pipelineRetr = false;
  // The loop's time (intervals, deadlines, backoff): the system's monotonic clock unless a
  // test gives a scripted one, which must outlive the loop.
  const plat::Clock* clock = nullptr;
};

// What the loop reports, always on the loop's own thread, by the modem's slot.
class FleetListener {
 public:
  virtual ~FleetListener() = default;
  // A whole fetch: the file's bytes (at most one frame's 2050; valid during the call) and
  // the time from the fetch's first command to its final reply.
  virtual void Frame(std::size_t modem, const unsigned char* bytes, std::size_t length,
                     std::int64_t durationMs) = 0;
  // A connect or a fetch failed: the reason it is counted by, the layer's last-error value
  // and the server's last reply line (empty when there was none). The modem is then down
  // until its next attempt, except after a file that is not a frame (kNotAFrame: not 2048
  // to 2050 bytes), whose conversation is still in step and goes on at the next interval.
  virtual void Failed(std::size_t modem, FailureReason reason, DWORD error,
                      const char* serverText) = 0;
  // The modem is up (logged in) or down (given up until its next attempt).
  virtual void Up(std::size_t modem, bool up) = 0;
};

class FleetLoop {
 public:
  // The modems take the slots 0 .. size - 1, in their order.
  FleetLoop(std::vector<FleetModem> modems, const FleetOptions& options, FleetListener& listener);
  ~FleetLoop();
  FleetLoop(const FleetLoop&) = delete;
  FleetLoop& operator=(const FleetLoop&) = delete;

  // Runs until Stop(): false when the loop could not be set up (no epoll).
  bool Run();
  // One round: waits at most maxWaitMs for a socket or the nearest deadline, and advances
  // every session that is due. For tests and for callers with a loop of their own.
  bool RunOnce(int maxWaitMs);
  // Ends Run() soon; safe from another thread and from a signal handler.
  void Stop();
  // Cuts the loop's present wait short, so that its caller gets control back at once; safe
  // from another thread and from a signal handler.
  void Wake();

  // Stops the removed modems (their sessions closed, nothing reported) and starts the added
  // ones in their slots, then spreads the phases of the fleet as it now is: a modem that
  // stays keeps its session, and its next fetch moves by less than half an interval. Between
  // rounds, on the loop's thread.
  void Apply(const FleetChange& change);
  // The passwords of the modems, read at each connect (null: none). Between rounds.
  void SetCredentials(std::shared_ptr<const Credentials> credentials);

  // The modems watched.
  std::size_t ModemCount() const;
  // The modem in each slot; null for a free slot.
  std::vector<const FleetModem*> Modems() const;
  // The phase of the modem's fetches within the interval (monitor/FetchPhase.h).
  std::int64_t PhaseMs(std::size_t modem) const;
  // The failures of a modem since its last frame, which set the delay before its next
  // attempt (Backoff): a modem that logs in and then fails is not counted as one that works.
  int FailuresInARow(std::size_t modem) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

// The open files a fleet of `modems` needs at most: a control connection, a data listener
// and a data connection each, the connections the HTTP server may hold at once (`http`: its
// connection limit when it serves, else 0; the web view's event streams are among those
// connections, not beside them), and a reserve for the rest of the process (standard streams,
// the loop's own, the server's listener, the history database).
inline constexpr std::size_t kDescriptorsPerModem = 3;
inline constexpr std::size_t kDescriptorReserve = 64;
inline constexpr std::size_t FleetDescriptorsNeeded(std::size_t modems, std::size_t http = 0) {
  return modems * kDescriptorsPerModem + http + kDescriptorReserve;
}

}  // namespace monitor
