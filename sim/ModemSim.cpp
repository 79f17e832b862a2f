// savro-modem-sim: the simulated modem. Listens (loopback by default), serves each connection
// on its own thread, and stops cleanly on SIGINT or SIGTERM: the listener closes, every
// session ends within a fraction of a second, and a temporary upload folder is removed.
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ProcessLimits.h"
#include "platform/ftp/NetSocket.h"
#include "sim/SimFleet.h"
#include "sim/SimModem.h"
#include "sim/SimSession.h"
#include "tools/ToolCli.h"

using plat::MonotonicMs;
using plat::NetAddress;
using plat::NetSocket;

namespace {

constexpr char kProgram[] = "savro-modem-sim";

volatile std::sig_atomic_t signalled = 0;

void OnSignal(int) { signalled = 1; }

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

struct Worker {
  std::unique_ptr<NetSocket> socket;
  std::shared_ptr<std::atomic<bool>> done;
  std::thread thread;
};

// Joins the sessions that have ended, so that a long run does not pile them up.
void Reap(std::list<Worker>& workers) {
  for (auto it = workers.begin(); it != workers.end();) {
    if (*it->done) {
      it->thread.join();
      it = workers.erase(it);
    } else {
      ++it;
    }
  }
}

// A modem's listener and the sessions it has taken.
struct Post {
  Post(SimModem* modem, NetSocket* listener) : modem(modem), listener(listener) {}
  SimModem* modem;
  NetSocket* listener;
  std::list<Worker> workers;
  int served = 0;
};

// Takes the connection waiting on the post's listener, if it is still there, onto a session
// thread of its own (or turns it away past the modem's --max-sessions).
void Take(Post& post) {
  auto socket = std::make_unique<NetSocket>();
  if (!post.listener->Accept(socket.get(), nullptr, MonotonicMs())) return;
  const int maxSessions = post.modem->Options().maxSessions;
  if (maxSessions >= 0 && post.served >= maxSessions) {
    const char busy[] = "421 No more sessions\r\n";
    socket->SendAll(busy, sizeof busy - 1, 1000, nullptr);
    return;
  }
  ++post.served;
  Worker worker{std::move(socket), std::make_shared<std::atomic<bool>>(false), {}};
  NetSocket* control = worker.socket.get();
  auto done = worker.done;
  SimModem& modem = *post.modem;
  const int number = modem.NextSessionNumber();
  worker.thread = std::thread([&modem, control, done, number] {
    SimSession(modem, number, *control).Run();
    control->Close();
    *done = true;
  });
  post.workers.push_back(std::move(worker));
}

// Serves the listeners' connections until a stop signal, every listener from this one
// thread (a fleet's modems need no waiting thread each: a session is one thread, and with
// --latency-ms its delay line another); each wait for a connection lasts sliceMs.
void Serve(std::vector<Post>& posts, int sliceMs) {
  std::vector<pollfd> waits;
  waits.reserve(posts.size());
  for (const Post& post : posts) waits.push_back({post.listener->Descriptor(), POLLIN, 0});
  while (!signalled) {
    for (Post& post : posts) Reap(post.workers);
    if (::poll(waits.data(), waits.size(), sliceMs) <= 0) continue;
    for (std::size_t k = 0; k < waits.size(); ++k) {
      if ((waits[k].revents & POLLIN) != 0) Take(posts[k]);
    }
  }
  for (Post& post : posts) post.modem->stopping = true;
  for (Post& post : posts) {
    for (Worker& worker : post.workers) worker.thread.join();
  }
}

bool OpenListener(const SimOptions& options, NetSocket* listener, std::string* shown) {
  NetAddress at;
  if (plat::ResolveHost(options.listenHost.c_str(), options.listenPort, &at, 1) != 1 ||
      !listener->Listen(at, 16) || !listener->LocalAddress(&at)) {
    return false;
  }
  char host[64] = "";
  at.HostText(host, sizeof host);
  *shown = (at.IsV6() ? "[" + std::string(host) + "]" : std::string(host)) + ":" +
           std::to_string(at.Port());
  return true;
}

// The folder for uploads: the one given, or a fresh temporary one (*made set).
bool PrepareUploadDir(const SimOptions& options, std::string* dir, bool* made) {
  *made = false;
  if (!options.uploadDir.empty()) {
    *dir = options.uploadDir;
    std::error_code error;
    std::filesystem::create_directories(*dir, error);
    return std::filesystem::is_directory(*dir, error);
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/savro-modem-sim-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  *dir = pattern;
  *made = true;
  return true;
}

// A fleet of options.modems modems, each on a port of its own, served from one thread;
// the lines "listening on" come when every listener is open (and the modems file written).
int ServeFleet(const SimOptions& options, const std::string& uploadDir) {
  plat::RaiseOpenFileLimit();
  std::vector<std::unique_ptr<SimModem>> modems;
  std::vector<std::unique_ptr<NetSocket>> listeners;
  std::vector<std::string> addresses, names;
  for (int k = 1; k <= options.modems; ++k) {
    SimOptions one = FleetModemOptions(options, k);
    one.uploadDir = uploadDir + "/" + one.name;
    std::error_code ignored;
    std::filesystem::create_directories(one.uploadDir, ignored);
    auto listener = std::make_unique<NetSocket>();
    std::string shown;
    if (!OpenListener(one, listener.get(), &shown)) {
      std::fprintf(stderr, "savro-modem-sim: cannot listen on %s:0 for modem %d\n",
                   options.listenHost.c_str(), k);
      return 1;
    }
    modems.push_back(std::make_unique<SimModem>(one));
    modems.back()->SetUploadDir(one.uploadDir);
    listeners.push_back(std::move(listener));
    addresses.push_back(shown);
    names.push_back(one.name);
  }
  if (!options.modemsOut.empty() &&
      !WriteWholeFile(options.modemsOut, ModemsFileText(addresses, names))) {
    std::fprintf(stderr, "savro-modem-sim: cannot write %s\n", options.modemsOut.c_str());
    return 1;
  }
  for (const std::string& address : addresses) std::printf("listening on %s\n", address.c_str());
  std::fflush(stdout);
  std::vector<Post> posts;
  posts.reserve(modems.size());
  for (std::size_t k = 0; k < modems.size(); ++k) {
    posts.emplace_back(modems[k].get(), listeners[k].get());
  }
  Serve(posts, kFleetSliceMs);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  SimOptions options;
  SimRun run = SimRun::kServe;
  std::string error;
  if (!ParseSimOptions(argc, argv, &options, &run, &error)) {
    return cli::UsageError(kProgram, error);
  }
  if (run == SimRun::kHelp) return cli::AnswerHelp(kProgram, SimHelpText().c_str());
  if (run == SimRun::kVersion) return cli::AnswerVersion(kProgram);
  CatchStopSignals();
  if (options.exitWithParent) {
    // A test that crashes leaves no server behind: its end stops this one as SIGTERM would.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) signalled = 1;
  }
  std::string uploadDir;
  bool madeUploadDir = false;
  if (!PrepareUploadDir(options, &uploadDir, &madeUploadDir)) {
    std::fprintf(stderr, "savro-modem-sim: cannot use an upload folder\n");
    return 1;
  }
  if (options.modems > 0) {
    const int status = ServeFleet(options, uploadDir);
    if (madeUploadDir) {
      std::error_code ignored;
      std::filesystem::remove_all(uploadDir, ignored);
    }
    return status;
  }
  NetSocket listener;
  std::string shown;
  if (!OpenListener(options, &listener, &shown)) {
    std::fprintf(stderr, "savro-modem-sim: cannot listen on %s:%d\n", options.listenHost.c_str(),
                 options.listenPort);
    return 1;
  }
  std::printf("listening on %s\n", shown.c_str());
  std::fflush(stdout);

  SimModem modem(options);
  modem.SetUploadDir(uploadDir);
  modem.Log("uploads go to " + uploadDir);
  std::vector<Post> posts;
  posts.emplace_back(&modem, &listener);
  Serve(posts, 50);
  listener.Close();
  modem.Log("stopped");
  if (madeUploadDir) {
    std::error_code ignored;
    std::filesystem::remove_all(uploadDir, ignored);
  }
  return 0;
}
