// The settings store: registry-shaped calls over one REGEDIT4 text file.
//
// A read takes the file as it is: a writer only ever renames a whole new file into place, so a
// reader sees the old text or the new one. A write holds a lock (flock on "<file>.lock" beside
// the file) from reading the text to renaming its own temporary file ("<file>.tmp.XXXXXX",
// made with O_EXCL and O_NOFOLLOW) over it, so two writers' changes both survive; temporary
// files left by a killed writer are removed by the next one, under the same lock.
#include "platform/Registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/LastError.h"
#include "platform/RegistryText.h"

namespace plat {

struct RegKeyObj {
  std::string root;  // "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER"
  std::string path;  // "SOFTWARE\Halvik\Savro"
  bool heap;         // made by an open or create call; the predefined roots are not
};

namespace {

RegKeyObj localMachine{"HKEY_LOCAL_MACHINE", "", false};
RegKeyObj currentUser{"HKEY_CURRENT_USER", "", false};

// How long a writer waits for another one to finish before it gives up: far longer than a
// write of the largest file takes, short enough that a stuck writer cannot hold the window.
constexpr long kLockWaitMs = 5000;
constexpr int kMaxLinks = 40;
constexpr const char* kTempInfix = ".tmp.";
constexpr const char* kLockSuffix = ".lock";

LONG Fail(DWORD code) {
  SetLastError(code);
  return static_cast<LONG>(code);
}

bool FailErrno() {
  SetLastError(static_cast<DWORD>(errno));
  return false;
}

// A descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd(fd) {}
  ~Fd() {
    if (fd >= 0) (void)::close(fd);  // the writes that matter were synced and checked
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd; }
  void Adopt(int other) {
    if (fd >= 0) (void)::close(fd);
    fd = other;
  }
  int Release() {
    const int out = fd;
    fd = -1;
    return out;
  }

 private:
  int fd;
};

struct FileText {
  std::string text;
  bool exists = false;
  mode_t mode = 0;
};

// A missing file reads as an empty text; any other failure is false with the last error set.
bool ReadText(const std::string& path, FileText& file) {
  file = FileText{};
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return errno == ENOENT ? true : FailErrno();
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return FailErrno();
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return FailErrno();
  }
  file.exists = true;
  file.mode = st.st_mode;
  if (st.st_size > 0) file.text.reserve(static_cast<size_t>(st.st_size));
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return FailErrno();
    }
    file.text.append(chunk, static_cast<size_t>(n));
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool MakeParentDirectories(const std::string& path) {
  for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
    const std::string dir = path.substr(0, pos);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return FailErrno();
  }
  return true;
}

// The file a write replaces: the settings path with its symbolic links followed, so that the
// link stays a link and its target takes the new text.
bool FollowLinks(std::string path, std::string& target) {
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return FailErrno();
      target = path;
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      target = path;
      return true;
    }
    char link[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), link, sizeof link);
    if (n < 0) return FailErrno();
    if (static_cast<size_t>(n) >= sizeof link) {
      errno = ENAMETOOLONG;
      return FailErrno();
    }
    const std::string to(link, static_cast<size_t>(n));
    path = to.starts_with('/') ? to : FolderOf(path).append("/").append(to);
  }
  errno = ELOOP;
  return FailErrno();
}

void SleepMs(long ms) {
  timespec pause{ms / 1000, (ms % 1000) * 1000000L};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

long NowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// The writers' lock: held while its descriptor is open. The wait for it is bounded.
bool Lock(const std::string& lockPath, Fd& lock) {
  Fd fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.Get() < 0) return FailErrno();
  const long deadline = NowMs() + kLockWaitMs;
  while (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return FailErrno();
    if (NowMs() >= deadline) return FailErrno();
    SleepMs(1);
  }
  lock.Adopt(fd.Release());
  return true;
}

// Temporary files of this file's writers: "<name>.tmp.XXXXXX", and "<name>.tmp", the one name
// that every writer used before writers had names of their own.
bool IsTempName(const std::string& entry, const std::string& name) {
  if (entry.compare(0, name.size(), name) != 0) return false;
  const std::string rest = entry.substr(name.size());
  return rest == ".tmp" ||
         (rest.starts_with(kTempInfix) && rest.size() == std::strlen(kTempInfix) + 6);
}

