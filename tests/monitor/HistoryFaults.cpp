/*
 * Brings about the failures that the history tests put a SQLite database through, and reads back
 * which frames it holds. MakeDiskFault picks one of three faults that can be undone: a lock held
 * by a LockHolder, a SmallTmpfs filled to the last byte, or files made immutable with
 * SetImmutable. A test calls Folder() first and creates the database there, then Begin() while the
 * writer has it open, then End(). PointFramesAtIndex and OverwriteMiddle instead damage the
 * database with nothing here to repair it.
 */
#include "HistoryFaults.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace {

std::string SystemText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

}  // namespace

SmallTmpfs::SmallTmpfs(std::string folder, std::size_t bytes) : folder(std::move(folder)) {
  std::error_code ignored;
  // The member is named through this-> because the parameter of the same name has been moved from.
  std::filesystem::create_directories(this->folder, ignored);
  const std::string size = "size=" + std::to_string(bytes);
  if (::mount("tmpfs", this->folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) == 0) {
    mounted = true;
  } else {
    why = "cannot mount a tmpfs (" + SystemText(errno) + "; it takes root)";
  }
}

SmallTmpfs::~SmallTmpfs() {
  // MNT_DETACH takes the mount out of the tree even while a file on it is still open, where a
  // plain unmount would fail as busy. The remove() below then finds only the mount point.
  if (mounted) (void)::umount2(folder.c_str(), MNT_DETACH);
  std::error_code ignored;
  std::filesystem::remove(folder, ignored);
}

bool SmallTmpfs::Fill() {
  const std::string path = folder + "/filler";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // Large pieces first, then single pages, until not one more byte fits.
  static const char kZeros[65536] = {};
  // A write that fits only in part returns a short count and the loop goes on; the next smaller
  // piece then tries what is left.
  for (const std::size_t piece : {sizeof kZeros, std::size_t{4096}, std::size_t{1}}) {
    while (::write(fd, kZeros, piece) > 0) {
    }
  }
  // The last call was the one-byte write that failed, so errno still tells a full disk from
  // another error. The filler stays after close, and so does the space it takes.
  const bool full = errno == ENOSPC;
  return ::close(fd) == 0 && full;
}

void SmallTmpfs::Free() {
  std::error_code ignored;
  std::filesystem::remove(folder + "/filler", ignored);
}

bool SetImmutable(const std::vector<std::string>& paths, bool on, std::string* why) {
  for (const std::string& path : paths) {
    // Read-only, because an immutable file cannot be opened for writing and its attribute could
    // then never be cleared.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
      // Changes one bit of the flags just read, so the file's other attributes stay as they were.
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    // Saved before close(), which may change errno.
    const int error = errno;
    if (fd >= 0) (void)::close(fd);
    if (!ok) {
      *why = path + ": cannot set the immutable attribute (" + SystemText(error) +
             "; it takes root and a file system that has it)";
      // Files earlier in the list keep the change already made to them.
      return false;
    }
  }
  return true;
}

LockHolder::LockHolder(const std::string& path) {
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return;
  // The writer may be in the middle of a transaction, so the lock is waited for up to 10 seconds.
  sqlite3_busy_timeout(db, 10000);
  held = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
}

LockHolder::~LockHolder() {
  Release();
  sqlite3_close(db);
}

// May be called again: held is cleared, so the destructor's call after an explicit one sends no
// second COMMIT.
void LockHolder::Release() {
  if (held) (void)sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  held = false;
}

