/*
 * Exercises the bitmap helpers on pictures of a few pixels, where each result can be written out
 * in full. The fixture starts GDI+ before each test and supplies Dib to build a bitmap and Pixels
 * to read it back top-down, so most checks compare plain lists of colours. Helpers above the tests
 * assemble JPEG and PNG files byte by byte to feed the readers valid, damaged and oversized input.
 * Files are written to the sandbox folder, and the tests delete the bitmaps they are given.
 */
#include "Mirror/Helper/BitmapHelper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Program/Helper/ImageHelper.h"
#include "platform/base/wstr.h"
#include "platform/kernel/date_time.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

CString W(const fs::path& path) {
  return CString(tx::FromUtf8(path.string()).c_str());
}

class BitmapHelper : public ::testing::Test {
 protected:
  // Runs before each test; a repeated start is harmless and merely returns 1, as the last test in
  // the file shows.
  void SetUp() override { StartupGdiplus(); }

  // A top-down 32-bit DIB of the given pixels (0x00RRGGBB), row by row.
  static HBITMAP Dib(int nWidth, int nHeight, const std::vector<uint32_t>& pixels) {
    HBITMAP hBitmap = nullptr;
    void* pBits = nullptr;
    EXPECT_TRUE(CreateDIBSection32(nWidth, -nHeight, &hBitmap, &pBits));
    // Opaque, so that files written from it keep the colours.
    auto* pOut = static_cast<uint32_t*>(pBits);
    // The loop is bounded by the list and not by the bitmap, so pixels must hold no more than
    // nWidth * nHeight entries.
    for (size_t i = 0; i < pixels.size(); ++i) pOut[i] = 0xFF000000u | pixels[i];
    return hBitmap;
  }

  // The colour of every pixel, top-down, without the fourth byte.
  static std::vector<uint32_t> Pixels(HBITMAP hBitmap) {
    // The first call passes no buffer and returns the byte count; the second fills a buffer of
    // that size. The function takes the address of a pointer, hence the separate variable p.
    std::vector<BYTE> bytes(GetBitmapBits32(hBitmap, BITMAP_TOP_DOWN, nullptr));
    BYTE* p = bytes.data();
    EXPECT_EQ(GetBitmapBits32(hBitmap, BITMAP_TOP_DOWN, &p), static_cast<int>(bytes.size()));
    std::vector<uint32_t> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), bytes.size());
    // The fourth byte is dropped so that results compare equal to plain 0x00RRGGBB lists whatever
    // a helper leaves there.
    for (uint32_t& v : out) v &= 0x00FFFFFF;
    return out;
  }

  static std::vector<int> Size(HBITMAP hBitmap) {
    int w = 0, h = 0;
    GetBitmapSize(hBitmap, &w, &h);
    return {w, h};
  }
};

// A JPEG with an APP1 block holding the given EXIF body (after "Exif\0\0").
std::string JpegWithExif(const fs::path& plain, const std::string& tiff) {
  std::string jpeg = txtest::ReadFile(plain);
  // The explicit length 6 keeps both zero bytes; without it the string would end after "Exif".
  std::string app1 = std::string("Exif\0\0", 6) + tiff;
  // The length field counts its own two bytes but not the marker, and is stored high byte first. A
  // 64-byte body gives 6 + 64 + 2 = 72, written as 00 48. The block goes right after the JPEG's
  // two-byte start marker.
  size_t length = app1.size() + 2;
  std::string segment = "\xFF\xE1" + std::string(1, static_cast<char>(length >> 8)) +
                        std::string(1, static_cast<char>(length & 0xFF)) + app1;
  return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

// Little-endian TIFF: IFD0 with an EXIF pointer, the EXIF IFD with DateTimeOriginal.
std::string ExifWithDate(const std::string& date, uint32_t count) {
  auto u16 = [](uint32_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
  auto u32 = [&](uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); };
  std::string t = "II" + u16(42) + u32(8);
  t += u16(1) + u16(0x8769) + u16(4) + u32(1) + u32(26) + u32(0);  // IFD0 at 8, 18 bytes
  t += u16(1) + u16(0x9003) + u16(2) + u32(count) + u32(44) + u32(0);  // EXIF IFD at 26
  return t + date;  // the text at 44
}

// A PNG whose header claims 100,000 x 100,000 pixels and that holds none.
std::string EnormousPng() {
  auto crc32 = [](const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
      crc ^= c;
      // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
      // is applied without a branch.
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
  };
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  // The checksum covers the type and the data but not the length. Correct checksums keep a reader
  // from rejecting the header as corrupt before it considers the size.
  auto chunk = [&](const std::string& type, const std::string& data) {
    return be32(static_cast<uint32_t>(data.size())) + type + data + be32(crc32(type + data));
  };
  // Two sizes of 4 bytes and 5 more make the 13 bytes of an IHDR. The 5 is spelled out because the
  // literal contains zero bytes.
  std::string header = be32(100000) + be32(100000) + std::string("\x08\x06\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IEND", "");
}

}  // namespace

