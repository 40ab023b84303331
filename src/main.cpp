// Program entry of both launchers.
#include <windows.h>

#include "launch/run_sequence.h"
#include "platform/win32/system_dlls.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // Before anything else can load a DLL: never from the game folder.
  restrict_dll_search();
  return run_launcher(instance);
}
