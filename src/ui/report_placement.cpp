/*
 * Computes the report window's outer size and position from the measured text, the text box's
 * extra pixels and the frame, clamped to the work area and centred in it.
 */
#include "ui/report_window.h"

namespace {

int clamp(int value, int low, int high) {
  if (value > high) value = high;
  return value < low ? low : value;
}

}  // namespace

ReportPlacement report_placement(const PlatRect& work_area, int text_width, int text_height,
                                 int box_extra, int frame_width, int frame_height) {
  int area_width = work_area.right - work_area.left;
  int area_height = work_area.bottom - work_area.top;
  // The text box above a row of buttons, with a margin all round.
  int width = text_width + box_extra + 2 * kReportMargin + frame_width;
  int height = text_height + box_extra + 3 * kReportMargin + kReportButtonHeight + frame_height;
  ReportPlacement placement;
  // The minimum gives way to a smaller work area: with kReportMinWidth 360 and an area 300 wide,
  // the width is clamped to [300, 300], so it is 300.
  placement.width = clamp(width, kReportMinWidth < area_width ? kReportMinWidth : area_width,
                          area_width);
  placement.height = clamp(height, kReportMinHeight < area_height ? kReportMinHeight : area_height,
                           area_height);
  placement.x = work_area.left + (area_width - placement.width) / 2;
  placement.y = work_area.top + (area_height - placement.height) / 2;
  return placement;
}
