// Draws the main program's logo, which the preview window shows while no video covers it:
// TXLogoMaker <Logo.jpg>.
#include <cstdio>
#include <string>

#include "Program/Helper/ImageHelper.h"
#include "platform/base/wstr.h"
#include "platform/gdi/gdiplus.h"

using namespace Gdiplus;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: TXLogoMaker <Logo.jpg>\n");
    return 2;
  }
  std::u16string path = tx::FromUtf8(argv[1]);
  StartupGdiplus();
  int rc = 1;
  {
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

    // A web camera in the accent colour: the head with its lens, the stand below.
    SolidBrush accent(Color(255, 0x2F, 0x9B, 0xEF));
    SolidBrush ring(Color(255, 0xE8, 0xF2, 0xFC));
    SolidBrush lens(Color(255, 0x14, 0x18, 0x20));
    SolidBrush glint(Color(255, 0x8C, 0xC8, 0xF8));
    g.FillEllipse(&accent, 240.0f, 90.0f, 160.0f, 160.0f);
    g.FillEllipse(&ring, 272.0f, 122.0f, 96.0f, 96.0f);
    g.FillEllipse(&lens, 284.0f, 134.0f, 72.0f, 72.0f);
    g.FillEllipse(&glint, 300.0f, 148.0f, 18.0f, 18.0f);
    g.FillRectangle(&accent, 310.0f, 248.0f, 20.0f, 34.0f);
    g.FillEllipse(&accent, 262.0f, 276.0f, 116.0f, 22.0f);

    Font title(u"DejaVu Sans", 34, FontStyleBold, UnitPixel);
    Font line(u"DejaVu Sans", 17, FontStyleRegular, UnitPixel);
    SolidBrush white(Color(255, 0xFF, 0xFF, 0xFF));
    SolidBrush grey(Color(255, 0x9A, 0xA4, 0xB4));
    StringFormat centred;
    centred.SetAlignment(StringAlignmentCenter);
    g.DrawString(u"TX Vendalo Webcam", -1, &title, RectF(0, 322, static_cast<REAL>(w), 50), &centred, &white);
    g.DrawString(u"Waiting for the camera picture", -1, &line, RectF(0, 374, static_cast<REAL>(w), 30), &centred,
                 &grey);

    CLSID jpeg{};
    if (GetEncoderClsid(u"image/jpeg", &jpeg) >= 0 && picture.Save(path.c_str(), &jpeg) == Ok) rc = 0;
  }
  ShutdownGdiplus();
  if (rc) std::fprintf(stderr, "TXLogoMaker: could not write %s\n", argv[1]);
  return rc;
}
