#pragma once
// What the link tests share: a settings file of their own (SAVRO_REGISTRY, set before any test
// runs), short client time-outs so that the fault cases end quickly, temporary folders, and
// the simulated modem and pyftpdlib started on ephemeral loopback ports.
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"

// The client time-out every test runs with, in milliseconds (each wait: connect, reply,
// accept, data). Long against a loopback answer, short enough for the fault cases.
inline constexpr int kTestTimeoutMs = 1500;

// A fresh empty folder under the system's temporary folder, removed at exit.
std::string MakeTempDir(const std::string& stem);
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// Puts a text value into the settings store under the system's key; RemoveSettings empties it.
void WriteSetting(const char* name, const char* value);
void RemoveSettings();

// savro-modem-sim with --listen 127.0.0.1:0 --quiet and the options given.
struct Sim {
  explicit Sim(const std::vector<std::string>& options = {});
  std::unique_ptr<ChildProcess> process;
  std::string address;
};

// pyftpdlib serving each folder on its own port; addresses in the same order.
struct Pyftpd {
  explicit Pyftpd(const std::vector<std::string>& folders);
  std::unique_ptr<ChildProcess> process;
  std::vector<std::string> addresses;
};

// A loopback address where nothing listens (a port just given up).
std::string ClosedAddress();
