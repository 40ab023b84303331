// The splash window: dialog 101, modeless, painted with bitmap 103. The
// thread that opened it pumps its messages while it waits, so the picture
// is drawn and the window answers while the update check runs behind it.
#include <windows.h>

#include "platform/platform.h"
#include <stdio.h>

#include "platform/win32/messages.h"
#include "request/player_texts.h"
#include "ui/resources/resource.h"
#include "ui/splash.h"
#include "ui/splash_picture.h"

namespace {

struct Splash {
  HINSTANCE instance;  // the module the bitmap is loaded from
  HWND window;         // null when none is open
  SplashClock clock;
  // The job: set before its thread starts and only read by it afterwards.
  void (*routine)(void*);
  void* parameter;
  HWND notify_window;     // the splash, or null when none could be shown
  DWORD notify_thread;    // else the splash's thread
  // Only the splash's own thread touches these.
  bool job_running;
  bool job_ended;  // ended, and not yet reported by wait_splash
  unsigned job_started;
  unsigned job_bound_ms;
  // The check of the files: shown once a percentage has come.
  bool progress_shown;
  unsigned progress;
};

// One splash per process.
Splash g_splash;

void on_init_dialog(HWND dialog) {
  RECT desktop;
  GetClientRect(GetDesktopWindow(), &desktop);
  SplashPlacement at = splash_placement(desktop.right, desktop.bottom);
  SetWindowPos(dialog, HWND_TOP, at.x, at.y, at.width, at.height, SWP_NOOWNERZORDER);
}

// Rows of the picture unpacked at a time: with the window's own pixels, all
// the memory a paint needs.
const unsigned kBandRows = 10;

// Draws a run-length encoded picture (RLE8) band by band, straight from
// the program's resource, so no bitmap of the whole picture is made. False
// when the picture is of another kind.
bool paint_packed_picture(HDC target) {
  HRSRC found = FindResourceA(g_splash.instance, MAKEINTRESOURCEA(IDB_SPLASH), RT_BITMAP);
  HGLOBAL loaded = found ? LoadResource(g_splash.instance, found) : nullptr;
  const void* resource = loaded ? LockResource(loaded) : nullptr;
  RlePicture picture;
  if (!resource || !open_rle_picture(resource, SizeofResource(g_splash.instance, found),
                                     kSplashWidth, &picture)) {
    return false;
  }
  uint32_t band[kSplashWidth * kBandRows];
  BITMAPINFO info;
  ZeroMemory(&info, sizeof info);
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(picture.width);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // The picture's rows come from the bottom up; its top row lands at y 0.
  int top = static_cast<int>(picture.height);
  while (unsigned rows = unpack_rle_rows(&picture, band, kBandRows)) {
    top -= static_cast<int>(rows);
    info.bmiHeader.biHeight = static_cast<LONG>(rows);
    SetDIBitsToDevice(target, 0, top, picture.width, rows, 0, 0, 0, rows, band, &info,
                      DIB_RGB_COLORS);
  }
  return true;
}

// Any other picture: a bitmap of it, loaded anew for every paint and
// released at once.
void paint_loaded_picture(HDC target) {
  HBITMAP picture = LoadBitmapA(g_splash.instance, MAKEINTRESOURCEA(IDB_SPLASH));
  HDC memory = CreateCompatibleDC(target);
  HGDIOBJ previous = SelectObject(memory, picture);
  BitBlt(target, 0, 0, kSplashWidth, kSplashHeight, memory, 0, 0, SRCCOPY);
  SelectObject(memory, previous);
  DeleteDC(memory);
  DeleteObject(picture);
}

// The strip across the picture's foot that says how far the check is.
const int kProgressStripHeight = 20;

RECT progress_strip() {
  RECT strip = {0, kSplashHeight - kProgressStripHeight, kSplashWidth, kSplashHeight};
  return strip;
}

// White on black, so it reads on any picture.
void paint_progress(HDC target) {
  if (!g_splash.progress_shown) return;
  RECT strip = progress_strip();
  FillRect(target, &strip, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  char text[96];
  snprintf(text, sizeof text, kCheckingFilesText, g_splash.progress);
  SetBkMode(target, TRANSPARENT);
  SetTextColor(target, RGB(255, 255, 255));
  HGDIOBJ previous = SelectObject(target, GetStockObject(DEFAULT_GUI_FONT));
  DrawTextA(target, text, -1, &strip, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(target, previous);
}

void on_paint(HWND dialog) {
  PAINTSTRUCT paint;
  HDC target = BeginPaint(dialog, &paint);
  if (!paint_packed_picture(target)) {
    paint_loaded_picture(target);
  }
  paint_progress(target);
  EndPaint(dialog, &paint);
}

void on_progress(HWND dialog, unsigned percent) {
  g_splash.progress_shown = true;
  g_splash.progress = percent > 100 ? 100 : percent;
  RECT strip = progress_strip();
  InvalidateRect(dialog, &strip, FALSE);
}

void on_job_ended() {
  if (!g_splash.job_running) return;  // it overran its bound: nobody waits for it
  g_splash.job_running = false;
  g_splash.job_ended = true;
}

INT_PTR CALLBACK splash_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      on_init_dialog(dialog);
      break;
    case WM_PAINT:
      on_paint(dialog);
      break;
    case kMsgSplashJobEnded:
      on_job_ended();
      break;
    case kMsgSplashProgress:
      on_progress(dialog, static_cast<unsigned>(wparam));
      break;
  }
  return FALSE;
}

// The worker: runs the job, then tells the splash's thread. Should the
// splash be closed by then (the job overran its bound), the message goes
// nowhere.
void job_thread(void*) {
  g_splash.routine(g_splash.parameter);
  if (g_splash.notify_window) {
    PostMessageA(g_splash.notify_window, kMsgSplashJobEnded, 0, 0);
  } else {
    PostThreadMessageA(g_splash.notify_thread, kMsgSplashJobEnded, 0, 0);
  }
}

// Milliseconds until the job overruns its bound; 0 once it has.
unsigned job_time_left(unsigned now) {
  unsigned used = now - g_splash.job_started;
  return used >= g_splash.job_bound_ms ? 0 : g_splash.job_bound_ms - used;
}

void pump_messages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    // The job's end comes as a message to the splash; it is also taken here
    // when no splash could be shown.
    if (message.message == kMsgSplashJobEnded && message.hwnd == nullptr) on_job_ended();
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

}  // namespace

