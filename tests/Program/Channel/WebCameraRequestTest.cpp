#include "Program/WebCameraRequest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/gdi/gdiplus.h"
#include "tests/support/sandbox.h"

namespace {

struct Record {
  DWORD code;
  DWORD length;
  std::vector<BYTE> payload;
};

Record Write(const CCRequest& request) {
  std::vector<BYTE> view(WCS_MEMORY_SIZE, 0xEE);
  request.Serialize(view.data());
  Record r;
  std::memcpy(&r.code, view.data(), 4);
  std::memcpy(&r.length, view.data() + 4, 4);
  r.payload.assign(view.begin() + 8, view.begin() + 8 + std::min<DWORD>(r.length, 4096));
  return r;
}

Record WriteValue(EVideoEffectRequest e, const void* arg) {
  std::unique_ptr<CCRequest> request(CreateVideoEffectRequest(e, arg));
  EXPECT_NE(request, nullptr) << e;
  if (!request) return {};
  std::unique_ptr<CCRequest> clone(request->Clone());
  Record a = Write(*request), b = Write(*clone);
  EXPECT_EQ(a.payload, b.payload) << "clone of " << e;
  return a;
}

bool GetEncoderClsidForTest(const char16_t* mime, CLSID* clsid) {
  UINT count = 0, size = 0;
  Gdiplus::GetImageEncodersSize(&count, &size);
  std::vector<BYTE> buffer(size);
  auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  if (size == 0 || Gdiplus::GetImageEncoders(count, size, codecs) != Gdiplus::Ok) return false;
  for (UINT i = 0; i < count; ++i) {
    if (lstrcmpiW(codecs[i].MimeType, mime) == 0) {
      *clsid = codecs[i].Clsid;
      return true;
    }
  }
  return false;
}

template <typename T>
std::vector<BYTE> Bytes(const T& v) {
  const BYTE* p = reinterpret_cast<const BYTE*>(&v);
  return std::vector<BYTE>(p, p + sizeof(T));
}

TEST(WebCameraRequestTest, EveryValueWritesItsCodeAndLength) {
  WCSIntPair pair = {640, 480};
  WCSIntQuad quad = {1, 2, 3, 4};
  WCSFloatPair point = {0.25f, 0.75f};
  WCSStampPoint stamp = {0.5f, 0.5f, 0xFF00FF00};
  WCSEffectRecord effect = {};
  INT number = 2;
  BYTE flag = 7;
  FLOAT width = 3.5f;
  DWORD colour = 0x80FF0000;
  HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x00012345));
  const char16_t* path = u"/pics/stamp.png";
  struct Case {
    EVideoEffectRequest value;
    const void* arg;
    DWORD code;
    DWORD length;
  } cases[] = {
      {VER_SET_PREVIEW_SIZE, &pair, 0x1201, 8},
      {VER_SET_OUTPUT_FRAME_SIZE, &pair, 0x1301, 8},
      {VER_GET_RESOLUTION, &hwnd, 0x101F, 4},
      {VER_GET_BRIGHTNESS, &hwnd, 0x101D, 8},
      {VER_GET_CONTRAST, &hwnd, 0x101D, 8},
      {VER_SET_PROPERTY, &quad, 0x101B, 16},
      {VER_SHOW_PROPERTY_PAGE, &number, 0x101E, 4},
      {VER_SEND_TO_FILTER, &effect, 0x1014, 528},
      {VER_SNAPSHOT, path, 0x1020, 524},
      {VER_SET_CAPTURE_DEVICE, &number, 0x1019, 4},
      {VER_CLEAR_ALL_EFFECT, &pair, 0x1022, 8},
      {VER_REENUM_CAPTURE_DEVICE, nullptr, 0x1023, 0},
      {VER_SET_EFFECT_KIND, &number, 0x1701, 4},
      {VER_SET_PROCESSOR_FLAG1_OLD, &flag, 0x1801, 1},
      {VER_AVATAR_START, path, 0x1601, 520},
      {VER_AVATAR_STOP, nullptr, 0x1602, 0},
      {VER_AVATAR_SET_PARAMS, &pair, 0x1605, 8},
      {VER_AVATAR_SET_OPTION, &flag, 0x1603, 1},
      {VER_ENABLE_OUTPUT_FRAME, &flag, 0x1303, 1},
      {VER_FH_SHOW_CANVAS, &flag, 0x1411, 1},
      {VER_FH_CLEAR, nullptr, 0x1401, 0},
      {VER_FH_BEGIN_PEN, &point, 0x1409, 8},
      {VER_FH_END_PEN, &point, 0x140A, 8},
      {VER_FH_DRAW_STAMP, &stamp, 0x1410, 12},
      {VER_FH_BEGIN_ERASER, &point, 0x140B, 8},
      {VER_FH_END_ERASER, &point, 0x140C, 8},
      {VER_FH_STROKE_TO, &point, 0x140D, 8},
      {VER_FH_SET_PEN_COLOR, &colour, 0x1405, 4},
      {VER_FH_SET_PEN_WIDTH, &width, 0x1403, 4},
      {VER_FH_SET_ERASER_WIDTH, &width, 0x1407, 4},
      {VER_FH_SET_STAMP_SCALE, &point, 0x140F, 8},
      {VER_FH_SET_STAMP_IMAGE, path, 0x140E, 520},
      {VER_FS_ENABLE, &flag, 0x1501, 1},
      {VER_FS_SET_MODE, &number, 0x1503, 4},
  };
  for (const Case& c : cases) {
    Record r = WriteValue(c.value, c.arg);
    EXPECT_EQ(r.code, c.code) << c.value;
    EXPECT_EQ(r.length, c.length) << c.value;
  }
  EXPECT_EQ(CreateVideoEffectRequest(VER_COUNT, nullptr), nullptr);
  EXPECT_EQ(CreateVideoEffectRequest(static_cast<EVideoEffectRequest>(-1), nullptr), nullptr);
}

