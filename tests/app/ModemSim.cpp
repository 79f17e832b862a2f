#include "ModemSim.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace {

constexpr int kStartTimeoutMs = 10000;
// How long the modem may take to end its sessions and remove its upload folder after SIGTERM.
constexpr int kStopTimeoutMs = 5000;

// The first line the modem prints, read within the time-out.
std::string ReadFirstLine(int fd) {
  std::string line;
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, kStartTimeoutMs) <= 0) return {};
    char c = 0;
    if (read(fd, &c, 1) != 1) return {};
    if (c == '\n') return line;
    line.push_back(c);
  }
}

}  // namespace

ModemSim::ModemSim(const std::vector<std::string>& options) {
  std::vector<std::string> args = {SAVRO_MODEM_SIM, "--listen", "127.0.0.1:0", "--quiet",
                                   "--exit-with-parent"};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  const std::string line = pid > 0 ? ReadFirstLine(out[0]) : std::string();
  close(out[0]);
  const std::string prefix = "listening on ";
  if (line.rfind(prefix, 0) == 0) address = line.substr(prefix.size());
}

ModemSim::~ModemSim() { Kill(); }

void ModemSim::Kill() {
  if (pid <= 0) return;
  // SIGTERM lets it remove its temporary upload folder; SIGKILL only when it does not end.
  kill(pid, SIGTERM);
  for (int waitedMs = 0; waitpid(pid, nullptr, WNOHANG) != pid; waitedMs += 5) {
    if (waitedMs >= kStopTimeoutMs) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      break;
    }
    usleep(5000);  // polling the child's exit, not waiting for a server to come up
  }
  pid = -1;
}