// At four bytes a pixel the picture would take 40,000,000,000 bytes, more than a 32-bit size can
// hold. Each reader must report its ordinary failure value: 0, null or false.
TEST_F(BitmapHelper, EnormousPicturesAreRefused) {
  fs::path file = txtest::SandboxDir() / "enormous.png";
  txtest::WriteFile(file, EnormousPng());
  EXPECT_EQ(GetImageFileHeight(W(file)), 0);
  EXPECT_EQ(LoadImageFileRotated(W(file), 90), nullptr);
  EXPECT_EQ(LoadImageFileRect(W(file), 0, 0, 10, 10), nullptr);
  FILETIME ft = {};
  EXPECT_FALSE(ReadExifDateTime(W(file), &ft));
}

TEST_F(BitmapHelper, DibsAndBitsByOrientation) {
  HBITMAP hDib24 = nullptr;
  void* pBits = nullptr;
  // A zero width must be refused before a valid size is tried with the same variables.
  EXPECT_FALSE(CreateDib24(0, 4, &hDib24, &pBits));
  ASSERT_TRUE(CreateDib24(3, -2, &hDib24, &pBits));
  DIBSECTION ds = {};
  ASSERT_EQ(GetObjectW(hDib24, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmBitsPixel, 24);
  // The sign of the height has to survive, since it is what marks the section as top-down.
  EXPECT_EQ(ds.dsBmih.biHeight, -2);
  DeleteObject(hDib24);

  const std::vector<uint32_t> pixels = {0x010203, 0x040506, 0x070809, 0x0A0B0C};  // 2 x 2, top row first
  HBITMAP hTopDown = CreateBitmapFromBits32(nullptr, 2, 2, pixels.data(), BITMAP_TOP_DOWN);
  // The same four numbers are now read with the bottom row first, so the two rows swap places when
  // viewed top-down.
  HBITMAP hBottomUp = CreateBitmapFromBits32(nullptr, 2, 2, pixels.data(), BITMAP_BOTTOM_UP);
  EXPECT_EQ(Pixels(hTopDown), pixels);
  EXPECT_EQ(Pixels(hBottomUp), (std::vector<uint32_t>{0x070809, 0x0A0B0C, 0x010203, 0x040506}));

  std::vector<BYTE> bytes(16, 0);
  BYTE* p = bytes.data();
  EXPECT_EQ(GetBitmapBits32(hTopDown, BITMAP_BOTTOM_UP, &p), 16);
  // The bottom row starts with 0x070809, whose lowest byte, blue, comes first in memory.
  EXPECT_EQ(bytes[0], 0x09) << "the bottom row first";
  // Every fourth byte is returned as 255 although the input pixels carried 0 there.
  for (int i = 3; i < 16; i += 4) EXPECT_EQ(bytes[i], 255);
  DeleteObject(hTopDown);
  DeleteObject(hBottomUp);
}

TEST_F(BitmapHelper, RotationsOfATwoByThreePicture) {
  // a b
  // c d
  // e f
  const uint32_t a = 0xA, b = 0xB, c = 0xC, d = 0xD, e = 0xE, f = 0xF;
  HBITMAP hSource = Dib(2, 3, {a, b, c, d, e, f});
  struct Case {
    int nDegrees;
    std::vector<int> size;
    std::vector<uint32_t> pixels;
  };
  // At 90 degrees the left column read upwards, e c a, becomes the top row; at 270 the right
  // column read downwards does. An angle such as 45 yields an unturned copy. It has to be a
  // separate bitmap, because hTurned is deleted in each round while hSource is used again.
  for (const auto& [nDegrees, size, pixels] : {
           Case{90, {3, 2}, {e, c, a, f, d, b}},
           Case{180, {2, 3}, {e, f, c, d, a, b}},  // mirrored top to bottom
           Case{270, {3, 2}, {b, d, f, a, c, e}},
           Case{45, {2, 3}, {a, b, c, d, e, f}},
       }) {
    HBITMAP hTurned = RotateBitmap(hSource, nDegrees);
    ASSERT_NE(hTurned, nullptr) << nDegrees;
    EXPECT_EQ(Size(hTurned), size) << nDegrees;
    EXPECT_EQ(Pixels(hTurned), pixels) << nDegrees;
    DeleteObject(hTurned);
  }

  // The PNG writer reads a DIB section bottom-up.
  fs::path file = txtest::SandboxDir() / "six.png";
  HBITMAP hBottomUp = CopyBitmap(hSource, TRUE);
  ASSERT_EQ(SaveBitmapAsPng(hBottomUp, W(file)), S_OK);
  DeleteObject(hBottomUp);
  HBITMAP hUpsideDown = LoadImageFileRotated(W(file), 180);
  ASSERT_NE(hUpsideDown, nullptr);
  // Turning a file by 180 reverses rows and columns alike, unlike RotateBitmap above, which swaps
  // the rows and keeps each one's order.
  EXPECT_EQ(Pixels(hUpsideDown), (std::vector<uint32_t>{f, e, d, c, b, a}));
  HBITMAP hClockwise = LoadImageFileRotated(W(file), 90);
  EXPECT_EQ(Pixels(hClockwise), (std::vector<uint32_t>{e, c, a, f, d, b}));
  EXPECT_EQ(GetImageFileHeight(W(file)), 3);
  txtest::WriteFile(txtest::SandboxDir() / "not.png", "not a picture");
  EXPECT_EQ(GetImageFileHeight(W(txtest::SandboxDir() / "not.png")), 0);
  EXPECT_EQ(LoadImageFileRotated(W(txtest::SandboxDir() / "not.png"), 90), nullptr);
  for (HBITMAP h : {hSource, hUpsideDown, hClockwise}) DeleteObject(h);
}

TEST_F(BitmapHelper, RectanglesOfFilesAndButtonStrips) {
  // Each pixel encodes its place: the high digit is the state, x / 2 + 1, and the low digit is the
  // row. The pixel at (4, 1) is 0x300001, so a wrong offset in either direction shows up in the
  // value.
  std::vector<uint32_t> strip;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x) strip.push_back(0x100000u * static_cast<uint32_t>(x / 2 + 1) + static_cast<uint32_t>(y));
  HBITMAP hStrip = Dib(8, 2, strip);
  HBITMAP hStates[4] = {};
  ASSERT_TRUE(SplitBitmapInto4(hStrip, 2, 2, &hStates[0], &hStates[1], &hStates[2], &hStates[3]));
  for (int i = 0; i < 4; ++i) {
    uint32_t want = 0x100000u * static_cast<uint32_t>(i + 1);
    // Each 2 x 2 piece must hold a single state digit, with row 0 above row 1.
    EXPECT_EQ(Pixels(hStates[i]), (std::vector<uint32_t>{want, want, want + 1, want + 1})) << i;
    DeleteObject(hStates[i]);
  }

  fs::path bmp = txtest::SandboxDir() / "strip.bmp";
  fs::path png = txtest::SandboxDir() / "strip.png";
  ASSERT_EQ(SaveBitmapToImageFile(nullptr, hStrip, W(bmp), IMAGE_FORMAT_BMP), S_OK);
  HBITMAP hBottomUp = CopyBitmap(hStrip, TRUE);
  ASSERT_EQ(SaveBitmapAsPng(hBottomUp, W(png)), S_OK);
  DeleteObject(hBottomUp);
  // The rectangle starts at x = 4, y = 1 and is 2 wide and 1 high, counted from the top left. Both
  // loaders must return the third state's second row, whichever way up the file stores its rows.
  for (HBITMAP hRect : {LoadBitmapFileRect(W(bmp), 4, 1, 2, 1), LoadImageFileRect(W(png), 4, 1, 2, 1)}) {
    ASSERT_NE(hRect, nullptr);
    EXPECT_EQ(Pixels(hRect), (std::vector<uint32_t>{0x300001, 0x300001}));
    DeleteObject(hRect);
  }
  EXPECT_EQ(LoadBitmapFileRect(W(txtest::SandboxDir() / "missing.bmp"), 0, 0, 1, 1), nullptr);
  EXPECT_EQ(LoadBitmapResource(nullptr, u"IDB_NONE"), nullptr);

  HBITMAP hStretched = StretchToNewDib32(4, 4, hStrip, 0, 0, 2, 2);
  EXPECT_EQ(Size(hStretched), (std::vector<int>{4, 4}));
  // A source width of 0 yields null and no bitmap, so there is nothing to delete.
  EXPECT_EQ(StretchToNewDib32(4, 4, hStrip, 0, 0, 0, 2), nullptr);
  void* pBits = nullptr;
  // The negative height asks for top-down rows, so pBits starts at the top-left pixel and index 3
  // is that pixel's fourth byte.
  HBITMAP hWhole = StretchBitmapToDib32(hStrip, 16, -4, &pBits);
  ASSERT_NE(hWhole, nullptr);
  EXPECT_EQ(static_cast<BYTE*>(pBits)[3], 255);
  EXPECT_EQ(Pixels(hWhole)[0], 0x100000u);
  for (HBITMAP h : {hStrip, hStretched, hWhole}) DeleteObject(h);
}

