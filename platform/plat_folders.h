// The standard folders in the shape of the shell's folder-path call: a
// folder identifier (the shell's CSIDL numbers) answered from the host's own
// conventions, the XDG base directories and $HOME. Thread-safe; nothing is
// cached, so a changed environment is seen by the next call.
//
//   APPDATA            $XDG_CONFIG_HOME, else $HOME/.config (the account's home
//                      directory when HOME is unset)
//   LOCAL_APPDATA      $XDG_DATA_HOME, else $HOME/.local/share
//   COMMON_APPDATA     the first entry of $XDG_DATA_DIRS, else /usr/local/share
//   WINDOWS            /usr
//   SYSTEM, SYSTEMX86  /usr/lib (the host keeps no separate 32-bit folder)
//   PROGRAM_FILES      /opt
//   PROGRAM_FILES_COMMON  /usr/share
//   PROGRAM_FILESX86, PROGRAM_FILES_COMMONX86: none (the host has no 32-bit
//   program folders); the call fails.
// An XDG variable that is unset, empty or not an absolute path is ignored,
// as the XDG rules say.
#pragma once

#include "platform/plat_handle.h"

#include <cstdint>

constexpr int32_t PLAT_CSIDL_APPDATA = 26;
constexpr int32_t PLAT_CSIDL_LOCAL_APPDATA = 28;
constexpr int32_t PLAT_CSIDL_COMMON_APPDATA = 35;
constexpr int32_t PLAT_CSIDL_WINDOWS = 36;
constexpr int32_t PLAT_CSIDL_SYSTEM = 37;
constexpr int32_t PLAT_CSIDL_PROGRAM_FILES = 38;
constexpr int32_t PLAT_CSIDL_SYSTEMX86 = 41;
constexpr int32_t PLAT_CSIDL_PROGRAM_FILESX86 = 42;
constexpr int32_t PLAT_CSIDL_PROGRAM_FILES_COMMON = 43;
constexpr int32_t PLAT_CSIDL_PROGRAM_FILES_COMMONX86 = 44;
constexpr uint32_t PLAT_SHGFP_TYPE_CURRENT = 0;
// Flag bits that may ride on an identifier; CREATE makes a missing folder.
constexpr int32_t PLAT_CSIDL_FLAG_CREATE = 0x8000;
constexpr int32_t PLAT_CSIDL_FLAG_MASK = 0xFF00;

// Result codes of the call (the shell's HRESULT values).
constexpr int32_t PLAT_S_OK = 0;
constexpr int32_t PLAT_E_FAIL = static_cast<int32_t>(0x80004005);
constexpr int32_t PLAT_E_INVALIDARG = static_cast<int32_t>(0x80070057);

// SHGetFolderPathW: copies the folder's path with its terminator into path,
// a buffer of PLAT_MAX_PATH units; with PLAT_CSIDL_FLAG_CREATE a missing
// folder is made with its missing parents (PLAT_E_FAIL when it cannot be). window and token have no meaning on this
// host; flags is accepted as given. PLAT_S_OK; PLAT_E_INVALIDARG for a null
// buffer or an identifier the layer does not know; PLAT_E_FAIL for a folder
// the host does not have or a path that does not fit (the buffer then holds
// an empty string).
int32_t plat_get_folder_path_w(void* window, int32_t folder, PlatHandle token, uint32_t flags, char16_t* path);
