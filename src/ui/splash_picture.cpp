#include "ui/splash_picture.h"

#include <string.h>

namespace {

const unsigned kHeaderSize = 40;  // BITMAPINFOHEADER
const uint32_t kRle8 = 1;         // BI_RLE8

uint32_t read_u32(const uint8_t* at) {
  return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

uint16_t read_u16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

// Writes `count` pixels of `colour` at the current place of a row inside
// the band that starts at row `first`; what lies past the right edge is
// dropped.
void put_run(RlePicture* picture, uint32_t* pixels, unsigned first, unsigned count,
             uint32_t colour) {
  uint32_t* row = pixels + static_cast<size_t>(picture->row - first) * picture->width;
  for (; count > 0 && picture->x < picture->width; --count) row[picture->x++] = colour;
  picture->x += count;  // past the edge: only where the next pixel would land
}

}  // namespace

bool open_rle_picture(const void* resource, size_t size, unsigned max_width,
                      RlePicture* picture) {
  const uint8_t* bytes = static_cast<const uint8_t*>(resource);
  if (!bytes || size < kHeaderSize) return false;
  uint32_t header_size = read_u32(bytes);
  int32_t width = static_cast<int32_t>(read_u32(bytes + 4));
  int32_t height = static_cast<int32_t>(read_u32(bytes + 8));
  uint16_t bits = read_u16(bytes + 14);
  uint32_t compression = read_u32(bytes + 16);
  uint32_t packed_size = read_u32(bytes + 20);
  uint32_t colours = read_u32(bytes + 32);
  if (colours == 0) colours = 256;
  // A top-down picture cannot be run-length encoded.
  if (header_size < kHeaderSize || header_size > size || width <= 0 || height <= 0 ||
      static_cast<unsigned>(width) > max_width || bits != 8 || compression != kRle8 ||
      colours > 256 || colours * 4 > size - header_size) {
    return false;
  }
  size_t start = header_size + colours * 4;
  memset(picture, 0, sizeof *picture);
  for (uint32_t i = 0; i < colours; ++i) {
    picture->palette[i] = read_u32(bytes + header_size + i * 4) & 0x00FFFFFFu;
  }
  picture->packed = bytes + start;
  picture->packed_size = size - start;
  if (packed_size != 0 && packed_size < picture->packed_size) picture->packed_size = packed_size;
  picture->width = static_cast<unsigned>(width);
  picture->height = static_cast<unsigned>(height);
  return true;
}

unsigned unpack_rle_rows(RlePicture* picture, uint32_t* pixels, unsigned rows) {
  RlePicture& p = *picture;
  unsigned first = p.next_band;
  if (first >= p.height || rows == 0) return 0;
  unsigned count = rows < p.height - first ? rows : p.height - first;
  unsigned end = first + count;
  memset(pixels, 0, static_cast<size_t>(count) * p.width * sizeof *pixels);
  p.next_band = end;
  // A delta can move the next pixel past this band: its rows wait for the
  // next call, which starts where this one stopped.
  while (!p.ended && p.row < end) {
    if (p.packed_size - p.at < 2) {
      p.ended = true;
      break;
    }
    uint8_t length = p.packed[p.at];
    uint8_t value = p.packed[p.at + 1];
    p.at += 2;
    if (length > 0) {  // a run of one colour
      put_run(&p, pixels, first, length, p.palette[value]);
      continue;
    }
    switch (value) {
      case 0:  // end of line
        ++p.row;
        p.x = 0;
        break;
      case 1:  // end of picture
        p.ended = true;
        break;
      case 2:  // delta: right, then up
        if (p.packed_size - p.at < 2) {
          p.ended = true;
          break;
        }
        p.x += p.packed[p.at];
        p.row += p.packed[p.at + 1];
        p.at += 2;
        break;
      default: {  // `value` pixels as they are, padded to an even count
        size_t left = p.packed_size - p.at;
        unsigned taken = value <= left ? value : static_cast<unsigned>(left);
        for (unsigned i = 0; i < taken; ++i) {
          put_run(&p, pixels, first, 1, p.palette[p.packed[p.at + i]]);
        }
        if (taken < value) {
          p.ended = true;
          break;
        }
        p.at += value + (value & 1u);
        if (p.at > p.packed_size) p.at = p.packed_size;
        break;
      }
    }
  }
  return count;
}