TEST_F(BitmapHelper, ExifDatePresentAbsentAndLying) {
  HBITMAP hPicture = Dib(2, 2, {0, 0, 0, 0});
  fs::path plain = txtest::SandboxDir() / "plain.jpg";
  ASSERT_EQ(SaveBitmapAsJpeg(hPicture, W(plain)), S_OK);
  DeleteObject(hPicture);

  // A marker value: when no date is found, the caller's time must be left as it was.
  FILETIME ft = {1, 2};
  EXPECT_FALSE(ReadExifDateTime(W(plain), &ft));
  EXPECT_EQ(ft.dwLowDateTime, 1u);

  struct Case {
    std::string tiff;
    bool bFound;
  };
  // The length 20 is 19 characters plus the closing zero, the size a date must have to be
  // accepted.
  const std::string date("2024:02:29 13:45:07", 20);
  for (const auto& [tiff, bFound] : {
           Case{ExifWithDate(date, 20), true},
           Case{ExifWithDate(std::string("2024:02:29 13:45", 17), 17), false},  // shorter than 20
           Case{ExifWithDate(date, 0xFFFFFF), false},                         // longer than the block
           Case{ExifWithDate(std::string("20x4:02:29 13:45:07", 20), 20), false},
           Case{ExifWithDate(date, 20).substr(0, 30), false},                 // cut inside the IFD
       }) {
    fs::path file = txtest::SandboxDir() / "exif.jpg";
    txtest::WriteFile(file, JpegWithExif(plain, tiff));
    ft = {1, 2};
    EXPECT_EQ(ReadExifDateTime(W(file), &ft), bFound) << tiff.size();
    if (!bFound) {
      EXPECT_EQ(ft.dwLowDateTime, 1u);
      continue;
    }
    // The fields must come back exactly as in the text, so the date is converted without any time
    // zone shift.
    SYSTEMTIME st = {};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    EXPECT_EQ(std::vector<int>({st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond}),
              (std::vector<int>{2024, 2, 29, 13, 45, 7}));
  }
}

