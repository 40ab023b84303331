/* Keeps the Wine session's desktop open while the tests run. Wine closes a
 * desktop a moment after the last program that uses it has ended, and a
 * program that starts just then finds no desktop ("The explorer process
 * failed to start") and can open no window. Started once by the session,
 * ended with it. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int show) {
  (void)instance;
  (void)previous;
  (void)arguments;
  (void)show;
  GetDesktopWindow();  /* the process now uses the desktop */
  Sleep(INFINITE);
  return 0;
}
