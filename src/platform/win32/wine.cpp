// What Wine tells a program that asks: Wine exports a few functions of its
// own, which Windows has not, so their presence is the test.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/system_dlls.h"

namespace {

FARPROC wine_function(const char* dll, const char* name) {
  HMODULE module = GetModuleHandleA(dll);
  return module ? GetProcAddress(module, name) : nullptr;
}

typedef char*(CDECL* UnixFileName)(LPCWSTR);

// The Unix name of `windows_path` into `buffer` (UTF-8, as Wine gives it).
bool unix_name(UnixFileName get, const WCHAR* windows_path, char* buffer, unsigned size) {
  char* name = get(windows_path);
  if (!name) return false;
  bool fits = static_cast<unsigned>(lstrlenA(name)) < size;
  if (fits) lstrcpynA(buffer, name, size);
  HeapFree(GetProcessHeap(), 0, name);
  return fits;
}

}  // namespace

bool plat_wine_version(char* buffer, unsigned size) {
  typedef const char*(CDECL * GetVersion)();
  GetVersion get = function_as<GetVersion>(wine_function("ntdll.dll", "wine_get_version"));
  if (!get || size == 0) return false;
  lstrcpynA(buffer, get(), size);
  return true;
}

bool plat_wine_paths(char* prefix, char* folder, unsigned size) {
  UnixFileName get =
      function_as<UnixFileName>(wine_function("kernel32.dll", "wine_get_unix_file_name"));
  if (!get || size == 0) return false;
  prefix[0] = folder[0] = '\0';
  // The prefix's drive C: is "<prefix>/dosdevices/c:/".
  const char kDriveC[] = "dosdevices/c:/";
  const int kDriveCLength = sizeof kDriveC - 1;
  if (!unix_name(get, L"C:\\", prefix, size)) return false;
  int length = lstrlenA(prefix);
  if (length <= kDriveCLength || lstrcmpiA(prefix + length - kDriveCLength, kDriveC) != 0) {
    prefix[0] = '\0';
    return false;
  }
  prefix[length - kDriveCLength - 1] = '\0';  // without the slash before "dosdevices"
  WCHAR current[MAX_PATH];
  DWORD current_length = GetCurrentDirectoryW(MAX_PATH, current);
  if (current_length == 0 || current_length >= MAX_PATH) return false;
  return unix_name(get, current, folder, size);
}