TEST_F(BitmapHelper, TransparentDrawingShowsTheDestinationWhereTheKeyIs) {
  const uint32_t kKey = 0xFF00FF, kInk = 0x112233, kPaper = 0x445566;
  HBITMAP hSource24 = nullptr;
  void* pBits24 = nullptr;
  // Two pixels of three bytes fill 6 bytes of a row that is padded to 8; the copy below writes
  // just those 6.
  ASSERT_TRUE(CreateDib24(2, -1, &hSource24, &pBits24));
  BYTE* p = static_cast<BYTE*>(pBits24);
  const BYTE row[] = {0xFF, 0x00, 0xFF, 0x33, 0x22, 0x11};  // key, ink (blue, green, red)
  std::memcpy(p, row, sizeof row);
  HBITMAP hTarget = Dib(2, 1, {kPaper, kPaper});
  HDC hDC = CreateCompatibleDC(nullptr);
  HGDIOBJ hOld = SelectObject(hDC, hTarget);
  DrawTransparentBitmap(RGB(255, 0, 255), hDC, 0, 0, 2, 1, hSource24, 0, 0);
  // The target is taken out of the device context before its bits are read, as GDI requires for
  // GetDIBits, and before it is deleted.
  SelectObject(hDC, hOld);
  EXPECT_EQ(Pixels(hTarget), (std::vector<uint32_t>{kPaper, kInk}));
  (void)kKey;
  DeleteDC(hDC);
  DeleteObject(hTarget);
  DeleteObject(hSource24);
}

