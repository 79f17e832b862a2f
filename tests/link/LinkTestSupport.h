#pragma once
// What the link tests share: a settings file of their own (SAVRO_REGISTRY, set before any test
// runs), short client time-outs so that the fault cases end quickly, temporary folders, and
// the simulated modem and pyftpdlib started on ephemeral loopback ports.
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "platform/Internet.h"

// The client time-out every test runs with, in milliseconds (each wait: connect, reply,
// accept, data). Long against a loopback answer, short enough for the fault cases.
inline constexpr int kTestTimeoutMs = 1500;
// RELOAD | NO_CACHE_WRITE | BINARY, as every file of the modem is opened.
inline constexpr DWORD kModemFileFlags = 0x84000002;

// A fresh empty folder under the system's temporary folder, removed at exit.
std::string MakeTempDir(const std::string& stem);
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// Puts a text value into the settings store under the system's key; RemoveSettings empties it.
void WriteSetting(const char* name, const char* value);
void WriteDwordSetting(const char* name, DWORD value);
void RemoveSettings();

// A program run to its end (at most timeoutMs): its exit status as ChildProcess::Finish
// gives it, and what it printed on standard output and standard error.
struct RunResult {
  int status;
  std::string out;
  std::string err;
};
RunResult RunProgram(const std::vector<std::string>& argv, int timeoutMs = 30000);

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

// A session and one connection made on it with the modem's conventions, both closed at the
// end. Get and Put each open one file, move it in one call, and close it.
struct TestConnection {
  explicit TestConnection(const std::string& address, const char* user = "rdx7310",
                          const char* password = nullptr);
  ~TestConnection();
  TestConnection(const TestConnection&) = delete;
  TestConnection& operator=(const TestConnection&) = delete;

  // One read of up to `wanted` bytes; false when the file cannot be opened or the read fails.
  bool Get(const char* name, std::string* bytes, unsigned wanted = 2050);
  // One write of the whole of data; true when the server took all of it.
  bool Put(const char* name, const std::string& data);

  HINTERNET session = kNoHandle;
  HINTERNET handle = kNoHandle;
  DWORD connectError = 0;  // the last-error value right after connecting
};

// A loopback address that refuses connections (a port held by the test program, never
// listened on).
std::string ClosedAddress();
