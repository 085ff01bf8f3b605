// Draws the main program's logo, which the preview window shows while no video covers it, and
// the splash picture with the same mark and name: TXLogoMaker <Logo.jpg> [<splash.png>]; and the
// mirror's logo, a JPEG picture under the mirror's own file name: TXLogoMaker --mirror <ZOReri.vur>;
// and the virtual camera's logo, which it sends while no camera picture comes:
// TXLogoMaker --camera <KVLogo.jpg>.
#include <cstdio>
#include <string>

#include "Program/Helper/ImageHelper.h"
#include "platform/base/wstr.h"
#include "platform/gdi/gdiplus.h"

using namespace Gdiplus;

namespace {

const WCHAR kProductName[] = u"Lumisk Webcam";
const WCHAR kMirrorName[] = u"Lumisk Mirror";

// A web camera in the accent colour, the head with its lens and the stand below, in a box of
// 160 x 208 at the scale given.
void DrawCameraMark(Graphics& g, REAL x, REAL y, REAL scale) {
  SolidBrush accent(Color(255, 0x2F, 0x9B, 0xEF));
  SolidBrush ring(Color(255, 0xE8, 0xF2, 0xFC));
  SolidBrush lens(Color(255, 0x14, 0x18, 0x20));
  SolidBrush glint(Color(255, 0x8C, 0xC8, 0xF8));
  auto at = [&](REAL v) { return v * scale; };
  g.FillEllipse(&accent, x, y, at(160), at(160));
  g.FillEllipse(&ring, x + at(32), y + at(32), at(96), at(96));
  g.FillEllipse(&lens, x + at(44), y + at(44), at(72), at(72));
  g.FillEllipse(&glint, x + at(60), y + at(58), at(18), at(18));
  g.FillRectangle(&accent, x + at(70), y + at(158), at(20), at(34));
  g.FillEllipse(&accent, x + at(22), y + at(186), at(116), at(22));
}

// The splash: a rounded dark card with the mark, the name and a line under it; the top-left
// corner stays plain for the wait animation.
bool DrawSplash(const std::u16string& path) {
  const INT w = 480;
  const INT h = 300;
  const INT r = 14;
  Bitmap picture(w, h, PixelFormat32bppARGB);
  Graphics g(&picture);
  g.Clear(Color(0, 0, 0, 0));
  g.SetSmoothingMode(SmoothingModeAntiAlias);
  g.SetTextRenderingHint(TextRenderingHintAntiAliasGridFit);
  for (INT y = 0; y < h; y += 2) {
    const BYTE lift = static_cast<BYTE>(18 - y * 18 / h);
    SolidBrush band(Color(255, static_cast<BYTE>(0x1E + lift), static_cast<BYTE>(0x22 + lift),
                          static_cast<BYTE>(0x2A + lift)));
    const INT inset = y < r ? r : (y >= h - r ? r : 0);
    g.FillRectangle(&band, inset, y, w - 2 * inset, 2);
  }
  // The corners, in the colours of their rows.
  SolidBrush top(Color(255, 0x1E + 17, 0x22 + 17, 0x2A + 17));
  SolidBrush bottom(Color(255, 0x1E, 0x22, 0x2A));
  g.FillEllipse(&top, 0, 0, 2 * r, 2 * r);
  g.FillEllipse(&top, w - 2 * r, 0, 2 * r, 2 * r);
  g.FillEllipse(&bottom, 0, h - 2 * r, 2 * r, 2 * r);
  g.FillEllipse(&bottom, w - 2 * r, h - 2 * r, 2 * r, 2 * r);
  g.FillRectangle(&top, r, 0, w - 2 * r, r);
  g.FillRectangle(&bottom, r, h - r, w - 2 * r, r);

  DrawCameraMark(g, 44.0f, 88.0f, 0.62f);
  Font title(u"DejaVu Sans", 25, FontStyleBold, UnitPixel);
  Font line(u"DejaVu Sans", 13, FontStyleRegular, UnitPixel);
  Font small(u"DejaVu Sans", 12, FontStyleRegular, UnitPixel);
  SolidBrush white(Color(255, 0xFF, 0xFF, 0xFF));
  SolidBrush grey(Color(255, 0x9A, 0xA4, 0xB4));
  SolidBrush accent(Color(255, 0x2F, 0x9B, 0xEF));
  g.DrawString(kProductName, -1, &title, RectF(164, 118, 310, 36), nullptr, &white);
  g.FillRectangle(&accent, 166, 156, 64, 4);
  g.DrawString(u"Webcam effects, snapshots and video", -1, &line, RectF(164, 170, 310, 22), nullptr, &grey);
  g.DrawString(u"Starting\u2026", -1, &small, RectF(42, 15, 200, 18), nullptr, &grey);
  CLSID png{};
  return GetEncoderClsid(u"image/png", &png) >= 0 && picture.Save(path.c_str(), &png) == Ok;
}

// The preview's logo: the mark and the name over the skin's dark base, 640 x 480, as JPEG.
bool DrawLogo(const std::u16string& path, const WCHAR* szName, const WCHAR* szLine) {
  const INT w = 640;
  const INT h = 480;
  Bitmap picture(w, h, PixelFormat24bppRGB);
  Graphics g(&picture);
  g.SetSmoothingMode(SmoothingModeAntiAlias);
  g.SetTextRenderingHint(TextRenderingHintAntiAliasGridFit);

  // The skin's dark base, a little lighter towards the middle.
  for (INT y = 0; y < h; y += 4) {
    int d = y < h / 2 ? y : h - y;
    BYTE lift = static_cast<BYTE>(d * 18 / (h / 2));
    SolidBrush band(Color(255, static_cast<BYTE>(0x1E + lift), static_cast<BYTE>(0x22 + lift),
                          static_cast<BYTE>(0x2A + lift)));
    g.FillRectangle(&band, 0, y, w, 4);
  }

  DrawCameraMark(g, 240.0f, 90.0f, 1.0f);

  Font title(u"DejaVu Sans", 34, FontStyleBold, UnitPixel);
  Font line(u"DejaVu Sans", 17, FontStyleRegular, UnitPixel);
  SolidBrush white(Color(255, 0xFF, 0xFF, 0xFF));
  SolidBrush grey(Color(255, 0x9A, 0xA4, 0xB4));
  StringFormat centred;
  centred.SetAlignment(StringAlignmentCenter);
  g.DrawString(szName, -1, &title, RectF(0, 322, static_cast<REAL>(w), 50), &centred, &white);
  g.DrawString(szLine, -1, &line, RectF(0, 374, static_cast<REAL>(w), 30), &centred, &grey);

  CLSID jpeg{};
  return GetEncoderClsid(u"image/jpeg", &jpeg) >= 0 && picture.Save(path.c_str(), &jpeg) == Ok;
}

// The virtual camera's logo: a camera over a light gradient and the name, 640 x 480, as JPEG of
// quality 87.
bool DrawCameraLogo(const std::u16string& path) {
  const INT w = 640;
  const INT h = 480;
  Bitmap picture(w, h, PixelFormat24bppRGB);
  Graphics g(&picture);
  g.SetSmoothingMode(SmoothingModeAntiAlias);
  g.SetTextRenderingHint(TextRenderingHintAntiAliasGridFit);

  // A soft vertical gradient from light blue-grey to white, in bands.
  for (INT y = 0; y < h; y += 4) {
    BYTE shade = static_cast<BYTE>(200 + 55 * y / h);
    SolidBrush band(Color(255, static_cast<BYTE>(shade - 20), static_cast<BYTE>(shade - 8), shade));
    g.FillRectangle(&band, 0, y, w, 4);
  }

  // The camera: body, lens rings and the viewfinder bump.
  SolidBrush body(Color(255, 40, 62, 96));
  SolidBrush bump(Color(255, 58, 84, 124));
  SolidBrush ring(Color(255, 210, 220, 235));
  SolidBrush lens(Color(255, 20, 28, 44));
  SolidBrush glint(Color(255, 120, 170, 230));
  SolidBrush led(Color(255, 220, 60, 50));
  g.FillRectangle(&bump, 250.0f, 110.0f, 70.0f, 30.0f);
  g.FillRectangle(&body, 190.0f, 135.0f, 260.0f, 170.0f);
  g.FillEllipse(&ring, 255.0f, 155.0f, 130.0f, 130.0f);
  g.FillEllipse(&lens, 270.0f, 170.0f, 100.0f, 100.0f);
  g.FillEllipse(&glint, 300.0f, 190.0f, 26.0f, 26.0f);
  g.FillEllipse(&led, 415.0f, 148.0f, 16.0f, 16.0f);

  Font title(u"DejaVu Sans", 40, FontStyleBold, UnitPixel);
  SolidBrush ink(Color(255, 40, 62, 96));
  StringFormat centred;
  centred.SetAlignment(StringAlignmentCenter);
  g.DrawString(u"TX Web Camera", -1, &title, RectF(0, 330, static_cast<REAL>(w), 60), &centred, &ink);

  CLSID jpeg{};
  if (GetEncoderClsid(u"image/jpeg", &jpeg) < 0) return false;
  LONG nQuality = 87;
  EncoderParameters params;
  params.Count = 1;
  params.Parameter[0].Guid = EncoderQuality;
  params.Parameter[0].NumberOfValues = 1;
  params.Parameter[0].Type = EncoderParameterValueTypeLong;
  params.Parameter[0].Value = &nQuality;
  return picture.Save(path.c_str(), &jpeg, &params) == Ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string strMode = argc == 3 ? argv[1] : "";
  const bool bMirror = strMode == "--mirror";
  const bool bCamera = strMode == "--camera";
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr,
                 "usage: TXLogoMaker <Logo.jpg> [<splash.png>] | TXLogoMaker --mirror <ZOReri.vur> | "
                 "TXLogoMaker --camera <KVLogo.jpg>\n");
    return 2;
  }
  const char* szLogo = bMirror || bCamera ? argv[2] : argv[1];
  StartupGdiplus();
  int rc = 1;
  if (bCamera) {
    if (DrawCameraLogo(tx::FromUtf8(szLogo))) rc = 0;
  } else if (bMirror) {
    if (DrawLogo(tx::FromUtf8(szLogo), kMirrorName, u"No camera picture")) rc = 0;
  } else if (DrawLogo(tx::FromUtf8(szLogo), kProductName, u"Waiting for the camera picture")) {
    rc = 0;
  }
  if (rc == 0 && !bMirror && !bCamera && argc == 3 && !DrawSplash(tx::FromUtf8(argv[2]))) {
    std::fprintf(stderr, "TXLogoMaker: could not write %s\n", argv[2]);
    rc = 1;
  }
  ShutdownGdiplus();
  if (rc) std::fprintf(stderr, "TXLogoMaker: could not write %s\n", szLogo);
  return rc;
}
