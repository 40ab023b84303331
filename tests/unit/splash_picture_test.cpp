/*
 * Builds RLE8 bitmap resources in memory and checks which headers open_rle_picture accepts and how
 * unpack_rle_rows expands the pixels. resource() writes a 40-byte info header, four palette
 * entries and the packed bytes. unpack() opens them with a 16-pixel row limit, pulls rows band by
 * band into one reused buffer and spells each pixel as a letter, so a whole picture compares as
 * one string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/splash_picture.h"

namespace {

// Palette entries a..d as a BMP stores them (blue, green, red, 0); entry
// 'a' is not black, so a skipped pixel can be told from a pixel of colour 0.
const uint32_t kColours[] = {0x00102030u, 0x00405060u, 0x00708090u, 0x00A0B0C0u};

// Appends value least significant byte first, which is the byte order of every BMP header field.
void put_u32(std::vector<uint8_t>* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A bitmap resource: its header, four colours and `packed`.
std::vector<uint8_t> resource(int width, int height, const std::vector<uint8_t>& packed,
                              uint16_t bits = 8, uint32_t compression = 1) {
  std::vector<uint8_t> out;
  put_u32(&out, 40);
  put_u32(&out, static_cast<uint32_t>(width));
  put_u32(&out, static_cast<uint32_t>(height));
  out.push_back(1);
  out.push_back(0);
  out.push_back(static_cast<uint8_t>(bits));
  out.push_back(static_cast<uint8_t>(bits >> 8));
  // In the BMP format, compression 1 is RLE8. The second test also writes 0 (none) and 2 (RLE4).
  put_u32(&out, compression);
  put_u32(&out, static_cast<uint32_t>(packed.size()));
  put_u32(&out, 0);
  put_u32(&out, 0);
  put_u32(&out, 4);  // colours used
  put_u32(&out, 0);
  for (uint32_t colour : kColours) put_u32(&out, colour | 0xFF000000u);  // the 4th byte is not colour
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

std::vector<uint8_t> without_last_byte(std::vector<uint8_t> bytes) {
  bytes.pop_back();
  return bytes;
}

// The picture as letters, the lowest row first: 'a'..'d' a palette entry,
// '.' black, '?' anything else.
std::string unpack(const std::vector<uint8_t>& bytes, unsigned band) {
  RlePicture picture;
  if (!open_rle_picture(bytes.data(), bytes.size(), 16, &picture)) return "not opened";
  // Every slot starts as a value that is neither 0 nor a palette colour, so a pixel the unpacker
  // never writes shows as '?' instead of passing for black.
  std::vector<uint32_t> pixels(band * picture.width, 0xDEADBEEFu);
  std::string text;
  // Each call fills at most band rows from the start of pixels and returns how many it filled; 0
  // ends the loop.
  while (unsigned rows = unpack_rle_rows(&picture, pixels.data(), band)) {
    for (unsigned i = 0; i < rows * picture.width; ++i) {
      char letter = pixels[i] == 0 ? '.' : '?';
      for (int c = 0; c < 4; ++c) {
        if (pixels[i] == kColours[c]) letter = static_cast<char>('a' + c);
      }
      text += letter;
      if ((i + 1) % picture.width == 0) text += '|';
    }
  }
  return text;
}

TEST(SplashPicture, UnpacksEachBandAsTheWholePicture) {
  struct Case {
    const char* note;
    int width, height;
    std::vector<uint8_t> packed;
    const char* rows;  // the lowest row first
  } const cases[] = {
      {"runs and ends of line", 4, 3, {4, 0, 0, 0, 2, 1, 2, 2, 0, 0, 1, 3, 3, 1, 0, 1},
       "aaaa|bbcc|dbbb|"},
      {"pixels as they are, an odd count padded", 4, 2, {0, 3, 3, 2, 1, 0, 1, 0, 0, 0, 0, 4, 0, 1, 2, 3, 0, 1},
       "dcba|abcd|"},
      {"a delta skips pixels and rows, across bands", 3, 4, {1, 1, 0, 2, 0, 2, 1, 2, 0, 1},
       "b..|...|.c.|...|"},
      {"a run past the right edge is cut there", 3, 2, {5, 1, 0, 0, 1, 2, 0, 1}, "bbb|c..|"},
      {"an early end of the picture leaves the rest black", 2, 3, {2, 3, 0, 0, 1, 0, 0, 1},
       "dd|a.|..|"},
      {"data cut inside a run of pixels as they are", 4, 2, {0, 4, 1, 2}, "bc..|....|"},
      {"data cut inside a delta", 2, 2, {1, 3, 0, 2, 1}, "d.|..|"},
      {"data without an end mark", 2, 2, {2, 2}, "cc|..|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    std::vector<uint8_t> bytes = resource(c.width, c.height, c.packed);
    // Bands of 1 and 2 split every picture at each row or each pair of rows. A band of 3 leaves a
    // short last band on every height but 3, and 16 takes each picture in one call. In the 4x3
    // first case, {4,0} is a run of four of entry a and {0,0} ends the line. Then {2,1}{2,2} give
    // bbcc, {1,3}{3,1} give dbbb, and {0,1} ends the picture.
    for (unsigned band : {1u, 2u, 3u, 16u}) {
      SCOPED_TRACE("band of " + std::to_string(band) + " rows");
      EXPECT_EQ(unpack(bytes, band), c.rows);
    }
  }
}

TEST(SplashPicture, OpensOnlyAnRle8PictureThatFits) {
  const std::vector<uint8_t> packed = {1, 0, 0, 1};
  struct Case {
    const char* note;
    std::vector<uint8_t> bytes;
    bool opens;
  } const cases[] = {
      {"RLE8", resource(16, 1, packed), true},
      {"wider than the band allows", resource(17, 1, packed), false},
      {"24 bits a pixel", resource(16, 1, packed, 24, 0), false},
      {"8 bits, not packed", resource(16, 1, packed, 8, 0), false},
      {"RLE4", resource(16, 1, packed, 4, 2), false},
      {"top-down", resource(16, -1, packed), false},
      {"no width", resource(0, 1, packed), false},
      {"palette cut short", without_last_byte(resource(16, 1, {})), false},
      {"header cut short", std::vector<uint8_t>(39, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    RlePicture picture;
    EXPECT_EQ(open_rle_picture(c.bytes.data(), c.bytes.size(), 16, &picture), c.opens);
  }
}

}  // namespace
