#pragma once
// A program started by a test (the simulated modem, pyftpdlib, curl, the tools), with its
// standard output on a pipe. Every wait is bounded; the destructor stops what still runs.
#include <sys/types.h>

#include <string>
#include <vector>

class ChildProcess {
 public:
  // Starts argv[0] (a path) with the arguments; Running() is false when it could not start.
  // Standard error goes to errPath when it is given.
  explicit ChildProcess(const std::vector<std::string>& argv, const std::string& errPath = "");
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Running() const { return pid > 0; }
  // Its process id while it runs (for /proc), else -1.
  pid_t Pid() const { return pid; }
  // The next line of its output within timeoutMs (0: one it has printed already); false at
  // its end or on time-out.
  bool ReadLine(std::string* line, int timeoutMs);
  // Everything it prints until it ends (at most timeoutMs), then its exit status: the
  // status, 128 + signal when a signal ended it, -1 when it had to be killed.
  int Finish(std::string* output, int timeoutMs);
  // SIGTERM, then the exit status as Finish gives it.
  int Stop(int timeoutMs = 5000);
  // Sends `signal`, then gives what it still prints and its exit status, as Finish does.
  int Signal(int signal, std::string* output, int timeoutMs);
  // SIGKILL, then the exit status (128 + 9).
  int Kill(int timeoutMs = 5000);

 private:
  int Reap(int timeoutMs);

  pid_t pid = -1;
  int out = -1;
  std::string pending;
};

// The address in the line "listening on ADDR:PORT" that the servers print first, or "".
std::string ListeningAddress(ChildProcess& server, int timeoutMs = 10000);

// A bounded poll of a file that a program writes as it runs (its standard error): once a
// whole line of it holds `mark`, what follows the mark on that line; "" when none does
// within timeoutMs.
std::string TextAfterInFile(const std::string& path, const std::string& mark, int timeoutMs);

// Builds the path of a program of this build tree, such as "sim/savro-modem-sim".
std::string BuiltProgram(const std::string& relative);
