#pragma once
// Reading a local file through a read-only mapped view, shaped like the file and mapping
// calls the system makes. Backed by POSIX open/fstat/mmap. As on the platform these names
// come from, a mapping outlives the file handle it was made from and a view outlives its
// mapping; an empty file cannot be mapped. Failures set the last-error value.
#include <cstddef>

#include "platform/WinTypes.h"

namespace plat {

struct KernelObj;
using HANDLE = KernelObj*;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// CreateFileA's access is GENERIC_READ (platform/Internet.h); only reading is offered.
inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD PAGE_READONLY = 0x2;
inline constexpr DWORD FILE_MAP_READ = 0x4;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_FILE_INVALID = 1006;

// An existing regular file opened for reading; INVALID_HANDLE_VALUE when it cannot be.
HANDLE CreateFileA(const char* path, DWORD access, DWORD shareMode, void* security,
                   DWORD disposition, DWORD attributes, HANDLE templateFile);
// The low 32 bits of the size; the high 32 bits in *sizeHigh when given.
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
// A read-only mapping of the file's first `size` bytes (0, 0: the whole file); null when the
// file is empty, the size is beyond the file's end, or protection is not PAGE_READONLY.
HANDLE CreateFileMappingA(HANDLE file, void* security, DWORD protection, DWORD sizeHigh,
                          DWORD sizeLow, const char* name);
// A view of the mapping from the offset; bytes 0 means to the end of the mapping. Null on
// failure.
void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                    std::size_t bytes);
BOOL UnmapViewOfFile(const void* view);
// Closes a file or a mapping handle.
BOOL CloseHandle(HANDLE handle);

// The layer's own, for tests: file and mapping handles and views alive.
int LiveFileMapObjectCount();

}  // namespace plat
