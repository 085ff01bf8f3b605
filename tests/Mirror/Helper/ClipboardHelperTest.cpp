/*
 * Follows a picture through the clipboard: a bitmap is described by a header, copied as a CF_DIB
 * block, read back, and saved to an image file whole or as a thumbnail. The copied picture is one
 * 3 x 2 pattern, the refused ones are hand-made blocks, and results are judged by colours, sizes
 * and the presence of files. The last three tests belong together: a parent starts two children on
 * an X server of its own, one offering the picture and the other saving it, with a marker file
 * that keeps them in order.
 */
#include "Mirror/Helper/ClipboardHelper.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "Mirror/Helper/BitmapHelper.h"
#include "Program/Helper/ImageHelper.h"
#include "platform/base/wstr.h"
#include "platform/kernel/memory.h"
#include "platform/user/clipboard.h"
#include "platform/user/testing.h"
#include "platform/user/window.h"
#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"
#include "tests/support/xvfb.h"

namespace fs = std::filesystem;

namespace {

CString W(const fs::path& path) {
  return CString(tx::FromUtf8(path.string()).c_str());
}

// 3 x 2, top-down, opaque.
HBITMAP Picture() {
  HBITMAP hBitmap = nullptr;
  void* pBits = nullptr;
  // The negative height makes the rows run from the top, so the values below fill the upper row
  // first: 0xFF102030 lands at the top left and 0xFFA0B0C0 starts the lower row.
  EXPECT_TRUE(CreateDIBSection32(3, -2, &hBitmap, &pBits));
  const uint32_t pixels[] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0, 0xFFD0E0F0, 0xFF010203};
  std::memcpy(pBits, pixels, sizeof pixels);
  return hBitmap;
}

std::vector<uint32_t> Colours(HBITMAP hBitmap) {
  // Without a buffer the call gives the size alone, 24 bytes for the 3 x 2 picture; the second
  // call then fills a vector of that size.
  std::vector<BYTE> bytes(GetBitmapBits32(hBitmap, BITMAP_TOP_DOWN, nullptr));
  BYTE* p = bytes.data();
  GetBitmapBits32(hBitmap, BITMAP_TOP_DOWN, &p);
  std::vector<uint32_t> out(bytes.size() / 4);
  std::memcpy(out.data(), bytes.data(), bytes.size());
  // Only the three colour bytes are compared, so the fourth byte may change on the way through the
  // clipboard.
  for (uint32_t& v : out) v &= 0x00FFFFFF;
  return out;
}

// A hidden window of this program on the desktop, which the clipboard needs to serve or ask.
HWND DesktopWindow(LPCWSTR szClass) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = szClass;
  RegisterClassExW(&wc);
  HWND hWnd = CreateWindowExW(0, szClass, u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  EXPECT_STREQ(tx::DisplayBackendName(), "gtk");
  return hWnd;
}

const std::vector<uint32_t> kColours = {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x010203};

// Replaces the clipboard's content with one raw block, so that a test can offer bytes that no
// bitmap call would produce. A failed ASSERT leaves this helper only, not the calling test.
void PutBlock(UINT nFormat, const std::vector<BYTE>& bytes) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL hBlock = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(hBlock), bytes.data(), bytes.size());
  GlobalUnlock(hBlock);
  // Once this succeeds the system owns the block, so it must not be freed here.
  SetClipboardData(nFormat, hBlock);
  CloseClipboard();
}

}  // namespace

TEST(ClipboardHelper, InfoHeaderOfSectionsAndDeviceBitmaps) {
  HBITMAP hDib = Picture();
  BITMAPINFOHEADER header = {};
  FillBitmapInfoHeader(hDib, &header, 0);
  EXPECT_EQ(header.biWidth, 3);
  EXPECT_EQ(header.biHeight, -2);
  EXPECT_EQ(header.biBitCount, 32);
  // 3 pixels of 4 bytes in 2 rows: 12 * 2 = 24. The negative height does not make the size
  // negative.
  EXPECT_EQ(header.biSizeImage, 24u);
  // A depth other than 0 replaces the bitmap's own: at 8 bits there are 2^8 = 256 palette entries,
  // and 2 rows of 4 bytes.
  FillBitmapInfoHeader(hDib, &header, 8);
  EXPECT_EQ(header.biClrUsed, 256u);
  EXPECT_EQ(header.biSizeImage, 8u) << "rows of 3 bytes padded to 4";
  HBITMAP hDevice = CreateCompatibleBitmap(nullptr, 5, 4);
  FillBitmapInfoHeader(hDevice, &header, 0);
  EXPECT_EQ(header.biWidth, 5);
  EXPECT_EQ(header.biHeight, 4);
  EXPECT_EQ(header.biPlanes, 1);
  EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
  DeleteObject(hDib);
  DeleteObject(hDevice);
}

