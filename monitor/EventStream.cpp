/*
 * Fans events out to HTTP clients through one bounded queue per client. Publish puts a shared
 * event into the queues of its followers, the ticker thread in Run wakes the clients that are due,
 * and the server then drains a queue through Take and reports the end through Ended. The client
 * list sits in Shared, which clients refer to weakly because they may outlive the stream. Where
 * both locks are held, Shared's is taken first and the client's second; taking them the other way
 * round could deadlock with Publish.
 */
#include "monitor/EventStream.h"

#include <algorithm>
#include <chrono>
#include <deque>

#include "platform/ftp/NetSocket.h"

namespace monitor {

namespace {

// The first bytes of every stream: how long a browser waits before it connects again.
constexpr char kGreeting[] = "retry: 2000\n\n";
constexpr char kKeepAlive[] = ": keep-alive\n\n";

}  // namespace

// The dropped count is atomic because a client raises it under its own lock, at times without the
// lock here; the list and stopping are guarded by that lock.
struct EventStream::Shared {
  std::mutex lock;
  std::vector<std::shared_ptr<Client>> clients;
  std::atomic<std::uint64_t> dropped{0};
  std::condition_variable wake;
  bool stopping = false;
};

// The publisher, the ticker and the server may all call in, so the queue, its byte count and the
// two end flags change under the client's own lock. Once dropped or ended, a client takes no more
// events.
class EventStream::Client : public HttpStream {
 public:
  Client(std::string modem, EventStreamOptions options, std::weak_ptr<Shared> shared,
         std::int64_t nowMs)
      : modem(std::move(modem)),
        options(std::move(options)),
        shared(std::move(shared)),
        lastSentMs(nowMs) {
    // The greeting makes the queue non-empty from the start, so the first tick finds the client
    // due.
    queue.push_back({std::make_shared<const std::string>(kGreeting), nowMs});
    bytes = sizeof kGreeting - 1;
  }

  bool Follows(const std::string& name) const { return modem.empty() || modem == name; }

  // Queues an event; past the bound the client is dropped instead.
  void Add(const std::shared_ptr<const std::string>& event, std::int64_t nowMs) {
    const std::lock_guard<std::mutex> hold(lock);
    if (dropped || ended) return;
    // The bound is checked before the event goes in: with 2,097,000 of 2,097,152 bytes waiting, an
    // event of 200 drops the client. An event larger than the whole bound does so even on an empty
    // queue.
    if (bytes + event->size() > options.queueBytes) {
      Drop();
      return;
    }
    queue.push_back({event, nowMs});
    bytes += event->size();
  }

  // Whether the server should be asked to take from it now: it has events waiting, it was
  // dropped (its connection is to be closed), or it is sent a keep-alive.
  bool Due(std::int64_t nowMs) {
    const std::lock_guard<std::mutex> hold(lock);
    if (ended) return false;
    if (dropped) return true;
    if (!queue.empty()) {
      // True is returned after a drop too, so that the server is woken, takes, and gets the -1
      // that ends the connection. An event partly taken keeps its age.
      if (nowMs - queue.front().since >= options.dropAfterMs) Drop();
      return true;
    }
    if (nowMs - lastSentMs < options.keepAliveMs) return false;
    // Once queued, it makes the queue non-empty, so later ticks wake the client for this one
    // instead of adding another.
    queue.push_back({std::make_shared<const std::string>(kKeepAlive), nowMs});
    bytes += sizeof kKeepAlive - 1;
    return true;
  }

  // Ends the stream at the server's next take.
  void End() {
    // The stream's own shutdown uses this, so it leaves the dropped count alone, unlike Drop.
    const std::lock_guard<std::mutex> hold(lock);
    dropped = true;
    queue.clear();
    bytes = 0;
  }

  std::size_t Queued() {
    const std::lock_guard<std::mutex> hold(lock);
    return bytes;
  }

  long Take(char* buffer, std::size_t size) override {
    const std::lock_guard<std::mutex> hold(lock);
    if (dropped) return -1;
    std::size_t taken = 0;
    // With events of 6 and 8 bytes and room for 10, this copies 6 and then 4; offset stays at 4
    // and bytes falls from 14 to 4, so the next take resumes inside the second event.
    while (taken < size && !queue.empty()) {
      const std::string& text = *queue.front().text;
      const std::size_t n = std::min(size - taken, text.size() - offset);
      text.copy(buffer + taken, n, offset);
      taken += n;
      offset += n;
      bytes -= n;
      if (offset == text.size()) {
        queue.pop_front();
        offset = 0;
      }
    }
    // A take that found nothing does not count as sending and so does not put off the keep-alive.
    if (taken > 0) lastSentMs = options.clock();
    return static_cast<long>(taken);
  }

