/*
 * Checks report_placement against a table of work areas and text sizes, each row giving the
 * expected window position and size; whatever the row, every result must also lie wholly inside
 * its work area, including one that does not start at 0.
 */
#include <string>

#include <gtest/gtest.h>

#include "ui/report_window.h"

namespace {

TEST(ReportPlacement, AsLargeAsTheTextNeedsNeverLargerThanTheWorkAreaAndCentredInIt) {
  struct Case {
    const char* note;
    PlatRect area;
    int text_width, text_height;
    int x, y, width, height;
  } const cases[] = {
      // The text box adds 20 each way, the frame 16 x 39, the margins 16 x
      // 24 and the buttons' row 26.
      {"a short report on a large screen", {0, 0, 1920, 1040}, 500, 300, 684, 315, 552, 409},
      {"the long report of a cut-off run on 1024 x 768 with a taskbar", {0, 0, 1024, 738}, 760,
       1300, 106, 0, 812, 738},
      {"a line wider than the screen", {0, 0, 1024, 768}, 3000, 200, 0, 229, 1024, 309},
      {"a work area that does not start at 0", {100, 50, 900, 650}, 2000, 2000, 100, 50, 800, 600},
      {"a tiny text still gets a usable window", {0, 0, 1024, 768}, 10, 10, 332, 264, 360, 240},
      {"a work area smaller than that minimum", {0, 0, 300, 200}, 10, 10, 0, 0, 300, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // The 20, 16 and 39 are the text box's padding and the frame's size from the comment above.
    // For 500 x 300 the width is 500 + 20 + 16 + 16 = 552 and the height 300 + 20 + 39 + 24 + 26 =
    // 409, centred at (1920 - 552) / 2 = 684 and (1040 - 409) / 2 = 315.
    ReportPlacement at = report_placement(c.area, c.text_width, c.text_height, 20, 16, 39);
    EXPECT_EQ(at.x, c.x);
    EXPECT_EQ(at.y, c.y);
    EXPECT_EQ(at.width, c.width);
    EXPECT_EQ(at.height, c.height);
    // Besides the exact values, the window must stay inside the area on all four sides.
    EXPECT_GE(at.x, c.area.left);
    EXPECT_GE(at.y, c.area.top);
    EXPECT_LE(at.x + at.width, c.area.right);
    EXPECT_LE(at.y + at.height, c.area.bottom);
  }
}

}  // namespace
