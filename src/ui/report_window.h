// The self-check's report in a window of its own: the text in a read-only,
// selectable box that scrolls both ways and never wraps (the report wraps
// its own prose), with Copy and Close; sized to fit the screen's work area.
#pragma once

#include "platform/platform.h"

// Shows `text` (UTF-8, lines ending in "\n") under `caption` until the
// player closes it; Copy puts the whole text on the clipboard.
void show_report_window(const char* text, const char* caption);

// Where the window goes and how large it is, outer frame included.
struct ReportPlacement {
  int x;
  int y;
  int width;
  int height;
};

// Space around the text box and the buttons, and the buttons' size, in
// pixels.
const int kReportMargin = 8;
const int kReportButtonWidth = 88;
const int kReportButtonHeight = 26;
// Below this the window is of no use; the work area wins when it is smaller.
const int kReportMinWidth = 360;
const int kReportMinHeight = 240;

// The window for a text of `text_width` x `text_height` pixels in a box that
// adds `box_extra` pixels each way (border, scroll bars), under a frame that
// adds `frame_width` x `frame_height`: as large as the text needs, never
// larger than `work_area`, centred in it.
ReportPlacement report_placement(const PlatRect& work_area, int text_width, int text_height,
                                 int box_extra, int frame_width, int frame_height);