TEST(WebCameraRequestTest, PayloadsKeepTheirWireForm) {
  HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x00012345));
  Record brightness = WriteValue(VER_GET_BRIGHTNESS, &hwnd);
  Record contrast = WriteValue(VER_GET_CONTRAST, &hwnd);
  EXPECT_EQ(brightness.payload, (std::vector<BYTE>{0, 0, 0, 0, 0x45, 0x23, 0x01, 0}));
  EXPECT_EQ(contrast.payload, (std::vector<BYTE>{1, 0, 0, 0, 0x45, 0x23, 0x01, 0}));

  Record snapshot = WriteValue(VER_SNAPSHOT, u"/a.jpg");
  ASSERT_EQ(snapshot.payload.size(), 524u);
  EXPECT_EQ(snapshot.payload[0], '/');
  EXPECT_EQ(snapshot.payload[12], 0);  // terminator after "/a.jpg"
  EXPECT_EQ(std::vector<BYTE>(snapshot.payload.begin() + 14, snapshot.payload.begin() + 520),
            std::vector<BYTE>(506, 0));
  EXPECT_EQ(std::vector<BYTE>(snapshot.payload.begin() + 520, snapshot.payload.end()),
            (std::vector<BYTE>{1, 0, 0, 0}));

  std::u16string longPath(400, u'p');
  Record avatar = WriteValue(VER_AVATAR_START, longPath.c_str());
  EXPECT_EQ(avatar.payload[258 * 2], 'p');
  EXPECT_EQ(avatar.payload[259 * 2], 0);  // cut to 259 characters

  BYTE flag = 7;
  EXPECT_EQ(WriteValue(VER_FS_ENABLE, &flag).payload, (std::vector<BYTE>{1}));
  WCSStampPoint stamp = {0.5f, 0.25f, 0xAABBCCDD};
  EXPECT_EQ(WriteValue(VER_FH_DRAW_STAMP, &stamp).payload, Bytes(stamp));
  EXPECT_EQ(WriteValue(VER_FH_CLEAR, nullptr).payload, std::vector<BYTE>{});
}

TEST(WebCameraRequestTest, PrioritiesPutPicturesAndEffectsLast) {
  for (int v = 0; v < VER_COUNT; ++v) {
    bool low = v == VER_SEND_TO_FILTER || v == VER_AVATAR_START || v == VER_AVATAR_SET_OPTION ||
               v == VER_FS_SET_BUFFER;
    EXPECT_EQ(GetRequestPriority(static_cast<EVideoEffectRequest>(v)), low ? 2 : 1) << v;
  }
}

TEST(WebCameraRequestTest, SharedPictureCarriesPaddedRows) {
  std::filesystem::path file = txtest::SandboxDir() / "shared.bmp";
  {
    Gdiplus::Bitmap bitmap(101, 3, Gdiplus::PixelFormat24bppRGB);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 101; ++x)
        bitmap.SetPixel(x, y, Gdiplus::Color(255, static_cast<BYTE>(x), static_cast<BYTE>(y * 40), 7));
    }
    CLSID bmp;
    ASSERT_TRUE(GetEncoderClsidForTest(u"image/bmp", &bmp));
    ASSERT_EQ(bitmap.Save(CString(file.string().c_str()), &bmp, nullptr), Gdiplus::Ok);
  }
  CCSendFileSharingBufRequest request(CString(file.string().c_str()));
  std::vector<BYTE> view(WCS_MEMORY_SIZE, 0xEE);
  request.Serialize(view.data());
  INT head[6];
  std::memcpy(head, view.data(), sizeof head);
  EXPECT_EQ(static_cast<DWORD>(head[0]), 0x1509u);
  EXPECT_EQ(head[1], 16);
  EXPECT_EQ(head[2], 101);
  EXPECT_EQ(head[3], 3);
  EXPECT_EQ(head[4], 1);
  EXPECT_EQ(head[5], static_cast<INT>(Gdiplus::PixelFormat24bppRGB));
  // Rows of 304 bytes, top row first, B G R.
  const BYTE* pixels = view.data() + 24;
  EXPECT_EQ(pixels[0], 7);
  EXPECT_EQ(pixels[1], 0);
  EXPECT_EQ(pixels[2], 0);
  EXPECT_EQ(pixels[304 * 2 + 100 * 3 + 2], 100);
  EXPECT_EQ(pixels[304 * 2 + 100 * 3 + 1], 80);
  EXPECT_EQ(pixels[304 * 3], 0xEE);  // nothing written past the last row
}

TEST(WebCameraRequestTest, UnreadablePictureIsSentAsARecordTheFilterIgnores) {
  txtest::WriteFile(txtest::SandboxDir() / "broken.png", "not a picture");
  for (const char* name : {"broken.png", "missing.png"}) {
    CCSendFileSharingBufRequest request(CString((txtest::SandboxDir() / name).string().c_str()));
    Record r = Write(request);
    EXPECT_EQ(r.code, 0x1509u) << name;
    EXPECT_EQ(r.length, 0u) << name;
  }
}

}  // namespace
