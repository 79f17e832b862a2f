// The stream of events behind the monitor's HTTP server, read by clients of the test's own
// over loopback, on a monotonic clock the test moves: each client gets the events it follows
// in order, and one that stops reading is dropped with its queue freed, by the queue's bound
// in bytes and by the age of its oldest event, never holding more than that bound.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "HttpTestSupport.h"
#include "monitor/EventStream.h"
#include "monitor/HttpServer.h"

using monitor::EventStream;
using monitor::EventStreamOptions;
using monitor::HttpRequest;
using monitor::HttpServer;

namespace {

// Polls `done` until it holds, for at most timeoutMs.
template <typename Done>
bool WaitFor(Done done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct Fixture {
  explicit Fixture(EventStreamOptions o = {}) {
    o.flushMs = 5;
    o.clock = [this] { return now.load(); };
    stream = std::make_unique<EventStream>(o);
    server.HandlePrefix("/events/", [this](const HttpRequest& request) {
      return stream->Subscribe(monitor::PercentDecoded(request.rest));
    });
    plat::ListenAddress address;
    std::string why;
    EXPECT_TRUE(plat::ParseListenAddress("127.0.0.1:0", &address, &why)) << why;
    EXPECT_TRUE(server.Start(address, nullptr, &why)) << why;
  }
  ~Fixture() { server.Stop(); }

  // A client following `modem` ("" every modem), past the response's headers.
  std::unique_ptr<StreamingGet> Follow(const std::string& modem) {
    auto get = std::make_unique<StreamingGet>("127.0.0.1", server.Port(), "/events/" + modem);
    EXPECT_TRUE(get->ReadUntil("retry: 2000\n\n", 5000)) << get->Received();
    return get;
  }
  void Publish(const std::string& modem, const std::string& text) {
    stream->Publish(modem, std::make_shared<const std::string>(text));
  }
  // Events of `size` bytes until `done` says so, at most `limit` bytes in all.
  template <typename Done>
  bool PublishUntil(std::size_t size, std::size_t limit, Done done) {
    const std::string event = "data: " + std::string(size - 8, 'x') + "\n\n";
    for (std::size_t sent = 0; sent < limit; sent += size) {
      if (done()) return true;
      Publish("north", event);
    }
    return done();
  }

  std::atomic<std::int64_t> now{1000};
  HttpServer server;
  std::unique_ptr<EventStream> stream;
};

TEST(EventStream, EachClientGetsTheEventsItFollowsInOrder) {
  Fixture f;
  auto all = f.Follow("");
  auto north = f.Follow("north");
  EXPECT_NE(all->Received().find("Content-Type: text/event-stream"), std::string::npos);
  EXPECT_NE(all->Received().find("Cache-Control: no-store"), std::string::npos);
  f.Publish("north", "event: modem\ndata: 1\n\n");
  f.Publish("south", "event: modem\ndata: 2\n\n");
  f.Publish("north", "event: modem\ndata: 3\n\n");
  ASSERT_TRUE(all->ReadUntil("data: 3\n\n", 5000)) << all->Received();
  ASSERT_TRUE(north->ReadUntil("data: 3\n\n", 5000)) << north->Received();
  const std::string& a = all->Received();
  EXPECT_LT(a.find("data: 1"), a.find("data: 2"));
  EXPECT_LT(a.find("data: 2"), a.find("data: 3"));
  EXPECT_EQ(north->Received().find("data: 2"), std::string::npos) << "not north's";
  EXPECT_EQ(f.stream->Stats().clients, 2u);
}

TEST(EventStream, AModemIsFollowedOnlyWhileAClientFollowsIt) {
  Fixture f;
  EXPECT_FALSE(f.stream->Followed(""));
  EXPECT_FALSE(f.stream->Followed("north"));
  auto north = f.Follow("north");
  EXPECT_TRUE(f.stream->Followed("north"));
  EXPECT_TRUE(f.stream->Followed(""));
  EXPECT_FALSE(f.stream->Followed("south"));
  north->Close();
  // The server finds the client gone when it next sends to it.
  EXPECT_TRUE(f.PublishUntil(64, 64 << 20, [&] { return !f.stream->Followed("north"); }));
  EXPECT_EQ(f.stream->Stats().clients, 0u);
}

// A client that reads nothing fills the socket's buffers, then its queue: at the bound it is
// dropped, its connection closed and its queue freed, and its queue never held more.
TEST(EventStream, AClientThatStopsReadingIsDroppedAtTheBoundOfItsQueue) {
  EventStreamOptions o;
  o.queueBytes = 256 << 10;
  Fixture f(o);
  auto stopped = f.Follow("north");
  std::size_t most = 0;
  EXPECT_TRUE(f.PublishUntil(8 << 10, 256 << 20, [&] {
    most = std::max<std::size_t>(most, f.stream->Stats().queuedBytes);
    return f.stream->Stats().dropped == 1;
  }));
  EXPECT_LE(most, o.queueBytes);
  EXPECT_EQ(f.stream->Stats().queuedBytes, 0u);
  EXPECT_TRUE(stopped->ReadUntilClosed(10000)) << "the server closed it";
  EXPECT_TRUE(f.PublishUntil(64, 64 << 20, [&] { return f.stream->Stats().clients == 0; }));
}

// One whose oldest event has waited dropAfterMs is dropped too, while one that reads stays.
TEST(EventStream, AClientWhoseOldestEventWaitedTooLongIsDropped) {
  EventStreamOptions o;
  o.queueBytes = 512 << 20;
  o.dropAfterMs = 10000;
  Fixture f(o);
  auto stopped = f.Follow("north");
  // Until the socket's buffers are full and a megabyte waits in the queue.
  ASSERT_TRUE(f.PublishUntil(8 << 10, 256 << 20,
                             [&] { return f.stream->Stats().queuedBytes > (1u << 20); }));
  auto reading = f.Follow("");
  f.Publish("north", "data: last\n\n");
  // The reading client takes everything; then the clock moves past the bound.
  ASSERT_TRUE(reading->ReadUntil("data: last\n\n", 20000));
  f.now += o.dropAfterMs - 1;
  EXPECT_TRUE(f.stream->Followed("north"));
  f.now += 1;
  // Still not reading until it is dropped: a client that read would empty its queue.
  EXPECT_TRUE(WaitFor([&] { return f.stream->Stats().dropped == 1; }, 10000));
  EXPECT_EQ(f.stream->Stats().queuedBytes, 0u);
  EXPECT_TRUE(stopped->ReadUntilClosed(20000));
  f.Publish("south", "data: after\n\n");
  EXPECT_TRUE(reading->ReadUntil("data: after\n\n", 5000)) << "the reader stays";
}

TEST(EventStream, AnIdleStreamIsSentKeepAlives) {
  EventStreamOptions o;
  o.keepAliveMs = 15000;
  Fixture f(o);
  auto idle = f.Follow("");
  const std::size_t from = idle->Received().size();
  f.now += 15000;
  EXPECT_TRUE(idle->ReadUntil(": keep-alive\n\n", 5000, from)) << idle->Received();
}

TEST(EventStream, PastTheLimitANewClientIsToldToComeBack) {
  EventStreamOptions o;
  o.clientLimit = 1;
  Fixture f(o);
  auto first = f.Follow("");
  const CurlResult second = Curl({"-i", "http://" + f.server.Address() + "/events/"});
  EXPECT_EQ(second.out.rfind("HTTP/1.1 503", 0), 0u) << second.out;
  EXPECT_NE(second.out.find("Retry-After: 10"), std::string::npos);
}

TEST(EventStream, EndingTheStreamClosesItsClients) {
  Fixture f;
  auto client = f.Follow("");
  f.stream.reset();
  EXPECT_TRUE(client->ReadUntilClosed(5000));
}

}