TEST_F(BitmapHelper, OutlineRegionOfAnLShape) {
  const uint32_t K = 0xFF00FF, X = 0x000080;
  HBITMAP hShape = Dib(6, 6, {K, K, K, K, K, K,  //
                              K, X, X, K, K, K,  //
                              K, X, X, K, K, K,  //
                              K, X, X, X, X, K,  //
                              K, X, X, X, X, K,  //
                              K, K, K, K, K, K});
  HRGN hRegion = CreateOutlineRegion(hShape, RGB(255, 0, 255));
  ASSERT_NE(hRegion, nullptr);
  // The polygon runs through the outline pixels' corners, so the last column and row of the shape
  // lie on its edge and stay outside, as GDI fills polygons.
  for (POINT inside : {POINT{1, 1}, POINT{1, 3}, POINT{3, 3}, POINT{2, 3}})
    EXPECT_TRUE(PtInRegion(hRegion, inside.x, inside.y)) << inside.x << "," << inside.y;
  // (4, 4) belongs to the shape but lies on the polygon's last column and row, so it counts as
  // outside. The other points are key-coloured.
  for (POINT outside : {POINT{0, 0}, POINT{3, 1}, POINT{4, 2}, POINT{5, 5}, POINT{0, 3}, POINT{4, 4}})
    EXPECT_FALSE(PtInRegion(hRegion, outside.x, outside.y)) << outside.x << "," << outside.y;
  DeleteObject(hRegion);
  DeleteObject(hShape);

  HBITMAP hEmpty = Dib(3, 3, std::vector<uint32_t>(9, K));
  // A bitmap with no pixel other than the key has no outline to follow, and the result is null.
  EXPECT_EQ(CreateOutlineRegion(hEmpty, RGB(255, 0, 255)), nullptr);
  DeleteObject(hEmpty);
  // A lone pixel, and one in a corner, end the walk.
  HBITMAP hDot = Dib(3, 3, {K, K, K, K, X, K, K, K, K});
  HRGN hDotRegion = CreateOutlineRegion(hDot, RGB(255, 0, 255));
  // Either result is accepted, a region or null; what matters is that the outline walk comes to an
  // end on a shape without a second pixel to step to.
  if (hDotRegion) DeleteObject(hDotRegion);
  // The pixel at (0, 0) has the bitmap's edge on two sides, so the walk also has to cope with
  // neighbours that do not exist.
  HBITMAP hCorner = Dib(2, 2, {X, K, K, K});
  HRGN hCornerRegion = CreateOutlineRegion(hCorner, RGB(255, 0, 255));
  if (hCornerRegion) DeleteObject(hCornerRegion);
  DeleteObject(hDot);
  DeleteObject(hCorner);
}

// The first 0 requires a process in which GDI+ is not yet running. The fixture above starts it in
// SetUp, so this test needs a process that has not run those tests.
TEST(GdiplusSession, StartsOncePerProcess) {
  EXPECT_EQ(StartupGdiplus(), 0);
  EXPECT_EQ(StartupGdiplus(), 1);
  EXPECT_EQ(StartupGdiplus(), 1);
  // A single shutdown is enough to end the session even after three start calls; the starts are
  // not counted.
  ShutdownGdiplus();
  EXPECT_EQ(StartupGdiplus(), 0) << "an explicit shutdown lets it start again";
}
