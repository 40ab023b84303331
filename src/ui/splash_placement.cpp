/*
 * Centres the splash and keeps its clock; clock_hide banks the visible milliseconds and clock_show
 * restarts timing, so clock_left counts only visible time toward the five seconds.
 */
#include "ui/splash.h"

SplashPlacement splash_placement(int right, int bottom) {
  SplashPlacement placement;
  // For example, a desktop 1365 wide gives x = 682 - 210 = 472, because each half truncates.
  placement.x = right / 2 - kSplashWidth / 2;
  placement.y = bottom / 2 - kSplashHeight / 2;
  placement.width = kSplashWidth;
  placement.height = kSplashHeight;
  return placement;
}

void clock_start(SplashClock* clock, unsigned now) {
  clock->visible_ms = 0;
  clock->shown_at = now;
  clock->visible = true;
}

void clock_hide(SplashClock* clock, unsigned now) {
  if (!clock->visible) return;
  // Unsigned subtraction stays correct across a tick wrap.
  clock->visible_ms += now - clock->shown_at;
  clock->visible = false;
}

void clock_show(SplashClock* clock, unsigned now) {
  if (clock->visible) return;
  clock->shown_at = now;
  clock->visible = true;
}

unsigned clock_left(const SplashClock& clock, unsigned now) {
  unsigned shown = clock.visible_ms;
  if (clock.visible) shown += now - clock.shown_at;
  return shown >= kSplashMilliseconds ? 0 : kSplashMilliseconds - shown;
}
