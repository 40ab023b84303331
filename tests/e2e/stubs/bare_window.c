/* The floor the launcher's memory is measured against: a bare windowed
 * program that shows a 420 x 300 popup for five seconds, as the splash
 * does, then starts "generals.exe" the way the launcher does and waits for
 * it. With BARE_LOAD_WININET set it loads WinINet first, as a launcher whose
 * update check runs does. */
#include <windows.h>
#include <stdlib.h>

#include "start_and_wait.h"

static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_TIMER) {
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int show) {
  (void)previous;
  (void)arguments;
  (void)show;
  if (getenv("BARE_LOAD_WININET")) LoadLibraryA("wininet.dll");
  WNDCLASSA window_class;
  ZeroMemory(&window_class, sizeof window_class);
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = instance;
  window_class.lpszClassName = "BareWindow";
  RegisterClassA(&window_class);
  HWND window = CreateWindowExA(WS_EX_TOPMOST, "BareWindow", "", WS_POPUP | WS_VISIBLE, 302, 234,
                                420, 300, NULL, NULL, instance, NULL);
  SetTimer(window, 1, 5000, NULL);
  MSG message;
  while (GetMessageA(&message, NULL, 0, 0) > 0) DispatchMessageA(&message);

  return start_target_and_wait();
}