TEST(ClipboardHelper, CopiedBitmapComesBackAndIsSavedWhole) {
  StartupGdiplus();
  HBITMAP hPicture = Picture();
  ASSERT_EQ(CopyBitmapToClipboard(nullptr, hPicture), S_OK);
  ASSERT_TRUE(OpenClipboard(nullptr));
  HGLOBAL hDib = GetClipboardData(CF_DIB);
  ASSERT_NE(hDib, nullptr);
  // The handle stays the clipboard's and is not freed here. The check is a lower bound because
  // GlobalSize may report more than was asked for.
  EXPECT_GE(GlobalSize(hDib), 24u + 44u);
  CloseClipboard();
  HBITMAP hBack = GetClipboardBitmap(nullptr);
  ASSERT_NE(hBack, nullptr);
  EXPECT_EQ(Colours(hBack), kColours);

  // The picture is on the clipboard at this point, yet a fourth argument of 0 fails; the same call
  // with 1 succeeds below.
  EXPECT_EQ(ClipboardBitmapToFile(W(txtest::SandboxDir() / "none.png"), IMAGE_FORMAT_PNG, 0, -1, -1), E_FAIL);
  fs::path whole = txtest::SandboxDir() / "whole.png";
  // -1 for both sides keeps the picture's own size, as the 3 x 2 read back from the file shows.
  ASSERT_EQ(ClipboardBitmapToFile(W(whole), IMAGE_FORMAT_PNG, 1, -1, -1), S_OK);
  UINT w = 0, h = 0;
  HBITMAP hSaved = LoadBitmapFromFile(W(whole), &w, &h);
  ASSERT_NE(hSaved, nullptr);
  EXPECT_EQ(w, 3u);
  EXPECT_EQ(h, 2u);
  DeleteObject(hSaved);
  fs::path thumb = txtest::SandboxDir() / "thumb.png";
  // A given size is met exactly even when it enlarges: 3 x 2 becomes 6 x 4.
  ASSERT_EQ(ClipboardBitmapToFile(W(thumb), IMAGE_FORMAT_PNG, 1, 6, 4), S_OK);
  GetImageFileSize(W(thumb), &w, &h);
  EXPECT_EQ(w, 6u);
  EXPECT_EQ(h, 4u);
  // A file that could not be written is no success, whole or as a thumbnail.
  const fs::path missing = txtest::SandboxDir() / "no such folder";
  EXPECT_EQ(ClipboardBitmapToFile(W(missing / "whole.png"), IMAGE_FORMAT_PNG, 1, -1, -1), E_FAIL);
  EXPECT_EQ(ClipboardBitmapToFile(W(missing / "thumb.jpg"), IMAGE_FORMAT_JPEG, 1, 6, 4), E_FAIL);
  // The failed saves must not create the missing folder either.
  EXPECT_FALSE(fs::exists(missing));
  DeleteObject(hPicture);
}

