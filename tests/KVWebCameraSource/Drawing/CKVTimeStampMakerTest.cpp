#include "KVWebCameraSource/CKVTimeStampMaker.h"

#include <gtest/gtest.h>

#include <regex>
#include <vector>

namespace {

class Maker {
 public:
  Maker() {
    HRESULT hr = S_OK;
    m_p = static_cast<CKVTimeStampMaker*>(CKVTimeStampMaker::CreateInstance(nullptr, &hr));
    EXPECT_EQ(hr, S_OK);
    m_p->NonDelegatingAddRef();
  }
  ~Maker() { m_p->NonDelegatingRelease(); }
  CKVTimeStampMaker* operator->() { return m_p; }

  std::string Text(const char16_t* date, const char16_t* time, const char16_t* separator, BYTE dateFirst) {
    KVTimeStampFormat f = GetDefaultTimeStampFormat();
    lstrcpyW(f.szDatePicture, date);
    lstrcpyW(f.szTimePicture, time);
    lstrcpyW(f.szSeparator, separator);
    f.bDateFirst = dateFirst;
    m_p->SetTimeStampFormat(&f);
    EXPECT_EQ(m_p->UpdateTimeStampText(), S_OK);
    WCHAR text[128];
    m_p->GetTimeStampText(text);
    return tx::ToUtf8(text);
  }

 private:
  CKVTimeStampMaker* m_p;
};

TEST(CKVTimeStampMakerTest, TextFollowsThePictures) {
  Maker m;
  EXPECT_TRUE(std::regex_match(m.Text(u"yyyy/MM/dd", u"HH:mm:ss", u" ", 1),
                               std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})")));
  EXPECT_TRUE(std::regex_match(m.Text(u"yyyy/MM/dd", u"HH:mm:ss", u" ", 0),
                               std::regex(R"(\d{2}:\d{2}:\d{2} \d{4}/\d{2}/\d{2})")));
  EXPECT_TRUE(std::regex_match(m.Text(u"", u"HH:mm", u" - ", 1), std::regex(R"( - \d{2}:\d{2})")));
  EXPECT_TRUE(
      std::regex_match(m.Text(u"'Day' d MMMM", u"", u"", 1), std::regex(R"(Day \d{1,2} [A-Z][a-z]+)")));
}

TEST(CKVTimeStampMakerTest, PositionIsCheckedAndDrawingNeedsTheSwitchOrForce) {
  Maker m;
  FLOAT ok[2] = {0.5f, 1.0f}, bad[2] = {1.2f, 0.5f};
  EXPECT_EQ(m->SetTimeStampPosition(ok), S_OK);
  EXPECT_EQ(m->SetTimeStampPosition(bad), E_INVALIDARG);
  m.Text(u"", u"HH:mm:ss", u"", 1);
  std::vector<BYTE> frame(64 * 32 * 4, 0);
  std::vector<BYTE> original = frame;
  // y = 1.0: accepted, nothing drawn.
  EXPECT_EQ(m->DrawTimeStamp(frame.data(), 64, 32, Gdiplus::PixelFormat32bppRGB, 0, 1), S_OK);
  EXPECT_EQ(frame, original);
  FLOAT top[2] = {0.0f, 0.0f};
  m->SetTimeStampPosition(top);
  EXPECT_EQ(m->DrawTimeStamp(frame.data(), 64, 32, Gdiplus::PixelFormat32bppRGB, 0, 0), S_OK);
  EXPECT_EQ(frame, original);  // disabled
  EXPECT_EQ(m->DrawTimeStamp(frame.data(), 64, 32, Gdiplus::PixelFormat32bppRGB, 0, 1), S_OK);
  EXPECT_NE(frame, original);  // forced
  EXPECT_EQ(m->DrawTimeStamp(frame.data(), 64, 32, 0x00021005 /* 16-bit */, 0, 1), E_NOTIMPL);
  EXPECT_EQ(m->DrawTimeStamp(nullptr, 64, 32, Gdiplus::PixelFormat32bppRGB, 0, 1), E_INVALIDARG);
}

TEST(CKVTimeStampMakerTest, BottomUpFramesGetTheTextTheRightWayUp) {
  Maker m;
  m->EnableTimeStamp(1);
  EXPECT_EQ(m->IsTimeStampEnabled(), 1);
  m.Text(u"", u"'88:88'", u"", 1);
  const int w = 96, h = 48, stride = w * 3;
  std::vector<BYTE> topDown(stride * h, 0), bottomUp(stride * h, 0);
  FLOAT pos[2] = {0.1f, 0.25f};
  m->SetTimeStampPosition(pos);
  ASSERT_EQ(m->DrawTimeStamp(topDown.data(), w, h, Gdiplus::PixelFormat24bppRGB, 0, 0), S_OK);
  ASSERT_EQ(m->DrawTimeStamp(bottomUp.data(), w, h, Gdiplus::PixelFormat24bppRGB, 1, 0), S_OK);
  for (int y = 0; y < h; ++y) {
    ASSERT_EQ(0, std::memcmp(&topDown[y * stride], &bottomUp[(h - 1 - y) * stride], stride)) << "row " << y;
  }
  // Nothing above the text's top row is touched.
  for (int y = 0; y < h / 4; ++y) {
    for (int x = 0; x < stride; ++x) ASSERT_EQ(topDown[y * stride + x], 0) << y;
  }
  EXPECT_NE(topDown, std::vector<BYTE>(stride * h, 0));
}

TEST(CKVTimeStampMakerTest, FontRecordsMustNameAFamily) {
  Maker m;
  KVTimeStampFont font = GetDefaultTimeStampFont();
  EXPECT_EQ(std::u16string(font.szFamily), u"Arial");
  EXPECT_EQ(font.dwColor, 0xFF00FF00u);
  KVTimeStampFont bad = font;
  lstrcpyW(bad.szFamily, u"No Such Family Anywhere");
  EXPECT_EQ(m->SetTimeStampFont(&bad), E_FAIL);
  KVTimeStampFont kept = {};
  m->GetTimeStampFont(&kept);
  EXPECT_EQ(std::u16string(kept.szFamily), u"Arial");
  font.fSize = 12.0f;
  font.dwColor = 0xFFFF0000;
  EXPECT_EQ(m->SetTimeStampFont(&font), S_OK);
  m->GetTimeStampFont(&kept);
  EXPECT_EQ(kept.fSize, 12.0f);
  FLOAT pos[2] = {0, 0};
  m->GetTimeStampPosition(pos);
  EXPECT_FLOAT_EQ(pos[0], 0.01f);
  WCHAR text[128];
  EXPECT_EQ(m->GetTimeStampText(text), S_OK);
  EXPECT_EQ(text[0], 0);
  std::vector<BYTE> frame(16 * 16 * 4, 0);
  EXPECT_EQ(m->DrawTimeStamp(frame.data(), 16, 16, Gdiplus::PixelFormat32bppRGB, 0, 1),
            S_FALSE);  // no text yet
}

}  // namespace
