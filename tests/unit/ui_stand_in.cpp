// Host stand-ins for the windows only Windows can show. The splash and the
// report window are logged, and the splash's job runs on the calling thread
// when it is started, as if it ended at once; the download dialog runs the worker on the calling
// thread, as if the dialog lived until the worker ended it, and ends with
// what the worker asked for.
#include "platform/test_double/platform_double.h"
#include "ui/download_dialog.h"
#include "ui/download_report.h"
#include "ui/report_window.h"
#include "ui/splash.h"
#include "update/patch_download.h"

bool open_splash(PlatInstance) {
  fake::World& world = fake::world();
  world.log.push_back("splash");
  world.splash_open = world.splash_visible = true;
  world.splash_job_ended = false;
  return true;
}

bool start_splash_job(void (*routine)(void*), void* parameter, unsigned bound_ms) {
  fake::world().log.push_back("splash job, bound " + std::to_string(bound_ms) + " ms");
  routine(parameter);
  fake::world().splash_job_ended = true;
  return true;
}

SplashWait wait_splash() {
  show_splash_again();
  fake::World& world = fake::world();
  if (world.splash_job_ended) {
    world.splash_job_ended = false;
    return world.splash_job_late ? kSplashJobLate : kSplashJobEnded;
  }
  return kSplashOver;
}

void splash_show_progress(unsigned percent) {
  fake::world().log.push_back("splash progress " + std::to_string(percent) + "%");
}

void hide_splash() {
  fake::World& world = fake::world();
  if (!world.splash_open || !world.splash_visible) return;
  world.log.push_back("splash hidden");
  world.splash_visible = false;
}

void show_splash_again() {
  fake::World& world = fake::world();
  if (!world.splash_open || world.splash_visible) return;
  world.log.push_back("splash shown again");
  world.splash_visible = true;
}

void close_splash() {
  fake::World& world = fake::world();
  if (!world.splash_open) return;
  world.log.push_back(world.splash_visible ? "splash closed" : "splash closed hidden");
  world.splash_open = false;
}

void show_report_window(const char* text, const char* caption) {
  fake::world().log.push_back("report window");
  fake::world().report_windows.push_back({text, caption});
}

int run_download_dialog() {
  fake::world().log.push_back("download dialog");
  static int dialog;  // any address stands for the dialog's window
  static DownloadJob job = {&dialog, show_download_report};
  fake::world().dialog_result = kDownloadFailed;
  download_worker(&job);
  // A dialog the player closed, or a cancel queued before the completion,
  // ends the dialog first; the completion then reaches no window.
  if (fake::world().cancel_before_completion || fake::world().window_checks_left == 0) {
    return kDownloadFailed;
  }
  return fake::world().dialog_result;
}

int run_worker_dialog(const DialogWork& work) {
  fake::world().log.push_back(std::string("download dialog ") + work.caption);
  static int dialog;
  *work.dialog = &dialog;
  fake::world().dialog_result = kDownloadFailed;
  work.worker(work.job);
  if (fake::world().cancel_before_completion || fake::world().window_checks_left == 0) {
    return kDownloadFailed;
  }
  return fake::world().dialog_result;
}
