/*
 * Gives the link tests surroundings of their own, set up before main and cleared away at exit. The
 * environment object points SAVRO_REGISTRY at a file named after this process and shortens the
 * client's time-outs; the setting helpers write through the registry calls, and RemoveSettings
 * deletes that same file. Folders from MakeTempDir go into one shared list, which the object's
 * destructor walks to delete them. The server wrappers start a child process and keep the address
 * it reports, which a TestConnection can then use to read and write files.
 */
#include "LinkTestSupport.h"

#include "RefusingPort.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Internet.h"
#include "platform/LastError.h"
#include "platform/Registry.h"
#include "platform/ftp/NetSocket.h"

namespace fs = std::filesystem;

namespace {

// A static inside a function is built at the first call, whichever code makes it, and statics are
// destroyed in the reverse order of their completion. The constructor below relies on both.
std::vector<std::string>& FoldersMade() {
  static std::vector<std::string> folders;
  return folders;
}

// Set before main: every test of this program uses its own settings file and time-outs.
struct Environment {
  std::string registry;
  Environment() {
    FoldersMade();  // made first, so that it outlives this object
    // The process id in the name keeps test programs that run side by side from sharing one
    // settings file.
    registry =
        (fs::temp_directory_path() / ("savro-link-tests-" + std::to_string(::getpid()) + ".reg"))
            .string();
    ::setenv("SAVRO_REGISTRY", registry.c_str(), 1);
    plat::FtpTimeouts timeouts;
    timeouts.connectMs = timeouts.replyMs = timeouts.acceptMs = timeouts.dataMs = kTestTimeoutMs;
    plat::SetFtpTimeouts(timeouts);
  }
  ~Environment() {
    // The error_code overloads report a failure here instead of throwing, and an exception leaving
    // a destructor would end the program. A file that was not made is no error.
    std::error_code ignored;
    fs::remove(registry, ignored);
    fs::remove(registry + ".lock", ignored);  // the settings writers' lock file beside it
    for (const std::string& folder : FoldersMade()) fs::remove_all(folder, ignored);
  }
} environment;

}  // namespace

// Returns "" when the folder cannot be made. mkdtemp writes the chosen letters over the X's in
// place, so it needs the string's own writable buffer, and the path is noted for removal only
// after it succeeded.
std::string MakeTempDir(const std::string& stem) {
  std::string pattern = (fs::temp_directory_path() / (stem + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return "";
  FoldersMade().push_back(pattern);
  return pattern;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // The stream is a temporary, destroyed at the end of this statement, so the bytes are handed to
  // the system before the function returns and a program started next can read them.
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

namespace {

// When the key cannot be opened or created the value is dropped without a word, so a test would go
// on with the setting unset.
void WriteValue(const char* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  if (plat::RegCreateKeyExA(plat::HKEY_LOCAL_MACHINE, "SOFTWARE\\Halvik\\Savro", 0, nullptr, 0,
                            plat::KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0) {
    return;
  }
  plat::RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
  plat::RegCloseKey(key);
}

}  // namespace

void WriteSetting(const char* name, const char* value) {
  // The size of a REG_SZ value counts its closing NUL, hence the + 1: "abc" is stored as 4 bytes.
  WriteValue(name, plat::REG_SZ, value, static_cast<DWORD>(std::strlen(value) + 1));
}

void WriteDwordSetting(const char* name, DWORD value) {
  WriteValue(name, plat::REG_DWORD, &value, sizeof value);
}

void RemoveSettings() {
  std::error_code ignored;
  fs::remove(environment.registry, ignored);
}

RunResult RunProgram(const std::vector<std::string>& argv, int timeoutMs) {
  const std::string errPath = MakeTempDir("savro-run") + "/stderr";
  ChildProcess child(argv, errPath);
  RunResult run;
  run.status = child.Finish(&run.out, timeoutMs);
  // Standard error goes to a file and is read after Finish, while standard output is collected by
  // Finish itself.
  run.err = ReadFile(errPath);
  return run;
}

Sim::Sim(const std::vector<std::string>& options) {
  // Port 0 lets the system pick a free port, so simulators can run side by side; the address
  // actually taken is known only from what the child prints.
  std::vector<std::string> argv = {BuiltProgram("sim/savro-modem-sim"), "--listen", "127.0.0.1:0",
                                   "--quiet", "--exit-with-parent"};
  argv.insert(argv.end(), options.begin(), options.end());
  process = std::make_unique<ChildProcess>(argv);
  address = ListeningAddress(*process);
}

Pyftpd::Pyftpd(const std::vector<std::string>& folders) {
  // Debian's own interpreter, which is where python3-pyftpdlib is installed.
  std::vector<std::string> argv = {"/usr/bin/python3",
                                   std::string(SAVRO_SOURCE_DIR) + "/tests/link/pyftpd_server.py"};
  argv.insert(argv.end(), folders.begin(), folders.end());
  process = std::make_unique<ChildProcess>(argv);
  // One address is read for each folder, in the order given. The loop stops at the first that does
  // not come, so addresses may be shorter than folders when the server failed to start.
  for (std::size_t k = 0; k < folders.size(); ++k) {
    const std::string address = ListeningAddress(*process);
    if (address.empty()) break;
    addresses.push_back(address);
  }
}

std::string ClosedAddress() {
  static const RefusingPort refusing;  // held for the whole run of the test program
  return refusing.Address();
}

TestConnection::TestConnection(const std::string& address, const char* user, const char* password) {
  session = InternetOpenA("Savro", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  handle = InternetConnectA(session, address.c_str(), INTERNET_DEFAULT_FTP_PORT, user, password,
                            INTERNET_SERVICE_FTP, 0, 0);
  // Read straight after the connect, before another call can replace the last-error value. It is
  // kept whether or not a handle came back.
  connectError = GetLastError();
}

TestConnection::~TestConnection() {
  // The connection goes before the session it was made on; after a failed connect there is only
  // the session to close.
  if (handle != kNoHandle) InternetCloseHandle(handle);
  InternetCloseHandle(session);
}

bool TestConnection::Get(const char* name, std::string* bytes, unsigned wanted) {
  const HINTERNET file = FtpOpenFileA(handle, name, GENERIC_READ, kModemFileFlags, 0);
  if (file == kNoHandle) return false;
  std::string buffer(wanted, '\0');
  DWORD got = 0;
  const BOOL ok = InternetReadFile(file, buffer.data(), wanted, &got);
  InternetCloseHandle(file);
  // Cuts the result to the bytes that really arrived, since buffer was sized for the most that was
  // wanted. If the file could not be opened, the caller's string is left as it was.
  bytes->assign(buffer.data(), got);
  return ok == TRUE;
}

bool TestConnection::Put(const char* name, const std::string& data) {
  const HINTERNET file = FtpOpenFileA(handle, name, GENERIC_WRITE, kModemFileFlags, 0);
  if (file == kNoHandle) return false;
  DWORD taken = 0;
  const BOOL ok = InternetWriteFile(file, data.data(), static_cast<DWORD>(data.size()), &taken);
  InternetCloseHandle(file);
  // A write that succeeds but takes fewer bytes than given counts as a failure.
  return ok == TRUE && taken == data.size();
}
