/*
 * Runs the simulator as a child process and learns its address from the first line it prints. The
 * child's standard output is a pipe that the constructor reads with a time limit. The requested
 * port is 0, so the system picks a free one and the printed line tells which. The destructor stops
 * the child and waits for it, which leaves no zombie.
 */
#include "tests/dialogs/ModemSim.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

constexpr int kStartTimeoutMs = 10000;
constexpr char kListening[] = "listening on ";

// The first line the child prints, waiting at most kStartTimeoutMs.
std::string FirstLine(int fd) {
  std::string line;
  char ch = 0;
  while (line.size() < 200) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, kStartTimeoutMs) != 1 || read(fd, &ch, 1) != 1 || ch == '\n') break;
    line += ch;
  }
  return line;
}

}  // namespace

ModemSim::ModemSim(const std::string& dir, const std::vector<std::string>& options)
    : uploadDir(dir) {
  std::vector<std::string> args = {SAVRO_MODEM_SIM, "--listen", "127.0.0.1:0", "--upload-dir",
                                   dir, "--quiet"};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int fds[2];
  // O_CLOEXEC closes both pipe ends in the child, while the copy made on its standard output stays
  // open.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  pid_t child = -1;
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) pid = child;
  posix_spawn_file_actions_destroy(&actions);
  // Were this write end kept open, a child that exits early would give no end of file, and
  // FirstLine would wait for its timeout.
  close(fds[1]);
  output = fds[0];
  const std::string line = FirstLine(output);
  if (line.rfind(kListening, 0) == 0) listening = line.substr(sizeof kListening - 1);
}

ModemSim::~ModemSim() {
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  if (output >= 0) close(output);
}

std::string ModemSim::Uploaded(const std::string& target) const {
  std::ifstream in(uploadDir + "/" + target, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool ModemSim::HasUpload(const std::string& target) const {
  return std::filesystem::exists(uploadDir + "/" + target);
}

std::vector<std::string> ModemSim::Uploads() const {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(uploadDir, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}
