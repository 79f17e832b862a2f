#pragma once
// The settings store, shaped like the registry calls the system makes. Keys and values live
// in one text file in the REGEDIT4 export form:
//
//   REGEDIT4
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Halvik\Savro]
//   "DefaultWindowWidth"=dword:00000320
//   "DataFile"="/home/tech/images/app.bin"
//
// The file is $SAVRO_REGISTRY when that is set, else $XDG_CONFIG_HOME/Halvik/Savro.reg
// (~/.config when unset or not absolute). Every change rewrites it atomically under a lock
// (a temporary file of the writer's own beside it, then a rename), readable by its owner
// only; a file that is a symbolic link is written through to its target, and a file without
// its owner's write bit is not written at all. Lines the reader cannot parse are skipped when
// reading and written back unchanged. The text itself is read and written by RegistryText.h.
#include <string>

#include "platform/WinTypes.h"

namespace plat {

struct RegKeyObj;
using HKEY = RegKeyObj*;

extern HKEY const HKEY_CURRENT_USER;
extern HKEY const HKEY_LOCAL_MACHINE;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

inline constexpr DWORD KEY_READ = 0x20019;
inline constexpr DWORD KEY_ALL_ACCESS = 0xF003F;
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;

// Results are 0 (ERROR_SUCCESS) or an error code, which is also left in the last-error value.
LONG RegOpenKeyExA(HKEY root, const char* subKey, DWORD options, DWORD access, HKEY* result);
LONG RegCreateKeyExA(HKEY root, const char* subKey, DWORD reserved, const char* keyClass,
                     DWORD options, DWORD access, void* security, HKEY* result, DWORD* disposition);
LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size);
LONG RegSetValueExA(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size);
LONG RegCloseKey(HKEY key);

// The file that holds the store, as chosen from the environment.
std::string RegistryFilePath();

}  // namespace plat
