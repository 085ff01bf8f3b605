#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdiplus.h"
#include "tests/support/sandbox.h"

using namespace Gdiplus;

namespace {

uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

std::string Be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

std::string Chunk(const std::string& type, const std::string& data) {
  return Be32(static_cast<uint32_t>(data.size())) + type + data + Be32(Crc32(type + data));
}

enum class Damage { None, Adler32, Crc };

// A 2 x 2 PNG whose image data is one stored deflate block, so that a test can spoil its checksums
// one at a time.
std::string Png(int depth, int colourType, const std::array<std::string, 2>& rows,
                const std::string& chunks = {}, Damage damage = Damage::None) {
  std::string raw;
  for (const std::string& row : rows) raw += '\0' + row;
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  const uint16_t length = static_cast<uint16_t>(raw.size());
  std::string zlib = std::string("\x78\x01\x01", 3) + static_cast<char>(length) +
                     static_cast<char>(length >> 8) + static_cast<char>(~length) +
                     static_cast<char>(~length >> 8) + raw + Be32((b << 16) | a);
  if (damage == Damage::Adler32) zlib.back() ^= 0x55;
  std::string idat = Chunk("IDAT", zlib);
  if (damage == Damage::Crc) idat[16] ^= 0x01;
  const std::string header =
      Be32(2) + Be32(2) + static_cast<char>(depth) + static_cast<char>(colourType) + std::string(3, '\0');
  return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + chunks + idat + Chunk("IEND", "");
}

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// Plain 8-bit pictures, those the skin is made of, take a reader of their own; every other kind must
// come out as before, converted to 8-bit straight alpha with its gamma and transparency applied.
TEST(GdiplusPng, EveryKindReadsToTheSamePixels) {
  const std::array<std::string, 2> rgba = {Bytes({255, 0, 0, 255, 0, 255, 0, 128}),
                                           Bytes({0, 0, 255, 0, 10, 20, 30, 40})};
  const std::array<std::string, 2> rgb = {Bytes({255, 0, 0, 0, 128, 255}), Bytes({1, 2, 3, 200, 100, 50})};
  const std::array<ARGB, 4> rgbaPixels = {0xFFFF0000, 0x8000FF00, 0x000000FF, 0x280A141E};
  struct Case {
    const char* name;
    std::string file;
    Status status;
    PixelFormat format;
    std::array<ARGB, 4> pixels;
  };
  const Case cases[] = {
      {"RGBA", Png(8, 6, rgba), Ok, PixelFormat32bppARGB, rgbaPixels},
      {"RGB", Png(8, 2, rgb), Ok, PixelFormat24bppRGB, {0xFFFF0000, 0xFF0080FF, 0xFF010203, 0xFFC86432}},
      {"RGBA with sRGB and bKGD",
       Png(8, 6, rgba, Chunk("sRGB", Bytes({0})) + Chunk("bKGD", Bytes({0, 9, 0, 9, 0, 9}))), Ok,
       PixelFormat32bppARGB, rgbaPixels},
      // The chunk's CRC covers the compressed stream: zlib's sum after it is not asked for.
      {"RGBA, wrong Adler-32", Png(8, 6, rgba, {}, Damage::Adler32), Ok, PixelFormat32bppARGB, rgbaPixels},
      {"RGBA, wrong CRC", Png(8, 6, rgba, {}, Damage::Crc), UnknownImageFormat, PixelFormat32bppARGB, {}},
      {"RGBA, gamma 1.0",
       Png(8, 6, rgba, Chunk("gAMA", Be32(100000))),
       Ok,
       PixelFormat32bppARGB,
       {0xFFFF0000, 0x8000FF00, 0x000000FF, 0x283B5060}},
      {"RGB with tRNS",
       Png(8, 2, rgb, Chunk("tRNS", Bytes({0, 1, 0, 2, 0, 3}))),
       Ok,
       PixelFormat32bppARGB,
       {0xFFFF0000, 0xFF0080FF, 0x00010203, 0xFFC86432}},
      {"palette with tRNS",
       Png(8, 3, {Bytes({0, 1}), Bytes({1, 0})},
           Chunk("PLTE", Bytes({10, 20, 30, 40, 50, 60})) + Chunk("tRNS", Bytes({255, 100}))),
       Ok,
       PixelFormat32bppARGB,
       {0xFF0A141E, 0x6428323C, 0x6428323C, 0xFF0A141E}},
      {"16-bit RGBA",
       Png(16, 6,
           {Bytes({255, 255, 0, 0, 0, 0, 255, 255, 0, 0, 128, 0, 0, 0, 128, 0}),
            Bytes({0, 0, 0, 0, 255, 255, 0, 0, 1, 0, 2, 0, 3, 0, 255, 255})}),
       Ok,
       PixelFormat32bppARGB,
       {0xFFFF0000, 0x8000BA00, 0x000000FF, 0xFF141C21}},
      {"grey with alpha",
       Png(8, 4, {Bytes({0, 255, 128, 128}), Bytes({255, 0, 60, 255})}),
       Ok,
       PixelFormat32bppARGB,
       {0xFF000000, 0x80808080, 0x00FFFFFF, 0xFF3C3C3C}},
  };
  const std::filesystem::path dir = txtest::MakeDir("png");
  for (const Case& c : cases) {
    const std::filesystem::path file = dir / "picture.png";
    txtest::WriteFile(file, c.file);
    Bitmap picture(tx::FromUtf8(file.string()).c_str());
    ASSERT_EQ(picture.GetLastStatus(), c.status) << c.name;
    if (c.status != Ok) continue;
    EXPECT_EQ(picture.GetPixelFormat(), c.format) << c.name;
    ASSERT_EQ(picture.GetWidth(), 2u) << c.name;
    for (int i = 0; i < 4; ++i) {
      Color colour;
      ASSERT_EQ(picture.GetPixel(i % 2, i / 2, &colour), Ok) << c.name;
      EXPECT_EQ(colour.GetValue(), c.pixels[i]) << c.name << " pixel " << i;
    }
  }
}

}  // namespace