bool PointFramesAtIndex(const std::string& path, std::string* why) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK;
  sqlite3_busy_timeout(db, 10000);
  // The new root page and the schema version set below are committed in one transaction. Without
  // writable_schema, SQLite refuses the UPDATE of its schema table.
  const char* const steps[] = {
      "PRAGMA writable_schema=ON",
      "BEGIN IMMEDIATE",
      "UPDATE sqlite_schema SET rootpage = (SELECT rootpage FROM sqlite_schema WHERE "
      "name = 'frames_modem_time') WHERE name = 'frames'",
  };
  for (const char* step : steps) {
    if (ok) ok = sqlite3_exec(db, step, nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  // The schema's version goes up, so that every other connection reads the schema again.
  sqlite3_stmt* version = nullptr;
  int current = 0;
  if (ok && sqlite3_prepare_v2(db, "PRAGMA schema_version", -1, &version, nullptr) == SQLITE_OK &&
      sqlite3_step(version) == SQLITE_ROW) {
    current = sqlite3_column_int(version, 0);
  } else {
    ok = false;
  }
  sqlite3_finalize(version);
  const std::string bump = "PRAGMA schema_version=" + std::to_string(current + 1);
  if (ok) ok = sqlite3_exec(db, bump.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  if (ok) ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  // The message belongs to the connection, so it is copied before the close, which also rolls back
  // a transaction left open.
  if (!ok) *why = path + ": " + sqlite3_errmsg(db);
  sqlite3_close(db);
  return ok;
}

bool OverwriteMiddle(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (error || fd < 0) return false;
  // A fixed seed gives the same noise on every run.
  std::mt19937 noise(20261221);
  char page[4096];
  for (char& c : page) c = static_cast<char>(noise());
  // Rounds half the size down to a multiple of 4096: for 300000 bytes, 150000 / 4096 gives 36, so
  // the noise starts at 147456. A file under 8192 bytes is overwritten from its start.
  const off_t at = static_cast<off_t>(size / 2 / sizeof page * sizeof page);
  const bool written = ::pwrite(fd, page, sizeof page, at) == static_cast<ssize_t>(sizeof page);
  return ::close(fd) == 0 && written;
}

// A multiset, so that a frame stored twice shows up as two entries.
std::multiset<std::pair<std::string, long>> StoredFrames(const std::string& path) {
  std::multiset<std::pair<std::string, long>> frames;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* rows = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT modem, frame FROM frames", -1, &rows, nullptr) ==
        SQLITE_OK) {
      while (sqlite3_step(rows) == SQLITE_ROW) {
        const auto* modem = reinterpret_cast<const char*>(sqlite3_column_text(rows, 0));
        frames.insert({modem ? modem : "", static_cast<long>(sqlite3_column_int64(rows, 1))});
      }
    }
    sqlite3_finalize(rows);
  }
  sqlite3_close(db);
  return frames;
}

// For a fault that needs no special place or right: the folder is used as it is.
std::string DiskFault::Folder(const std::string& dir, std::string* /*skip*/) { return dir; }

namespace {

class Locked : public DiskFault {
 public:
  const char* Says() const override { return "database is locked"; }
  bool Begin(const std::string& database, std::string* why) override {
    holder = std::make_unique<LockHolder>(database);
    if (!holder->Held()) *why = database + ": cannot hold it in BEGIN EXCLUSIVE";
    return holder->Held();
  }
  void End() override { holder.reset(); }

 private:
  std::unique_ptr<LockHolder> holder;
};

class FullDisk : public DiskFault {
 public:
  const char* Says() const override { return "database or disk is full"; }
  std::string Folder(const std::string& dir, std::string* skip) override {
    disk = std::make_unique<SmallTmpfs>(dir + "/disk", std::size_t{8} << 20);
    if (!disk->Mounted()) *skip = disk->Why();
    return disk->Mounted() ? disk->Folder() : "";
  }
  bool Begin(const std::string& /*database*/, std::string* why) override {
    const bool full = disk->Fill();
    if (!full) *why = disk->Folder() + ": cannot fill it";
    return full;
  }
  // Only the filler goes; the tmpfs stays mounted until this object is destroyed, so the database
  // can still be read after End().
  void End() override { disk->Free(); }

 private:
  std::unique_ptr<SmallTmpfs> disk;
};

class ReadOnly : public DiskFault {
 public:
  // Files left immutable could not be deleted with the test's folder.
  ~ReadOnly() override { End(); }
  const char* Says() const override { return "disk I/O error"; }
  std::string Folder(const std::string& dir, std::string* skip) override {
    const std::string probe = dir + "/probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) (void)::close(fd);
    std::string ignored;
    // Tries the attribute on a throwaway file, so that a missing right or file system support
    // skips the test before any database is made.
    const bool can = SetImmutable({probe}, true, skip) && SetImmutable({probe}, false, &ignored);
    std::error_code gone;
    std::filesystem::remove(probe, gone);
    return can ? dir : "";
  }
  bool Begin(const std::string& database, std::string* why) override {
    // Commits go to the -wal file first, so it is made immutable too; it must already exist, as
    // SetImmutable does not create it. The list is kept before the attempt so that End() also
    // undoes one that stopped halfway.
    files = {database, database + "-wal"};
    return SetImmutable(files, true, why);
  }
  void End() override {
    std::string ignored;
    if (!files.empty()) (void)SetImmutable(files, false, &ignored);
    files.clear();
  }

 private:
  std::vector<std::string> files;
};

}  // namespace

std::unique_ptr<DiskFault> MakeDiskFault(const std::string& name) {
  if (name == "locked") return std::make_unique<Locked>();
  if (name == "full disk") return std::make_unique<FullDisk>();
  if (name == "read-only") return std::make_unique<ReadOnly>();
  // Any other name gives null.
  return nullptr;
}
