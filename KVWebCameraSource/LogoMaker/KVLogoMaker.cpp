// Draws the virtual camera's logo picture: KVLogoMaker <output.jpg>.
#include <cstdio>
#include <string>

#include "KVWebCameraSource/KVPictureEncoding.h"
#include "platform/gdi/gdiplus.h"

using namespace Gdiplus;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: KVLogoMaker <output.jpg>\n");
    return 2;
  }
  std::u16string path;
  for (const char* p = argv[1]; *p; ++p)
    path.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));

  ULONG_PTR token = 0;
  GdiplusStartupInput input;
  GdiplusStartup(&token, &input, nullptr);
  int rc = 1;
  {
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

    if (SaveImageWithQuality(&picture, path.c_str(), 87)) rc = 0;
  }
  GdiplusShutdown(token);
  if (rc) std::fprintf(stderr, "KVLogoMaker: could not write %s\n", argv[1]);
  return rc;
}
