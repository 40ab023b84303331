// The five-second splash picture. It is on screen from right after the
// folder's lock and repair until the run goes on to the game, and a job (the
// update check) can run behind it on a worker thread meanwhile.
#pragma once

#include "platform/platform.h"

// What a wait on the splash ended with.
enum SplashWait {
  kSplashJobEnded,  // the job has ended: its results may be read now
  kSplashJobLate,   // the job ran past its bound: its results are never read
  kSplashOver,      // five visible seconds have passed, and no job runs
};

// Shows dialog 101 of `instance`, modeless and at once, and starts counting
// its five seconds. False when it cannot be shown; every call below is then
// harmless and waits on nothing but the job.
bool open_splash(PlatInstance instance);
// Runs `routine(parameter)` on a worker thread; the splash learns of its
// end. One job per splash; the routine must show no window and not end the
// process. `bound_ms`: how long the run waits for it at most, from now.
bool start_splash_job(void (*routine)(void*), void* parameter, unsigned bound_ms);
// Shows a hidden splash again (as show_splash_again does), then keeps it on
// screen and its window answering until the job has ended or overrun its
// bound (each reported once), or until five visible seconds have passed with
// no job running.
SplashWait wait_splash();
// From any thread: shows on the splash how far the check of the files has
// come (`percent`, 0 to 100), as a line across the picture's foot. Nothing
// when no splash is open.
void splash_show_progress(unsigned percent);
// Takes the splash off the screen while a box or the download dialog is
// shown; its seconds stop counting until it is shown again.
void hide_splash();
// Shows a hidden splash again for the rest of its five seconds; one whose
// five seconds are over stays hidden, unless a job still runs behind it.
void show_splash_again();
// Closes the splash for good.
void close_splash();

struct SplashPlacement {
  int x;
  int y;
  int width;
  int height;
};

const int kSplashWidth = 420;
const int kSplashHeight = 300;
const unsigned kSplashMilliseconds = 5000;

// Centres the 420 x 300 picture on a desktop whose client rectangle ends at
// (right, bottom); each half truncates.
SplashPlacement splash_placement(int right, int bottom);

// The splash's seconds, counted only while it is visible. Times are
// plat_tick_count() readings; differences survive its wrap.
struct SplashClock {
  unsigned visible_ms;  // counted before the current showing
  unsigned shown_at;    // when the current showing began
  bool visible;
};
void clock_start(SplashClock* clock, unsigned now);
void clock_hide(SplashClock* clock, unsigned now);
void clock_show(SplashClock* clock, unsigned now);
// Milliseconds of the five seconds still to show; 0 once they are over.
unsigned clock_left(const SplashClock& clock, unsigned now);
