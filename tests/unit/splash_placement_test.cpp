#include <gtest/gtest.h>

#include "ui/splash.h"

namespace {

TEST(SplashPlacement, CentresWithTruncatingHalves) {
  struct Case {
    int right, bottom, x, y;
  } const cases[] = {
      {1024, 768, 302, 234},
      {1025, 769, 302, 234},  // odd sizes truncate
      {1920, 1080, 750, 390},
      {420, 300, 0, 0},
      {400, 200, -10, -50},   // a desktop smaller than the picture
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.right) + "x" + std::to_string(c.bottom));
    SplashPlacement at = splash_placement(c.right, c.bottom);
    EXPECT_EQ(at.x, c.x);
    EXPECT_EQ(at.y, c.y);
    EXPECT_EQ(at.width, 420);
    EXPECT_EQ(at.height, 300);
  }
}

TEST(SplashClock, CountsOnlyWhileVisible) {
  // Times start just below the tick count's wrap: differences survive it.
  const unsigned t0 = 0xFFFFF000u;
  struct Step {
    const char* note;
    char action;  // 's' start, 'h' hide, 'v' show again, '?' only look
    unsigned at;  // ms after t0
    unsigned left;
  } const steps[] = {
      {"opened", 's', 0, 5000},
      {"3 s shown", '?', 3000, 2000},
      {"hidden for an offer", 'h', 3000, 2000},
      {"hidden a minute", '?', 63000, 2000},
      {"hidden twice changes nothing", 'h', 64000, 2000},
      {"shown again", 'v', 64000, 2000},
      {"shown twice changes nothing", 'v', 65000, 1000},
      {"the rest shown", '?', 66000, 0},
      {"and past it", '?', 90000, 0},
  };
  SplashClock clock;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.note);
    unsigned now = t0 + step.at;
    if (step.action == 's') clock_start(&clock, now);
    if (step.action == 'h') clock_hide(&clock, now);
    if (step.action == 'v') clock_show(&clock, now);
    EXPECT_EQ(clock_left(clock, now), step.left);
  }
}

}  // namespace