  void Ended() override {
    {
      // This lock is released before the list's lock is taken below, since Publish holds the
      // list's lock while it waits for a client's.
      const std::lock_guard<std::mutex> hold(lock);
      ended = true;
      queue.clear();
      bytes = 0;
    }
    const std::shared_ptr<Shared> owner = shared.lock();
    if (!owner) return;
    const std::lock_guard<std::mutex> hold(owner->lock);
    auto& list = owner->clients;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [this](const std::shared_ptr<Client>& c) { return c.get() == this; }),
               list.end());
  }

 private:
  struct Waiting {
    std::shared_ptr<const std::string> text;
    std::int64_t since;  // when it was queued
  };

  // With `lock` held.
  void Drop() {
    dropped = true;
    queue.clear();
    offset = 0;
    bytes = 0;
    if (const std::shared_ptr<Shared> owner = shared.lock()) ++owner->dropped;
  }

  const std::string modem;
  const EventStreamOptions options;  // a copy: a client may outlive its stream in the server
  std::weak_ptr<Shared> shared;
  std::mutex lock;
  std::deque<Waiting> queue;
  std::size_t offset = 0;  // into the first event, of what has been taken
  std::size_t bytes = 0;   // waiting, in all
  std::int64_t lastSentMs;
  bool dropped = false;
  bool ended = false;
};

EventStream::EventStream(EventStreamOptions o)
    : options(std::move(o)), shared(std::make_shared<Shared>()) {
  // The clock must be set before the thread starts, as Run calls it.
  if (!options.clock) options.clock = plat::MonotonicMs;
  ticker = std::thread([this] { Run(); });
}

EventStream::~EventStream() {
  {
    const std::lock_guard<std::mutex> hold(shared->lock);
    // Set under the lock, so the ticker cannot check it, miss the notification and then sleep a
    // full flushMs.
    shared->stopping = true;
  }
  shared->wake.notify_all();
  ticker.join();
  std::vector<std::shared_ptr<Client>> clients;
  {
    const std::lock_guard<std::mutex> hold(shared->lock);
    // The clients are moved out so that End and Wake run without the list's lock, which Ended may
    // want on the server's thread.
    clients.swap(shared->clients);
  }
  for (const auto& client : clients) {
    client->End();
    client->Wake();
  }
}

HttpResponse EventStream::Subscribe(const std::string& modem) {
  HttpResponse response;
  auto client = std::make_shared<Client>(modem, options, shared, options.clock());
  {
    // Counting and adding happen under one lock, so two requests at once cannot both take the last
    // place.
    const std::lock_guard<std::mutex> hold(shared->lock);
    if (shared->clients.size() >= options.clientLimit) {
      response.status = 503;
      response.body = "Too many clients follow the events; try again later\n";
      response.headers = {{"Retry-After", "10"}};
      return response;
    }
    shared->clients.push_back(client);
  }
  response.contentType = "text/event-stream; charset=utf-8";
  response.headers = {{"Cache-Control", "no-store"}, {"X-Accel-Buffering", "no"}};
  response.stream = client;
  return response;
}

void EventStream::Publish(const std::string& modem,
                          const std::shared_ptr<const std::string>& event) {
  const std::int64_t now = options.clock();
  // Held over the whole loop, so concurrent publishers reach all followers in the same order.
  const std::lock_guard<std::mutex> hold(shared->lock);
  for (const auto& client : shared->clients) {
    if (client->Follows(modem)) client->Add(event, now);
  }
}

bool EventStream::Followed(const std::string& modem) const {
  const std::lock_guard<std::mutex> hold(shared->lock);
  return std::any_of(
      shared->clients.begin(), shared->clients.end(),
      [&](const std::shared_ptr<Client>& c) { return modem.empty() || c->Follows(modem); });
}

EventStream::Counts EventStream::Stats() const {
  Counts counts;
  std::vector<std::shared_ptr<Client>> clients;
  {
    const std::lock_guard<std::mutex> hold(shared->lock);
    clients = shared->clients;
  }
  counts.clients = clients.size();
  counts.dropped = shared->dropped;
  for (const auto& client : clients) counts.queuedBytes += client->Queued();
  return counts;
}

void EventStream::Run() {
  std::unique_lock<std::mutex> hold(shared->lock);
  while (!shared->stopping) {
    (void)shared->wake.wait_for(hold, std::chrono::milliseconds(options.flushMs),
                                [this] { return shared->stopping; });
    if (shared->stopping) break;
    // The copied pointers keep the clients alive while the lock is released, even if one leaves
    // the list meanwhile.
    const std::vector<std::shared_ptr<Client>> clients = shared->clients;
    hold.unlock();
    // Outside the lock: a wake calls into the server, whose thread may be ending a client
    // (which takes the lock to leave the list).
    const std::int64_t now = options.clock();
    for (const auto& client : clients) {
      if (client->Due(now)) client->Wake();
    }
    hold.lock();
  }
}

}
