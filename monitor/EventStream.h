#pragma once
// One stream of updates to many clients as Server-Sent Events (text/event-stream): each
// event is made once and shared by every client that follows its modem (all of them, or one).
//
// A client never holds the publisher up and never grows without bound: its events wait in a
// queue of its own, bounded in bytes, and the server takes them as the client reads. Clients
// are woken to send what waits for them every flushMs (a thread of the stream's own), so that
// a busy fleet costs a few writes a second per client, not one per event. A client is dropped,
// its connection closed and its queue freed, when its queue passes queueBytes or its oldest
// event has waited dropAfterMs: one that stops reading goes within that time once the
// socket's buffers are full, one that reads too slowly for the fleet goes when it falls that
// far behind. A client that has been sent nothing for keepAliveMs is sent a comment line, so
// that an idle stream stays open through proxies and a client that left is found out.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "monitor/HttpServer.h"

namespace monitor {

// The clients followed at once by default. Each is one of the HTTP server's connections, so
// the streams need no open files beyond its kConnectionLimit, and they leave room under it
// for the scrapes and the pages.
inline constexpr std::size_t kEventClientLimit = 128;
static_assert(kEventClientLimit < HttpServer::kConnectionLimit);

struct EventStreamOptions {
  std::size_t queueBytes = 2u << 20;  // per client
  std::int64_t dropAfterMs = 5000;    // the oldest waiting event's age that drops its client
  int flushMs = 100;
  int keepAliveMs = 15000;
  // Beyond it, a new client is told to come back (503).
  std::size_t clientLimit = kEventClientLimit;
  // Milliseconds of a monotonic clock (plat::MonotonicMs unless a test gives another).
  std::function<std::int64_t()> clock;
};

class EventStream {
 public:
  explicit EventStream(EventStreamOptions options = {});
  // Ends every client's stream (its connection closes when the server next takes from it).
  ~EventStream();
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  // The response for a new client following every modem's events, or only those of `modem`
  // when it is not "": the stream, starting with a retry hint, or 503 past the limit.
  HttpResponse Subscribe(const std::string& modem);

  // One whole event ("event: ...\ndata: ...\n\n") of `modem`, to every client following it.
  void Publish(const std::string& modem, const std::shared_ptr<const std::string>& event);
  // Whether anyone follows `modem` (or any modem, for ""): events nobody reads are not made.
  bool Followed(const std::string& modem) const;

  struct Counts {
    std::size_t clients = 0;
    std::uint64_t dropped = 0;  // clients dropped for falling behind
    std::uint64_t queuedBytes = 0;
  };
  Counts Stats() const;

  class Client;
  struct Shared;

 private:
  void Run();

  EventStreamOptions options;
  std::shared_ptr<Shared> shared;
  std::thread ticker;
};

}
