// File handles, mappings and views over POSIX open, fstat and mmap.
#include "platform/FileMap.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

#include "platform/LastError.h"

namespace plat {

// One record serves both handle types, told apart by kind. Each record owns its fd, which
// CloseHandle closes along with deleting the record.
struct KernelObj {
  enum Kind { kFile, kMapping } kind;
  int fd;              // a mapping holds its own duplicate, so it outlives the file handle
  std::uint64_t size;  // the file's size, or the mapping's
};

namespace {

constexpr DWORD kGenericRead = 0x80000000u;

// Files, mappings and views share this count: one file with one mapping and one view makes 3,
// until each is closed or unmapped by its own call.
std::atomic<int> liveObjects{0};
std::mutex viewsLock;
// The length of each live view by its start address, because munmap needs a length and
// UnmapViewOfFile is given only the address. Hold viewsLock for every use.
std::map<const void*, std::size_t>& Views() {
  static std::map<const void*, std::size_t> views;
  return views;
}

// Null and INVALID_HANDLE_VALUE are ruled out before kind is read; any other value is
// dereferenced, so it must be a live handle.
bool IsHandle(HANDLE handle, KernelObj::Kind kind) {
  return handle && handle != INVALID_HANDLE_VALUE && handle->kind == kind;
}

HANDLE MakeObject(KernelObj::Kind kind, int fd, std::uint64_t size) {
  ++liveObjects;
  return new KernelObj{kind, fd, size};
}

// Returning nullptr_t lets the same helper end functions that return a HANDLE and those that
// return void*.
std::nullptr_t FailNull(DWORD code) {
  SetLastError(code);
  return nullptr;
}

BOOL FailFalse(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// Opens without blocking on a FIFO, then keeps only regular files.
int OpenRegularFile(const char* path, std::uint64_t* size) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(static_cast<DWORD>(errno));
    return -1;
  }
  struct stat info {};
  // A directory can be opened read only as well, so the type is checked on the open descriptor,
  // which also ties the size to the very file opened.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    (void)::close(fd);  // opened read only and never read
    SetLastError(ERROR_ACCESS_DENIED);
    return -1;
  }
  *size = static_cast<std::uint64_t>(info.st_size);
  return fd;
}

}  // namespace

HANDLE CreateFileA(const char* path, DWORD access, DWORD, void*, DWORD disposition, DWORD, HANDLE) {
  if (!path || (access & ~kGenericRead) != 0 || disposition != OPEN_EXISTING) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  std::uint64_t size = 0;
  const int fd = OpenRegularFile(path, &size);
  if (fd < 0) return INVALID_HANDLE_VALUE;
  return MakeObject(KernelObj::kFile, fd, size);
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
  if (!IsHandle(file, KernelObj::kFile)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0xFFFFFFFFu;
  }
  // A size of 0x100000005 gives 1 here and returns 5. A low half of 0xFFFFFFFF looks the same as
  // the failure value.
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(file->size >> 32);
  return static_cast<DWORD>(file->size & 0xFFFFFFFFu);
}

HANDLE CreateFileMappingA(HANDLE file, void*, DWORD protection, DWORD sizeHigh, DWORD sizeLow,
                          const char*) {
  if (!IsHandle(file, KernelObj::kFile)) return FailNull(ERROR_INVALID_HANDLE);
  if (protection != PAGE_READONLY) return FailNull(ERROR_ACCESS_DENIED);
  std::uint64_t size = (static_cast<std::uint64_t>(sizeHigh) << 32) | sizeLow;
  // The size recorded at opening stands in for 0, 0, so growth since then is not seen. A size
  // still 0 after this means an empty file.
  if (size == 0) size = file->size;
  if (size == 0 || size > file->size) return FailNull(ERROR_FILE_INVALID);
  const int fd = ::fcntl(file->fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return FailNull(static_cast<DWORD>(errno));
  return MakeObject(KernelObj::kMapping, fd, size);
}

void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                    std::size_t bytes) {
  if (!IsHandle(mapping, KernelObj::kMapping)) return FailNull(ERROR_INVALID_HANDLE);
  const std::uint64_t offset = (static_cast<std::uint64_t>(offsetHigh) << 32) | offsetLow;
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  // The offset must be a multiple of the page size, as mmap demands. It is compared with the size
  // before the subtraction, which would otherwise wrap: with a size of 10000 and an offset of
  // 4096, up to 5904 bytes pass.
  if (access != FILE_MAP_READ || offset % page != 0 || offset >= mapping->size ||
      bytes > mapping->size - offset) {
    return FailNull(ERROR_ACCESS_DENIED);
  }
  // Never 0, since the offset is below the size; mmap refuses a length of 0.
  const std::size_t length = bytes ? bytes : static_cast<std::size_t>(mapping->size - offset);
  void* view =
      ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, mapping->fd, static_cast<off_t>(offset));
  if (view == MAP_FAILED) return FailNull(static_cast<DWORD>(errno));
  std::lock_guard<std::mutex> guard(viewsLock);
  Views()[view] = length;
  ++liveObjects;
  return view;
}

BOOL UnmapViewOfFile(const void* view) {
  std::size_t length = 0;
  {
    std::lock_guard<std::mutex> guard(viewsLock);
    auto found = Views().find(view);
    // Only the exact start address of a live view is found, so an inner address or a second
    // unmapping returns FALSE.
    if (found == Views().end()) return FailFalse(ERROR_INVALID_HANDLE);
    length = found->second;
    // The entry goes before munmap: once the range is free, another thread's MapViewOfFile may get
    // the same address, and a later erase would remove that new view's entry.
    Views().erase(found);
  }
  ::munmap(const_cast<void*>(view), length);
  --liveObjects;
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  // Views are unaffected by this close, because a POSIX mapping does not need its descriptor once
  // made.
  if (!IsHandle(handle, KernelObj::kFile) && !IsHandle(handle, KernelObj::kMapping)) {
    return FailFalse(ERROR_INVALID_HANDLE);
  }
  (void)::close(handle->fd);  // read only: nothing of ours can be lost in its close
  delete handle;
  --liveObjects;
  return TRUE;
}

int LiveFileMapObjectCount() { return liveObjects.load(); }

}  // namespace plat