// Only called under the lock, when no writer of ours is between its temporary file and its
// rename: whatever matches was left by one that was killed. A link is removed, not followed.
void RemoveLeftovers(int folder, const std::string& name) {
  const int scan = ::dup(folder);
  if (scan < 0) return;
  DIR* dir = ::fdopendir(scan);
  if (!dir) {
    (void)::close(scan);  // a copy of the folder's descriptor, only read
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (IsTempName(entry->d_name, name)) ::unlinkat(folder, entry->d_name, 0);
  }
  ::closedir(dir);
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FailErrno();
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes the text to a temporary file of this writer's own beside the target and renames it
// over the target. Readable by its owner only: the file may hold a password.
bool Replace(const std::string& target, const std::string& text) {
  std::string temp = target + kTempInfix + "XXXXXX";
  const int made = ::mkostemp(temp.data(), O_CLOEXEC | O_NOFOLLOW);
  if (made < 0) return FailErrno();
  Fd fd(made);
  bool ok = ::fchmod(fd.Get(), 0600) == 0 || FailErrno();
  ok = ok && WriteAll(fd.Get(), text);
  ok = ok && (::fsync(fd.Get()) == 0 || FailErrno());
  // The descriptor is closed whether or not the data reached the disk.
  const bool closed = ::close(fd.Release()) == 0;
  if (ok && !closed) ok = FailErrno();
  ok = ok && (::rename(temp.c_str(), target.c_str()) == 0 || FailErrno());
  if (!ok) {
    const DWORD error = GetLastError();
    ::unlink(temp.c_str());
    SetLastError(error);
  }
  return ok;
}

// One change of the file: under the lock, its text is read, edited and, when it changed,
// written back. A file that its owner may not write is left alone.
using Edit = std::function<std::optional<std::string>(const std::string&)>;

bool Update(const Edit& edit) {
  const std::string path = RegistryFilePath();
  std::string target;
  if (!MakeParentDirectories(path) || !FollowLinks(path, target)) return false;
  Fd folder(::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() < 0) return FailErrno();
  Fd lock;
  if (!Lock(target + kLockSuffix, lock)) return false;
  RemoveLeftovers(folder.Get(), NameOf(target));
  FileText file;
  if (!ReadText(target, file)) return false;
  if (file.exists && (file.mode & S_IWUSR) == 0) {
    errno = EACCES;
    return FailErrno();
  }
  const std::optional<std::string> next = edit(file.text);
  if (!next) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  if (file.exists && *next == file.text) return true;
  if (!Replace(target, *next)) return false;
  // The rename is done and seen; a folder that cannot be synced (some file systems refuse)
  // does not make the write a failure.
  (void)::fsync(folder.Get());
  return true;
}

std::string FullKeyName(const RegKeyObj& key) {
  return key.path.empty() ? key.root : key.root + "\\" + key.path;
}

bool ValidKey(HKEY key) { return key != nullptr; }

HKEY OpenOn(HKEY root, const char* subKey) {
  auto* key = new RegKeyObj{root->root, root->path, true};
  if (subKey && *subKey) key->path = key->path.empty() ? subKey : key->path + "\\" + subKey;
  return key;
}

}  // namespace

HKEY const HKEY_CURRENT_USER = &currentUser;
HKEY const HKEY_LOCAL_MACHINE = &localMachine;

std::string RegistryFilePath() {
  if (const char* named = std::getenv("SAVRO_REGISTRY"); named && *named) return named;
  std::string base;
  // A relative XDG_CONFIG_HOME is invalid and is ignored, as the XDG base directories say.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
    base = config;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.config";
  } else {
    base = ".config";
  }
  return base + "/Halvik/Savro.reg";
}

LONG RegOpenKeyExA(HKEY root, const char* subKey, DWORD, DWORD, HKEY* result) {
  *result = nullptr;
  if (!ValidKey(root)) return Fail(ERROR_INVALID_HANDLE);
  FileText file;
  if (!ReadText(RegistryFilePath(), file)) return static_cast<LONG>(GetLastError());
  std::unique_ptr<RegKeyObj> key(OpenOn(root, subKey));
  if (!key->path.empty() && !RegistryTextHasKey(file.text, FullKeyName(*key))) {
    return Fail(ERROR_FILE_NOT_FOUND);
  }
  *result = key.release();
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY root, const char* subKey, DWORD, const char*, DWORD, DWORD, void*,
                     HKEY* result, DWORD* disposition) {
  *result = nullptr;
  if (!ValidKey(root)) return Fail(ERROR_INVALID_HANDLE);
  FileText file;
  if (!ReadText(RegistryFilePath(), file)) return static_cast<LONG>(GetLastError());
  std::unique_ptr<RegKeyObj> key(OpenOn(root, subKey));
  const std::string fullName = FullKeyName(*key);
  const bool created = !key->path.empty() && !RegistryTextHasKey(file.text, fullName);
  if (created && !Update([&](const std::string& text) { return AddRegistryKey(text, fullName); })) {
    return static_cast<LONG>(GetLastError());
  }
  if (disposition) *disposition = created ? 1 : 2;
  *result = key.release();
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
  if (!ValidKey(key) || key->path.empty()) return Fail(ERROR_INVALID_HANDLE);
  FileText file;
  if (!ReadText(RegistryFilePath(), file)) return static_cast<LONG>(GetLastError());
  RegistryValue found;
  if (!FindRegistryValue(file.text, FullKeyName(*key), name ? name : "", &found)) {
    return Fail(ERROR_FILE_NOT_FOUND);
  }
  if (type) *type = found.type;
  const auto needed = static_cast<DWORD>(found.data.size());
  if (data) {
    if (!size || *size < needed) {
      if (size) *size = needed;
      return Fail(ERROR_MORE_DATA);
    }
    // An empty vector's data() may be null, which memcpy must not be given even for 0 bytes.
    if (needed > 0) std::memcpy(data, found.data.data(), needed);
  }
  if (size) *size = needed;
  return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, const char* name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  if (!ValidKey(key) || key->path.empty()) return Fail(ERROR_INVALID_HANDLE);
  const std::string fullName = FullKeyName(*key);
  const std::string valueName = name ? name : "";
  const auto edit = [&](const std::string& text) {
    return SetRegistryValue(text, fullName, valueName, type, data, size);
  };
  if (!Update(edit)) return static_cast<LONG>(GetLastError());
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (!key) return Fail(ERROR_INVALID_HANDLE);
  if (key->heap) delete key;
  return ERROR_SUCCESS;
}

}  // namespace plat
