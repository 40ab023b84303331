#include "platform/win32/system_dlls.h"

namespace {

struct DllSlot {
  const char* name;
  HMODULE module;  // null until loaded; never unloaded
};

// Indexed by SystemDll.
DllSlot g_dlls[] = {
    {"wininet.dll", nullptr},
    {"shell32.dll", nullptr},
    {"comctl32.dll", nullptr},
};

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

HMODULE load_from_system_folder(const char* name) {
  HMODULE module = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module) return module;
  // A system that does not know the flag refuses it: the full path then,
  // whose own imports are looked for beside it.
  char path[MAX_PATH];
  UINT length = GetSystemDirectoryA(path, MAX_PATH);
  size_t name_length = lstrlenA(name);
  if (length == 0 || length + 1 + name_length >= MAX_PATH) return nullptr;
  path[length] = '\\';
  CopyMemory(path + length + 1, name, name_length + 1);
  return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace

void restrict_dll_search() {
  typedef BOOL(WINAPI * SetDefaultDllDirectoriesFunction)(DWORD);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  SetDefaultDllDirectoriesFunction set_default = function_as<SetDefaultDllDirectoriesFunction>(
      kernel ? GetProcAddress(kernel, "SetDefaultDllDirectories") : nullptr);
  if (set_default) set_default(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Older systems: at least the current folder leaves the search.
  SetDllDirectoryA("");
}

FARPROC system_function(SystemDll dll, const char* function) {
  DllSlot& slot = g_dlls[dll];
  HMODULE module = static_cast<HMODULE>(InterlockedCompareExchangePointer(
      reinterpret_cast<PVOID volatile*>(&slot.module), nullptr, nullptr));
  if (!module) {
    // Two threads that load at once get the same module; the second load
    // only raises its count.
    module = load_from_system_folder(slot.name);
    if (!module) return nullptr;
    InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&slot.module), module);
  }
  return GetProcAddress(module, function);
}
