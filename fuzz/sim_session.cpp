// The simulated modem's command handling: one session over a connected socket pair, the input
// being all that the client sends before it ends its side. The first byte sets some of the
// modem's switches. The session must end when the client's input ends, answer every command
// line it takes with whole replies of a code and CR LF, and never stop the process.
#include <cstring>
#include <string>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "fuzz/FuzzSupport.h"
#include "platform/ftp/NetSocket.h"
#include "sim/SimModem.h"
#include "sim/SimSession.h"

using plat::NetSocket;

namespace {

constexpr std::size_t kMaxInput = 64 * 1024;
constexpr int kWaitMs = 5000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Every line of the replies: CR LF ended, and either "ddd text" / "ddd-text" or, inside a
// multi-line reply, text that starts with a blank.
void CheckReplies(const std::string& replies) {
  FUZZ_CHECK(replies.empty() || replies.back() == '\n');
  bool inside = false;
  std::size_t start = 0;
  while (start < replies.size()) {
    const std::size_t lf = replies.find('\n', start);
    FUZZ_CHECK(lf != std::string::npos && lf > start && replies[lf - 1] == '\r');
    const std::string line = replies.substr(start, lf - 1 - start);
    start = lf + 1;
    const bool coded = line.size() >= 4 && IsDigit(line[0]) && IsDigit(line[1]) &&
                       IsDigit(line[2]) && (line[3] == ' ' || line[3] == '-');
    if (inside && !coded) {
      FUZZ_CHECK(!line.empty() && line[0] == ' ');
      continue;
    }
    FUZZ_CHECK(coded && line[0] >= '1' && line[0] <= '5');
    inside = line[3] == '-';
  }
  FUZZ_CHECK(!inside);
}

// The client's reader: one thread for the whole run (a thread for each input would cost more
// than the session), handed the client's socket for each input.
class ReplyReader {
 public:
  ReplyReader() : thread([this] { Loop(); }) { thread.detach(); }

  void Start(NetSocket* client) {
    std::lock_guard<std::mutex> hold(lock);
    socket = client;
    replies.clear();
    done = false;
    wake.notify_all();
  }
  std::string Finish() {
    std::unique_lock<std::mutex> hold(lock);
    wake.wait(hold, [this] { return done; });
    return replies;
  }

 private:
  void Loop() {
    for (;;) {
      std::unique_lock<std::mutex> hold(lock);
      wake.wait(hold, [this] { return socket != nullptr; });
      NetSocket* client = socket;
      hold.unlock();
      std::string got;
      char buffer[4096];
      for (;;) {
        const long n = client->Receive(buffer, sizeof buffer, 2 * kWaitMs);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
      }
      hold.lock();
      replies = got;
      socket = nullptr;
      done = true;
      wake.notify_all();
    }
  }

  std::mutex lock;
  std::condition_variable wake;
  NetSocket* socket = nullptr;
  std::string replies;
  bool done = false;
  std::thread thread;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  SimOptions options;
  options.quiet = true;
  options.uploadDir = fuzz::ScratchDir();
  options.loginAtUser = (data[0] & 1) != 0;
  options.refuseStatus = (data[0] >> 1) & 3;
  options.statusReplies = (data[0] & 8) != 0 ? "1 of 3|3 of 3" : "";
  SimModem modem(options);

  NetSocket server;
  NetSocket client;
  FUZZ_CHECK(NetSocket::Pair(&server, &client));
  FUZZ_CHECK(client.SendAll(data + 1, size - 1, kWaitMs, nullptr));
  client.ShutdownWrite();

  // The client reads the replies while the session runs, so that no reply waits for room.
  static ReplyReader* reader = new ReplyReader;
  reader->Start(&client);
  SimSession session(modem, 1, server);
  session.Run();
  server.Close();
  const std::string replies = reader->Finish();
  CheckReplies(replies);
  return 0;
}
