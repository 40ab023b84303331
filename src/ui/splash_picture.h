// The splash picture unpacked a band of rows at a time. A run-length
// encoded picture (RLE8) made into a whole bitmap first costs a copy of all
// its pixels in memory; unpacked band by band into a small buffer it costs
// only the band, and draws the same pixels.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Pixels are 32 bits, as a 32-bit DIB holds them: blue in the low byte,
// then green, then red, the high byte 0.
struct RlePicture {
  const uint8_t* packed;  // the run-length encoded rows, bottom row first
  size_t packed_size;
  size_t at;              // the next byte of `packed` to read
  uint32_t palette[256];  // entries past the picture's own are black
  unsigned width;
  unsigned height;
  unsigned x;
  unsigned row;           // where the next pixel lands, counted from the bottom row, 0
  unsigned next_band;     // the lowest row the next unpack_rle_rows fills
  bool ended;             // the end-of-picture mark, or the data, is reached
};

// Reads a bitmap resource (a BITMAPINFOHEADER of 40 bytes or more, its
// palette, the packed rows) of `size` bytes. False unless it is an RLE8
// picture, bottom-up, at most `max_width` pixels wide, whose header and
// palette lie inside it.
bool open_rle_picture(const void* resource, size_t size, unsigned max_width,
                      RlePicture* picture);

// Unpacks the next `rows` rows up (fewer at the top of the picture) into
// `pixels`, `picture->width` pixels a row, the lowest row first, and
// returns how many it filled. Pixels the data leaves out (skipped by a
// delta, or after an early end of line or of the picture) are black, as a
// bitmap made from the picture has them; pixels past the right edge are
// dropped.
unsigned unpack_rle_rows(RlePicture* picture, uint32_t* pixels, unsigned rows);