TEST(ClipboardHelper, NoPictureOrAMalformedOneSavesNothing) {
  StartupGdiplus();
  fs::path file = txtest::SandboxDir() / "nothing.png";
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  EXPECT_EQ(ClipboardBitmapToFile(W(file), IMAGE_FORMAT_PNG, 2, -1, -1), E_FAIL);
  EXPECT_EQ(GetClipboardBitmap(nullptr), nullptr);

  // A header that claims more rows than the block holds, and one of no known depth.
  BITMAPINFOHEADER header = {sizeof(BITMAPINFOHEADER), 100, 100, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  // The header promises 100 * 100 * 4 = 40000 bytes of pixels, but only 64 follow it. Trusting the
  // header would read far past the block.
  std::vector<BYTE> lying(sizeof header + 64, 0);
  std::memcpy(lying.data(), &header, sizeof header);
  PutBlock(CF_DIB, lying);
  EXPECT_EQ(ClipboardBitmapToFile(W(file), IMAGE_FORMAT_PNG, 2, -1, -1), E_FAIL);
  // This time 64 bytes are plenty for 2 x 2 pixels, so the refusal must come from the depth of 7
  // bits.
  header = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 7, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<BYTE> odd(sizeof header + 64, 0);
  std::memcpy(odd.data(), &header, sizeof header);
  PutBlock(CF_DIB, odd);
  EXPECT_EQ(ClipboardBitmapToFile(W(file), IMAGE_FORMAT_PNG, 1, -1, -1), E_FAIL);
  // 10 bytes cannot even hold the 40-byte header, so no field of it may be read before the size is
  // checked.
  PutBlock(CF_DIB, std::vector<BYTE>(10, 0xFF));
  EXPECT_EQ(ClipboardBitmapToFile(W(file), IMAGE_FORMAT_PNG, 1, -1, -1), E_FAIL);
  // One check covers every refusal above, since they all name the same file.
  EXPECT_FALSE(fs::exists(file));
}

TEST(ClipboardHelper, ThumbnailsFitTheListBox) {
  StartupGdiplus();
  HBITMAP hWide = nullptr, hTall = nullptr;
  ASSERT_TRUE(CreateDIBSection32(200, -100, &hWide, nullptr));
  ASSERT_TRUE(CreateDIBSection32(100, -200, &hTall, nullptr));
  struct Case {
    HBITMAP hSource;
    RECT want;
    int w, h;
  };
  // The smaller of the two ratios decides the size. 200 x 100 in 80 x 60 gives 0.4 and 0.6, so 80
  // x 40; 100 x 200 gives 0.8 and 0.3, so 30 x 60.
  for (auto [hSource, want, nW, nH] :
       {Case{hWide, RECT{0, 19, 80, 60}, 80, 40}, Case{hTall, RECT{132, 0, 80, 60}, 30, 60}}) {
    // The box goes in and the thumbnail's place comes out in the same rectangle, so it is set
    // afresh for each case.
    RECT place = {0, 0, 80, 60};
    HBITMAP hThumb = FitThumbnailInBox(nullptr, hSource, &place);
    ASSERT_NE(hThumb, nullptr);
    int w = 0, h = 0;
    GetBitmapSize(hThumb, &w, &h);
    EXPECT_EQ(w, nW);
    EXPECT_EQ(h, nH);
    EXPECT_EQ(place.left, want.left);
    EXPECT_EQ(place.top, want.top);
    DeleteObject(hThumb);
  }
  DeleteObject(hWide);
  DeleteObject(hTall);
}

// One program copies a picture; another, started afterwards, saves it from the desktop's clipboard.
TEST(ClipboardHelper, PictureCopiedInOneProgramIsSavedByAnother) {
  if (!txtest::Installed("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  txtest::Xvfb server;
  ASSERT_TRUE(server.Start());
  pid_t copier = txtest::StartChild("ClipboardHelper", "CopyPicture", txtest::DesktopEnv(server));
  fs::path ready = txtest::SandboxDir() / "copied";
  // Waits up to 1200 * 50 ms = 60 s for the marker, which the copier writes after its copy has
  // succeeded. The saver therefore never starts before there is an offer.
  for (int i = 0; i < 1200 && !fs::exists(ready); ++i) usleep(50000);
  ASSERT_TRUE(fs::exists(ready));
  pid_t saver = txtest::StartChild("ClipboardHelper", "SavePicture", txtest::DesktopEnv(server));
  // The exit code carries the child's assertions, the comparison of colours among them; the parent
  // itself looks only at the saved file's size.
  EXPECT_EQ(txtest::WaitChild(saver, 90000), 0);
  // The copier has to live until the saver is done, because the picture is served by its owner.
  txtest::KillChild(copier);
  StartupGdiplus();
  UINT w = 0, h = 0;
  HBITMAP hSaved = LoadBitmapFromFile(W(txtest::SandboxDir() / "pasted.png"), &w, &h);
  ASSERT_NE(hSaved, nullptr);
  EXPECT_EQ(w, 3u);
  EXPECT_EQ(h, 2u);
  DeleteObject(hSaved);
}

// The DISABLED_ prefix keeps this out of ordinary runs, where its endless loop would hang; it is
// meant to be started as a child.
TEST(ClipboardHelper, DISABLED_CopyPicture) {
  HWND hOwner = DesktopWindow(u"TxCopyPicture");
  HBITMAP hPicture = Picture();
  ASSERT_EQ(CopyBitmapToClipboard(hOwner, hPicture), S_OK);
  // A failed ASSERT above returns before this line, so the parent then misses the marker and gives
  // up.
  txtest::WriteFile(txtest::SandboxDir() / "copied", "");
  // The owner of a selection serves it: stay until killed.
  for (;;) tx::RunMessagesFor(50);
}

TEST(ClipboardHelper, DISABLED_SavePicture) {
  DesktopWindow(u"TxSavePicture");
  StartupGdiplus();
  // The desktop tells this program of the other's offer shortly after it starts.
  ASSERT_EQ(ClipboardBitmapToFile(W(txtest::SandboxDir() / "pasted.png"), IMAGE_FORMAT_PNG, 300, -1, -1), S_OK);
  HBITMAP hBack = GetClipboardBitmap(nullptr);
  ASSERT_NE(hBack, nullptr);
  EXPECT_EQ(Colours(hBack), kColours);
}
