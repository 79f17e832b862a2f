/*
 * Spawns a program with its standard output on a pipe, reads that output against a deadline and
 * collects the exit status. ReadLine keeps bytes past the returned line in pending, and Finish
 * hands those over before it drains the pipe. Stop, Signal, Kill and Finish all end in Reap, which
 * sets pid to -1, so later calls send no signal to a process id that may have been reused.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

extern char** environ;

namespace {

long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

int StatusOf(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& errPath) {
  // posix_spawn takes pointers to mutable characters, so the arguments are copied; args must
  // outlive raw, which points into it.
  std::vector<std::string> args = argv;
  std::vector<char*> raw;
  for (std::string& arg : args) raw.push_back(arg.data());
  raw.push_back(nullptr);
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both pipe ends are close-on-exec; the duplicate made here is not, so the child keeps just its
  // standard output.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  if (!errPath.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  if (posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this write end open, reading would not reach end of file after the child
  // exits.
  close(pipeFds[1]);
  out = pipeFds[0];
}

ChildProcess::~ChildProcess() {
  if (pid > 0) Stop();
  if (out >= 0) close(out);
}

// A last line without a line feed is not returned: it stays in pending, where Finish picks it up.
bool ChildProcess::ReadLine(std::string* line, int timeoutMs) {
  const long long deadline = NowMs() + timeoutMs;
  for (;;) {
    const std::size_t lf = pending.find('\n');
    if (lf != std::string::npos) {
      *line = pending.substr(0, lf);
      pending.erase(0, lf + 1);
      return true;
    }
    // A time-out of 0 still takes what the pipe holds already.
    const long long left = deadline - NowMs();
    pollfd ready{out, POLLIN, 0};
    if (out < 0 || left < 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) return false;
    char chunk[4096];
    const ssize_t n = read(out, chunk, sizeof chunk);
    if (n <= 0) return false;
    pending.append(chunk, static_cast<std::size_t>(n));
  }
}

int ChildProcess::Finish(std::string* output, int timeoutMs) {
  const long long deadline = NowMs() + timeoutMs;
  output->swap(pending);
  pending.clear();
  while (out >= 0) {
    const long long left = deadline - NowMs();
    pollfd ready{out, POLLIN, 0};
    if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) break;
    char chunk[4096];
    const ssize_t n = read(out, chunk, sizeof chunk);
    if (n <= 0) break;
    output->append(chunk, static_cast<std::size_t>(n));
  }
  // Reap gets what remains of the same deadline, so draining and waiting share one timeoutMs. A
  // negative remainder counts as 0 there, which still allows one check for a child that has
  // already ended.
  return Reap(static_cast<int>(deadline - NowMs()));
}

int ChildProcess::Stop(int timeoutMs) {
  if (pid > 0) kill(pid, SIGTERM);
  return Reap(timeoutMs);
}

int ChildProcess::Signal(int signal, std::string* output, int timeoutMs) {
  if (pid > 0) kill(pid, signal);
  return Finish(output, timeoutMs);
}

int ChildProcess::Kill(int timeoutMs) {
  if (pid > 0) kill(pid, SIGKILL);
  return Reap(timeoutMs);
}

// Waits for the child to end within timeoutMs, killing it when it does not.
int ChildProcess::Reap(int timeoutMs) {
  if (pid <= 0) return -1;
  const long long deadline = NowMs() + (timeoutMs > 0 ? timeoutMs : 0);
  int raw = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &raw, WNOHANG);
    if (done == pid) break;
    // After SIGKILL the blocking waitpid collects the child, so no zombie is left. The result is
    // -1 even though a signal ended it, unlike Kill, which normally gives 137.
    if (done < 0 || NowMs() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &raw, 0);
      pid = -1;
      return -1;
    }
    usleep(5000);  // polling the child's exit, not waiting for a server to come up
  }
  pid = -1;
  return StatusOf(raw);
}

std::string ListeningAddress(ChildProcess& server, int timeoutMs) {
  std::string line;
  const std::string prefix = "listening on ";
  if (!server.ReadLine(&line, timeoutMs) || line.rfind(prefix, 0) != 0) return "";
  return line.substr(prefix.size());
}

std::string TextAfterInFile(const std::string& path, const std::string& mark, int timeoutMs) {
  constexpr auto kReadEvery = std::chrono::milliseconds(20);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
      const std::size_t at = line.find(mark);
      // getline sets eof when it stops without finding a line feed, so a line still being written
      // is passed over and read again on the next round, which reopens the file from its start.
      if (at != std::string::npos && !in.eof()) return line.substr(at + mark.size());
    }
    if (std::chrono::steady_clock::now() >= deadline) return "";
    std::this_thread::sleep_for(kReadEvery);  // between reads of the file
  }
}

std::string BuiltProgram(const std::string& relative) {
  return std::string(SAVRO_BINARY_DIR) + "/" + relative;
}
