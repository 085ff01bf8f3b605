// Draws the pictures the main program shows in place of the camera: the count-down frames
// (CountDown/10001.png .. 10071.png, 36 by odd numbers, into the skin folder) and the on-hold
// pictures (01.jpg .. 12.jpg): TXPictureMaker <skin folder> <on-hold folder>.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Program/Helper/ImageHelper.h"
#include "platform/base/wstr.h"
#include "platform/gdi/gdiplus.h"

using namespace Gdiplus;

namespace {

// The capture size of the large layouts; the filter scales a picture to the capture size.
constexpr INT kWidth = 640;
constexpr INT kHeight = 480;
constexpr int kFramesPerSecond = 12;
constexpr int kCountDownFrames = 36;
constexpr REAL kPi = 3.14159265f;

const Color kAccent(255, 0x2F, 0x9B, 0xEF);
const WCHAR kFace[] = u"DejaVu Sans";

bool Save(Bitmap& picture, const std::filesystem::path& path, const WCHAR* mime) {
  CLSID encoder{};
  if (GetEncoderClsid(mime, &encoder) < 0) return false;
  std::u16string wide = tx::FromUtf8(path.string());
  if (std::u16string(mime) == u"image/jpeg") {
    ULONG quality = 90;
    EncoderParameters params{};
    params.Count = 1;
    params.Parameter[0].Guid = EncoderQuality;
    params.Parameter[0].Type = EncoderParameterValueTypeLong;
    params.Parameter[0].NumberOfValues = 1;
    params.Parameter[0].Value = &quality;
    return picture.Save(wide.c_str(), &encoder, &params) == Ok;
  }
  return picture.Save(wide.c_str(), &encoder) == Ok;
}

// An arc as a polyline, clockwise from the top, over the fraction of a full turn.
void DrawArc(Graphics& g, const Pen& pen, REAL cx, REAL cy, REAL r, REAL fraction) {
  std::vector<PointF> points;
  const int steps = std::max(2, static_cast<int>(96 * fraction));
  for (int i = 0; i <= steps; ++i) {
    REAL a = -kPi / 2 + 2 * kPi * fraction * static_cast<REAL>(i) / static_cast<REAL>(steps);
    points.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
  }
  g.DrawLines(&pen, points.data(), static_cast<INT>(points.size()));
}

void CentredText(Graphics& g, const WCHAR* text, REAL size, INT style, const Color& colour, REAL y, REAL h) {
  Font font(kFace, size, style, UnitPixel);
  SolidBrush brush(colour);
  StringFormat centred;
  centred.SetAlignment(StringAlignmentCenter);
  centred.SetLineAlignment(StringAlignmentCenter);
  g.DrawString(text, -1, &font, RectF(0, y, static_cast<REAL>(kWidth), h), &centred, &brush);
}

// Frame k of the three seconds: the digit of its second, popping in at the second's start, inside
// a ring that fills through the second, over a dimmed picture.
bool DrawCountDownFrame(int k, const std::filesystem::path& path) {
  Bitmap picture(kWidth, kHeight, PixelFormat32bppARGB);
  Graphics g(&picture);
  g.SetSmoothingMode(SmoothingModeAntiAlias);
  g.SetTextRenderingHint(TextRenderingHintAntiAliasGridFit);
  g.Clear(Color(96, 0, 0, 0));

  const int second = k / kFramesPerSecond;
  const int step = k % kFramesPerSecond;
  const REAL cx = kWidth / 2.0f;
  const REAL cy = kHeight / 2.0f - 10;
  const REAL r = 132;
  SolidBrush disc(Color(150, 0x14, 0x18, 0x20));
  g.FillEllipse(&disc, cx - r - 14, cy - r - 14, 2 * (r + 14), 2 * (r + 14));
  Pen track(Color(70, 255, 255, 255), 12);
  g.DrawEllipse(&track, cx - r, cy - r, 2 * r, 2 * r);
  Pen progress(kAccent, 12);
  progress.SetLineCap(LineCapRound, LineCapRound, 0);
  DrawArc(g, progress, cx, cy, r, static_cast<REAL>(step + 1) / kFramesPerSecond);

  const WCHAR* digits[] = {u"3", u"2", u"1"};
  const REAL pop = step < 4 ? 1.0f + 0.08f * static_cast<REAL>(4 - step) : 1.0f;
  const BYTE alpha = static_cast<BYTE>(step < 3 ? 170 + 28 * step : 255);
  Font digit(kFace, 170 * pop, FontStyleBold, UnitPixel);
  SolidBrush white(Color(alpha, 255, 255, 255));
  StringFormat centred;
  centred.SetAlignment(StringAlignmentCenter);
  centred.SetLineAlignment(StringAlignmentCenter);
  g.DrawString(digits[second], -1, &digit, RectF(cx - 160, cy - 120, 320, 240), &centred, &white);
  // A dark pill behind the line keeps it readable over a busy picture.
  const REAL lineY = cy + r + 30;
  SolidBrush pill(Color(150, 0x14, 0x18, 0x20));
  // Each end only outside the middle band: overlapping translucent fills would darken the joins.
  const INT left = static_cast<INT>(cx) - 90;
  const INT top = static_cast<INT>(lineY);
  g.FillRectangle(&pill, left, top, 180, 44);
  g.SetClip(Rect(left - 22, top, 22, 44));
  g.FillEllipse(&pill, cx - 112, lineY, 44.0f, 44.0f);
  g.SetClip(Rect(left + 180, top, 22, 44));
  g.FillEllipse(&pill, cx + 68, lineY, 44.0f, 44.0f);
  g.ResetClip();
  CentredText(g, second == 2 ? u"Smile!" : u"Get ready", 28, FontStyleBold, Color(245, 255, 255, 255), lineY, 44);
  return Save(picture, path, u"image/png");
}

// A picture to show while away: a calm two-colour background, a simple mark and a short text.
struct HoldPicture {
  const WCHAR* title;
  const WCHAR* line;
  Color top, bottom;
  int mark;
};

void DrawMark(Graphics& g, int mark, REAL cx, REAL cy) {
  SolidBrush white(Color(240, 255, 255, 255));
  SolidBrush soft(Color(90, 255, 255, 255));
  Pen line(Color(240, 255, 255, 255), 8);
  line.SetLineCap(LineCapRound, LineCapRound, 0);
  switch (mark) {
    case 0:  // a clock
      g.DrawEllipse(&line, cx - 56, cy - 56, 112, 112);
      g.DrawLine(&line, cx, cy, cx, cy - 36);
      g.DrawLine(&line, cx, cy, cx + 26, cy + 10);
      break;
    case 1:  // pause
      g.FillRectangle(&white, cx - 34, cy - 48, 24.0f, 96.0f);
      g.FillRectangle(&white, cx + 10, cy - 48, 24.0f, 96.0f);
      break;
    case 2:  // a cup with steam
      g.FillRectangle(&white, cx - 44, cy - 20, 72.0f, 62.0f);
      g.DrawEllipse(&line, cx + 20, cy - 8, 30, 30);
      g.DrawLine(&line, cx - 22, cy - 40, cx - 16, cy - 60);
      g.DrawLine(&line, cx + 2, cy - 40, cx + 8, cy - 60);
      break;
    case 3:  // three dots
      for (int i = -1; i <= 1; ++i) g.FillEllipse(&white, cx + 48 * i - 16, cy - 16, 32, 32);
      break;
    case 4:  // a telephone handset
      g.FillEllipse(&white, cx - 60, cy - 30, 40, 40);
      g.FillEllipse(&white, cx + 20, cy - 30, 40, 40);
      g.FillRectangle(&white, cx - 44, cy - 34, 88.0f, 18.0f);
      g.FillRectangle(&soft, cx - 30, cy + 14, 60.0f, 34.0f);
      break;
    case 5:  // an arrow out of a door
      g.DrawRectangle(&line, cx - 52, cy - 56, 60.0f, 112.0f);
      g.DrawLine(&line, cx - 12, cy, cx + 56, cy);
      g.DrawLine(&line, cx + 56, cy, cx + 34, cy - 22);
      g.DrawLine(&line, cx + 56, cy, cx + 34, cy + 22);
      break;
    case 6:  // a plate
      g.FillEllipse(&soft, cx - 60, cy - 60, 120, 120);
      g.DrawEllipse(&line, cx - 36, cy - 36, 72, 72);
      break;
    case 7:  // the sun
      g.FillEllipse(&white, cx - 30, cy - 30, 60, 60);
      for (int i = 0; i < 8; ++i) {
        REAL a = kPi / 4 * static_cast<REAL>(i);
        g.DrawLine(&line, cx + 44 * std::cos(a), cy + 44 * std::sin(a), cx + 62 * std::cos(a), cy + 62 * std::sin(a));
      }
      break;
    case 8:  // a camera
      g.FillRectangle(&white, cx - 60, cy - 36, 90.0f, 72.0f);
      g.FillRectangle(&white, cx + 34, cy - 20, 28.0f, 40.0f);
      g.FillEllipse(&soft, cx - 34, cy - 18, 36, 36);
      break;
    case 9:  // a ring of dots
      for (int i = 0; i < 8; ++i) {
        REAL a = kPi / 4 * static_cast<REAL>(i);
        SolidBrush dot(Color(static_cast<BYTE>(80 + 22 * i), 255, 255, 255));
        g.FillEllipse(&dot, cx + 50 * std::cos(a) - 12, cy + 50 * std::sin(a) - 12, 24, 24);
      }
      break;
    case 10:  // a speech bubble
      g.FillEllipse(&white, cx - 64, cy - 44, 128, 82);
      g.FillRectangle(&white, cx - 40, cy + 20, 22.0f, 36.0f);
      break;
    default: {  // the moon and two stars
      g.FillEllipse(&white, cx - 50, cy - 50, 100, 100);
      SolidBrush shade(Color(255, 0x22, 0x2A, 0x4A));
      g.FillEllipse(&shade, cx - 22, cy - 64, 96, 96);
      g.FillEllipse(&white, cx + 52, cy + 10, 10, 10);
      g.FillEllipse(&white, cx + 30, cy + 44, 7, 7);
      break;
    }
  }
}

bool DrawHoldPicture(const HoldPicture& p, const std::filesystem::path& path) {
  Bitmap picture(kWidth, kHeight, PixelFormat24bppRGB);
  Graphics g(&picture);
  g.SetSmoothingMode(SmoothingModeAntiAlias);
  g.SetTextRenderingHint(TextRenderingHintAntiAliasGridFit);
  for (INT y = 0; y < kHeight; y += 2) {
    const REAL t = static_cast<REAL>(y) / kHeight;
    auto mix = [t](BYTE a, BYTE b) { return static_cast<BYTE>(a + (b - a) * t); };
    SolidBrush band(Color(255, mix(p.top.GetR(), p.bottom.GetR()), mix(p.top.GetG(), p.bottom.GetG()),
                          mix(p.top.GetB(), p.bottom.GetB())));
    g.FillRectangle(&band, 0, y, kWidth, 2);
  }
  // Two soft circles keep the background from looking flat.
  SolidBrush glow(Color(26, 255, 255, 255));
  g.FillEllipse(&glow, -120.0f, -160.0f, 420.0f, 420.0f);
  g.FillEllipse(&glow, 420.0f, 260.0f, 360.0f, 360.0f);
  SolidBrush halo(Color(40, 255, 255, 255));
  g.FillEllipse(&halo, kWidth / 2.0f - 96, 150.0f - 96, 192.0f, 192.0f);
  DrawMark(g, p.mark, kWidth / 2.0f, 150.0f);
  CentredText(g, p.title, 46, FontStyleBold, Color(255, 255, 255, 255), 272, 64);
  CentredText(g, p.line, 22, FontStyleRegular, Color(225, 255, 255, 255), 340, 36);
  return Save(picture, path, u"image/jpeg");
}

const HoldPicture kHoldPictures[] = {
    {u"Be right back", u"I will be with you in a moment", Color(255, 0x1F, 0x6F, 0x78), Color(255, 0x12, 0x3C, 0x48), 0},
    {u"On hold", u"Please stay on the line", Color(255, 0x3F, 0x4C, 0x9A), Color(255, 0x1E, 0x24, 0x55), 1},
    {u"Coffee break", u"Back in five minutes", Color(255, 0x8A, 0x5A, 0x3C), Color(255, 0x45, 0x2A, 0x1E), 2},
    {u"Just a moment", u"Something needs my attention", Color(255, 0x3C, 0x8C, 0x5A), Color(255, 0x1A, 0x4A, 0x32), 3},
    {u"On another call", u"I will be right back with you", Color(255, 0x2A, 0x7B, 0xC0), Color(255, 0x14, 0x3A, 0x6A), 4},
    {u"Stepped away", u"Back shortly", Color(255, 0x7A, 0x4E, 0xA8), Color(255, 0x3A, 0x22, 0x5E), 5},
    {u"Lunch break", u"Back after lunch", Color(255, 0xC8, 0x78, 0x30), Color(255, 0x7A, 0x3A, 0x16), 6},
    {u"Taking a break", u"Stretching my legs, back soon", Color(255, 0x6E, 0x9A, 0x7E), Color(255, 0x34, 0x55, 0x44), 7},
    {u"Camera paused", u"The video will be back shortly", Color(255, 0x4A, 0x55, 0x66), Color(255, 0x22, 0x28, 0x32), 8},
    {u"Please wait", u"Thank you for your patience", Color(255, 0xB0, 0x56, 0x78), Color(255, 0x5E, 0x26, 0x40), 9},
    {u"Away from my desk", u"Leave me a message in the chat", Color(255, 0x2E, 0x4E, 0x7E), Color(255, 0x16, 0x24, 0x40), 10},
    {u"Good night", u"Talk to you tomorrow", Color(255, 0x22, 0x2A, 0x4A), Color(255, 0x0C, 0x0E, 0x1C), 11},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: TXPictureMaker <skin folder> <on-hold folder>\n");
    return 2;
  }
  const std::filesystem::path countDown = std::filesystem::path(argv[1]) / "CountDown";
  const std::filesystem::path onHold = argv[2];
  std::error_code ec;
  std::filesystem::create_directories(countDown, ec);
  std::filesystem::create_directories(onHold, ec);
  StartupGdiplus();
  int rc = 0;
  for (int k = 0; k < kCountDownFrames && rc == 0; ++k) {
    std::filesystem::path path = countDown / (std::to_string(10001 + 2 * k) + ".png");
    if (!DrawCountDownFrame(k, path)) {
      std::fprintf(stderr, "TXPictureMaker: could not write %s\n", path.c_str());
      rc = 1;
    }
  }
  for (int i = 0; i < 12 && rc == 0; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%02u.jpg", static_cast<unsigned>(i + 1));
    if (!DrawHoldPicture(kHoldPictures[i], onHold / name)) {
      std::fprintf(stderr, "TXPictureMaker: could not write %s\n", (onHold / name).c_str());
      rc = 1;
    }
  }
  ShutdownGdiplus();
  return rc;
}
