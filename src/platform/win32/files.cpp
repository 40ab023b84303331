// Files, settings file and registry over Win32.
#include <windows.h>
#include <stdio.h>

#include "platform/platform.h"

bool plat_rename(const char* from, const char* to) { return MoveFileA(from, to) != 0; }

void plat_read_profile_string(const char* section, const char* key, const char* fallback,
                              char* buffer, unsigned size, const char* file) {
  GetPrivateProfileStringA(section, key, fallback, buffer, size, file);
}

bool plat_read_machine_registry(const char* key_path, const char* value_name, void* data,
                                unsigned* size) {
  HKEY key;
  // The 32-bit view, where the host's 32-bit installer wrote its key, in a
  // 64-bit build too.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_path, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key) !=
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

PlatHandle plat_create_file(const char* name) {
  HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

PlatHandle plat_open_file_at_end(const char* name, unsigned* size) {
  HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  LARGE_INTEGER length;
  LARGE_INTEGER end = {};
  if (!GetFileSizeEx(file, &length) || length.QuadPart > 0xFFFFFFFFLL ||
      !SetFilePointerEx(file, end, nullptr, FILE_END)) {
    CloseHandle(file);
    return nullptr;
  }
  *size = static_cast<unsigned>(length.QuadPart);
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

bool plat_write_text_file(const char* name, const char* text) {
  FILE* file = fopen(name, "w");
  if (!file) return false;
  bool ok = fputs(text, file) >= 0;
  if (fclose(file) != 0) ok = false;
  return ok;
}
