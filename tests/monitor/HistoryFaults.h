#pragma once
// What the history tests do to a database that a writer holds open: the faults of a hub's
// disk, each real and each undone by the test, and a look at what the database holds.
#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

// A tmpfs of `bytes` mounted on `folder` (made for it) for the test's life. Mounting takes
// root (CAP_SYS_ADMIN): Mounted() is false and Why() says why where it is not allowed.
class SmallTmpfs {
 public:
  SmallTmpfs(std::string folder, std::size_t bytes);
  ~SmallTmpfs();
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool Mounted() const { return mounted; }
  const std::string& Why() const { return why; }
  const std::string& Folder() const { return folder; }
  // Takes every free byte with a file of its own (the disk is full); Free() gives them back.
  bool Fill();
  void Free();

 private:
  std::string folder;
  bool mounted = false;
  std::string why;
};

// Sets or clears the immutable attribute (FS_IMMUTABLE_FL) of the files: then a write fails
// even through a descriptor opened before, and even for root, as on a file system turned
// read-only. Setting it takes CAP_LINUX_IMMUTABLE and a file system that has the attribute
// (ext4, xfs, btrfs, tmpfs): false with *why otherwise.
bool SetImmutable(const std::vector<std::string>& paths, bool on, std::string* why);

// Another connection holding the database in BEGIN EXCLUSIVE until Release().
class LockHolder {
 public:
  explicit LockHolder(const std::string& path);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool Held() const { return held; }
  void Release();

 private:
  sqlite3* db = nullptr;
  bool held = false;
};

// Damages the database through SQLite itself while a writer has it open: the schema points
// the table frames at the root page of its index, which PRAGMA quick_check reports and which
// the writer's next insert finds. False with *why when it could not be done.
bool PointFramesAtIndex(const std::string& path, std::string* why);

// Overwrites 4 KiB in the middle of a database file that nobody has open with noise.
bool OverwriteMiddle(const std::string& path);

// The (modem, frame) pairs the history holds; a database that cannot be read gives none.
std::multiset<std::pair<std::string, long>> StoredFrames(const std::string& path);

// One way a database stops taking writes while a writer holds it, made and undone by a test.
class DiskFault {
 public:
  virtual ~DiskFault() = default;
  // SQLite's message while it lasts.
  virtual const char* Says() const = 0;
  // The folder the database is to be made in, under `dir`; "" with *skip when this fault
  // cannot be made here.
  virtual std::string Folder(const std::string& dir, std::string* skip);
  virtual bool Begin(const std::string& database, std::string* why) = 0;
  virtual void End() = 0;
};

// "locked" (another connection in BEGIN EXCLUSIVE), "full disk" (a small tmpfs filled),
// "read-only" (the database and its log made immutable).
std::unique_ptr<DiskFault> MakeDiskFault(const std::string& name);
