// Files, folders, settings file and registry over Win32.
#include <windows.h>
#include <stdio.h>

#include "platform/platform.h"
#include "platform/win32/lock_handle.h"

bool plat_rename(const char* from, const char* to) { return MoveFileA(from, to) != 0; }

namespace {

// The folder's lock while this process holds it; never closed (see
// plat_take_lock). The target's copy is made from it.
HANDLE g_lock = INVALID_HANDLE_VALUE;

}  // namespace

HANDLE lock_handle() { return g_lock; }

LockResult plat_take_lock(const char* name) {
  // A stale file that is read-only, hidden or system would refuse the
  // delete-on-close open; a folder of that name is left as it is.
  DWORD attributes = GetFileAttributesA(name);
  const DWORD kInTheWay = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
      (attributes & kInTheWay)) {
    SetFileAttributesA(name, FILE_ATTRIBUTE_NORMAL);
  }
  // Never closed: the system closes it, and so removes the file, when the
  // process (and the game that holds a copy) ends. Shared for reading only,
  // so a second launcher can read who holds it but nobody can write it, and
  // any open for writing (another launcher, the install script's redirect)
  // is refused. The lock of a launcher that has just ended can still be on
  // its way out (a virus scanner holding it a moment longer): while the
  // file is there, access denied is tried again for a second.
  for (int tries = 10;; --tries) {
    HANDLE lock = CreateFileA(name, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                              nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (lock != INVALID_HANDLE_VALUE) {
      g_lock = lock;
      return kLockTaken;
    }
    DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) return kLockHeld;
    DWORD now = GetFileAttributesA(name);
    bool a_file = now != INVALID_FILE_ATTRIBUTES && !(now & FILE_ATTRIBUTE_DIRECTORY);
    if (error != ERROR_ACCESS_DENIED || !a_file || tries == 0) return kLockUnavailable;
    Sleep(100);
  }
}

bool plat_write_lock(const char* text) {
  if (g_lock == INVALID_HANDLE_VALUE) return false;
  // A stale file's old bytes go: the text replaces the whole content.
  DWORD length = lstrlenA(text);
  DWORD written = 0;
  LARGE_INTEGER start = {};
  return SetFilePointerEx(g_lock, start, nullptr, FILE_BEGIN) &&
         WriteFile(g_lock, text, length, &written, nullptr) && written == length &&
         SetEndOfFile(g_lock);
}

void plat_read_lock(const char* name, char* buffer, unsigned size) {
  if (size == 0) return;
  buffer[0] = '\0';
  // Every sharing, so the holder's own access is never in the way.
  HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD read = 0;
  if (!ReadFile(file, buffer, size - 1, &read, nullptr)) read = 0;
  buffer[read] = '\0';
  CloseHandle(file);
}

