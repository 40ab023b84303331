// The system DLLs the launcher needs only now and then (WinINet for an
// update, the shell for the browser, the common controls for the download
// dialog), loaded on first use and only from the system folder: the
// launcher's own folder is the game folder, where mods, patches and
// downloads put files, and a DLL found there would run in every start.
#pragma once

#include <windows.h>

enum SystemDll { kWininetDll, kShell32Dll, kComctl32Dll };

// From now on, DLLs this process loads come from the system folder only,
// where the system can say so (Windows 8, and 7 and Vista with their update).
void restrict_dll_search();

// The address of `function` in the system's own `dll`, which is loaded from
// the system folder on first use; null when the DLL or the function cannot
// be had.
FARPROC system_function(SystemDll dll, const char* function);

// A function address as the type it is called through.
template <typename Function>
Function function_as(FARPROC address) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}
