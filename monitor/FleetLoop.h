#pragma once
// Many modems watched from one thread: each modem has one FTP session (the platform layer's
// state machine, the same one the window's blocking calls run to completion), kept open
// between frames, and one epoll loop advances them all as their sockets become ready or
// their deadlines pass. Each modem fetches "savro:" once per interval, with the whole-fetch
// deadline; a modem that fails is given up, reported with its reason, and connected again
// after the Backoff delay, without any other modem waiting for it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "monitor/FailureReason.h"
#include "platform/Clock.h"
#include "platform/Internet.h"

namespace monitor {

// One modem of the fleet: the name it is reported by and the address it is reached at
// ("host", "host:port", "[v6]:port").
struct FleetModem {
  std::string name;
  std::string address;
};

struct FleetOptions {
  // From the start of one fetch to the start of the next; a fetch that takes longer is
  // followed by the next at once.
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

// What the loop reports, always on the loop's own thread, by the modem's index.
class FleetListener {
 public:
  virtual ~FleetListener() = default;
  // A whole fetch: the file's bytes (at most one frame's 2050; valid during the call) and
  // the time from the fetch's first command to its final reply.
  virtual void Frame(std::size_t modem, const unsigned char* bytes, std::size_t length,
                     std::int64_t durationMs) = 0;
  // A connect or a fetch failed: the reason it is counted by, the layer's last-error value
  // and the server's last reply line (empty when there was none). The modem is then down
  // until its next attempt, except after a bad frame (kBadFrame: the file was not 2048 to
  // 2050 bytes), whose conversation is still in step and goes on at the next interval.
  virtual void Failed(std::size_t modem, FailureReason reason, DWORD error,
                      const char* serverText) = 0;
  // The modem is up (logged in) or down (given up until its next attempt).
  virtual void Up(std::size_t modem, bool up) = 0;
};

class FleetLoop {
 public:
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

  std::size_t ModemCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

// The reason a failure is counted by, from the layer's last-error value and whether it ended
// a connect (with its login) rather than a fetch.
FailureReason ReasonOfError(DWORD error, bool connecting);

}  // namespace monitor
