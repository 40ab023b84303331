/* The least a launcher can do: start "generals.exe" the way ours does and
 * wait for it. The benchmark measures our launcher against it. */
#include <windows.h>

#include "start_and_wait.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int show) {
  (void)instance;
  (void)previous;
  (void)arguments;
  (void)show;
  return start_target_and_wait();
}