bool plat_file_in_use(const char* name) {
  // No sharing at all: refused while any other handle to it is open.
  HANDLE file = CreateFileA(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

void plat_read_profile_string(const char* section, const char* key, const char* fallback,
                              char* buffer, unsigned size, const char* file) {
  GetPrivateProfileStringA(section, key, fallback, buffer, size, file);
}

void plat_read_profile_names(const char* section, char* buffer, unsigned size,
                             const char* file) {
  if (size < 2) {
    if (size == 1) buffer[0] = '\0';
    return;
  }
  DWORD length = GetPrivateProfileStringA(section, nullptr, "", buffer, size, file);
  if (length + 2 < size) return;
  // The list was cut, perhaps inside its last name: that name goes.
  DWORD start = length;
  while (start > 0 && buffer[start - 1] != '\0') --start;
  buffer[start] = '\0';
}

namespace {

bool read_machine_registry(REGSAM view, const char* key_path, const char* value_name, void* data,
                           unsigned* size) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_path, 0, KEY_QUERY_VALUE | view, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  DWORD bytes = *size;
  LONG result = RegQueryValueExA(key, value_name, nullptr, nullptr, static_cast<BYTE*>(data), &bytes);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return false;
  *size = bytes;
  return true;
}

}  // namespace

bool plat_read_machine_registry(const char* key_path, const char* value_name, void* data,
                                unsigned* size) {
  // The 32-bit view, where the host's 32-bit installer wrote its key, in a
  // 64-bit build too.
  return read_machine_registry(KEY_WOW64_32KEY, key_path, value_name, data, size);
}

bool plat_read_machine_registry_64(const char* key_path, const char* value_name, void* data,
                                   unsigned* size) {
  return read_machine_registry(KEY_WOW64_64KEY, key_path, value_name, data, size);
}

PlatHandle plat_create_file(const char* name) {
  HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

PlatHandle plat_open_file_at_end(const char* name, uint64_t* size) {
  HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  LARGE_INTEGER length;
  LARGE_INTEGER end = {};
  if (!GetFileSizeEx(file, &length) || !SetFilePointerEx(file, end, nullptr, FILE_END)) {
    CloseHandle(file);
    return nullptr;
  }
  *size = static_cast<uint64_t>(length.QuadPart);
  return file;
}

bool plat_write_file(PlatHandle file, const void* data, unsigned size, unsigned* written) {
  DWORD done = 0;
  BOOL ok = WriteFile(file, data, size, &done, nullptr);
  *written = done;
  return ok != 0;
}

bool plat_delete_file(const char* name) { return DeleteFileA(name) != 0; }

bool plat_file_exists(const char* name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }

bool plat_file_facts(const char* name, uint64_t* size, uint64_t* last_write) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(name, GetFileExInfoStandard, &data)) return false;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  *size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  *last_write = static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 |
                data.ftLastWriteTime.dwLowDateTime;
  return true;
}

bool plat_replace_file(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool plat_flush_file(PlatHandle file) { return FlushFileBuffers(file) != 0; }

bool plat_read_file_start(const char* name, char* buffer, unsigned size, unsigned* read) {
  *read = 0;
  HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  while (*read < size) {
    DWORD done = 0;
    if (!ReadFile(file, buffer + *read, size - *read, &done, nullptr)) {
      ok = false;
      break;
    }
    if (done == 0) break;
    *read += done;
  }
  CloseHandle(file);
  return ok;
}

namespace {

// Room for the longest path Windows knows; only the main thread uses it.
WCHAR g_wide_path[32768];
const DWORD kWidePathSize = sizeof g_wide_path / sizeof g_wide_path[0];

}  // namespace

bool plat_enter_program_folder() {
  // The wide calls, so a folder of any letters is entered whatever the
  // ANSI code page, where the ANSI path would hold '?' for them.
  DWORD length = GetModuleFileNameW(nullptr, g_wide_path, kWidePathSize);
  if (length == 0 || length >= kWidePathSize) return false;
  WCHAR* end = nullptr;
  for (WCHAR* p = g_wide_path; *p; ++p) {
    if (*p == L'\\' || *p == L'/') end = p;
  }
  if (!end) return false;
  // For C:\gamelauncher.exe the folder is the drive's root, C:\ with its
  // backslash.
  if (end == g_wide_path + 2 && g_wide_path[1] == L':') ++end;
  *end = L'\0';
  return SetCurrentDirectoryW(g_wide_path) != 0;
}

bool plat_current_folder(char* buffer, unsigned size) {
  if (size == 0) return false;
  buffer[0] = '\0';
  DWORD length = GetCurrentDirectoryW(kWidePathSize, g_wide_path);
  if (length == 0 || length >= kWidePathSize) return false;
  if (WideCharToMultiByte(CP_UTF8, 0, g_wide_path, -1, buffer, static_cast<int>(size), nullptr,
                          nullptr) == 0) {
    buffer[0] = '\0';  // too long: whatever was written is cut mid-way
    return false;
  }
  return true;
}

bool plat_free_disk_space(uint64_t* bytes) {
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(nullptr, &available, nullptr, nullptr)) return false;
  *bytes = available.QuadPart;
  return true;
}

bool plat_write_text_file(const char* name, const char* text) {
  FILE* file = fopen(name, "w");
  if (!file) return false;
  bool ok = fputs(text, file) >= 0;
  if (fclose(file) != 0) ok = false;
  return ok;
}