bool open_splash(PlatInstance instance) {
  g_splash.instance = static_cast<HINSTANCE>(instance);
  g_splash.window = CreateDialogParamA(g_splash.instance, MAKEINTRESOURCEA(IDD_SPLASH), nullptr,
                                       splash_proc, 0);
  if (!g_splash.window) return false;
  clock_start(&g_splash.clock, GetTickCount());
  ShowWindow(g_splash.window, SW_SHOW);
  // Drawn now, not when the first wait pumps: the player sees it at once.
  UpdateWindow(g_splash.window);
  return true;
}

bool start_splash_job(void (*routine)(void*), void* parameter, unsigned bound_ms) {
  g_splash.routine = routine;
  g_splash.parameter = parameter;
  g_splash.notify_window = g_splash.window;
  g_splash.notify_thread = GetCurrentThreadId();
  g_splash.job_started = GetTickCount();
  g_splash.job_bound_ms = bound_ms;
  g_splash.job_running = plat_start_thread(job_thread, nullptr);
  return g_splash.job_running;
}

SplashWait wait_splash() {
  // A splash left hidden would never see its five seconds end.
  show_splash_again();
  for (;;) {
    pump_messages();
    if (g_splash.job_ended) {
      g_splash.job_ended = false;
      return kSplashJobEnded;
    }
    unsigned now = GetTickCount();
    DWORD wait = INFINITE;
    if (g_splash.job_running) {
      wait = job_time_left(now);
      if (wait == 0) {
        g_splash.job_running = false;
        return kSplashJobLate;
      }
    } else {
      // Without a window there is nothing to show: the five seconds are over.
      if (!g_splash.window) return kSplashOver;
      unsigned left = clock_left(g_splash.clock, now);
      if (left == 0) return kSplashOver;
      wait = left;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
  }
}

void splash_show_progress(unsigned percent) {
  // Read on the worker's thread: the window lives until the main thread
  // closes it, which it does only after the job has ended.
  HWND window = g_splash.window;
  if (window) PostMessageA(window, kMsgSplashProgress, percent, 0);
}

void hide_splash() {
  if (!g_splash.window) return;
  ShowWindow(g_splash.window, SW_HIDE);
  clock_hide(&g_splash.clock, GetTickCount());
}

void show_splash_again() {
  if (!g_splash.window || g_splash.clock.visible) return;
  // Its five seconds already over: shown now it would only flash, unless a
  // job (the check of the files) still runs behind it and shows its
  // progress there.
  if (clock_left(g_splash.clock, GetTickCount()) == 0 && !g_splash.job_running) return;
  clock_show(&g_splash.clock, GetTickCount());
  ShowWindow(g_splash.window, SW_SHOW);
  UpdateWindow(g_splash.window);
}

void close_splash() {
  if (!g_splash.window) return;
  DestroyWindow(g_splash.window);
  g_splash.window = nullptr;
}
