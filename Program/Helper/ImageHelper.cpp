#include "Program/Helper/ImageHelper.h"

#include "Program/Definition/CProgramProfile.h"
#include "Program/Helper/GdiScope.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

using namespace Gdiplus;

namespace {

ULONG_PTR g_gdiplusToken = 0;

bool ImageFileExists(LPCWSTR path) {
  std::error_code ec;
  return path && *path && std::filesystem::exists(tx::ToNativePath(path), ec);
}

HBITMAP ToHBITMAP(Bitmap& image) {
  HBITMAP h = nullptr;
  if (image.GetHBITMAP(Color(0, 0, 0, 0), &h) != Ok) return nullptr;
  return h;
}

// A palette of the DC's system colours when the device is palette-based; none otherwise.
HPALETTE SystemPaletteOf(HDC dc) {
  if (!(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE)) return nullptr;
  int entries = GetDeviceCaps(dc, SIZEPALETTE);
  if (entries <= 0) return nullptr;
  std::vector<BYTE> buf(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * static_cast<size_t>(entries));
  auto* pal = reinterpret_cast<LOGPALETTE*>(buf.data());
  pal->palVersion = 0x300;
  pal->palNumEntries = static_cast<WORD>(entries);
  GetSystemPaletteEntries(dc, 0, static_cast<UINT>(entries), pal->palPalEntry);
  return CreatePalette(pal);
}

// The letterbox fit of an image of that aspect into (x, y, width, height).
void FitKeepingAspect(float imageAspect, int& x, int& y, int& width, int& height) {
  float targetAspect = static_cast<float>(width) / static_cast<float>(height);
  if (imageAspect == targetAspect) return;
  NormRect unit{0, 1, 0, 1}, fitted{};
  ScaleRectKeepAspect(&fitted, imageAspect, static_cast<float>(width), static_cast<float>(height), &unit);
  int left = static_cast<int>(fitted.left * width), right = static_cast<int>(fitted.right * width);
  int top = static_cast<int>(fitted.top * height), bottom = static_cast<int>(fitted.bottom * height);
  x += left;
  y += top;
  width = right - left;
  height = bottom - top;
}

void DrawHighQuality(HDC dc, Image* image, int x, int y, int width, int height, int srcX, int srcY,
                     int srcWidth, int srcHeight) {
  if (srcWidth == 0 && srcHeight == 0) {
    srcWidth = static_cast<int>(image->GetWidth());
    srcHeight = static_cast<int>(image->GetHeight());
  }
  Graphics graphics(dc);
  graphics.SetInterpolationMode(InterpolationModeHighQualityBicubic);
  graphics.DrawImage(image, Rect(x, y, width, height), srcX, srcY, srcWidth, srcHeight, UnitPixel);
}

}  // namespace

int StartupGdiplus() {
  if (g_gdiplusToken) return 1;
  GdiplusStartupInput input;
  Status status = GdiplusStartup(&g_gdiplusToken, &input, nullptr);
  static const bool s_bShutdownAtExit = std::atexit(ShutdownGdiplus) == 0;
  (void)s_bShutdownAtExit;
  return status;
}

void ShutdownGdiplus() {
  if (!g_gdiplusToken) return;
  GdiplusShutdown(g_gdiplusToken);
  g_gdiplusToken = 0;
}

BOOL CreateDIBSection32(int width, int height, HBITMAP* out, void** bits) {
  if (out) *out = nullptr;
  if (width == 0 || height == 0 || !out) return FALSE;
  BITMAPINFO info{};
  BITMAPINFOHEADER& h = info.bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = 32;
  h.biCompression = BI_RGB;
  h.biSizeImage = static_cast<DWORD>((static_cast<int64_t>(std::abs(height)) * width * 32 + 7) / 8);
  h.biXPelsPerMeter = 100;
  h.biYPelsPerMeter = 100;
  GdiFlush();
  HDC dc = CreateCompatibleDC(nullptr);
  void* pixels = nullptr;
  *out = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (dc) DeleteDC(dc);
  if (bits) *bits = pixels;
  return *out ? TRUE : FALSE;
}

HBITMAP LoadBitmapFromFile(LPCWSTR path, UINT* width, UINT* height) {
  if (!ImageFileExists(path)) return nullptr;
  Bitmap image(path);
  if (width) *width = image.GetWidth();
  if (height) *height = image.GetHeight();
  return ToHBITMAP(image);
}

HBITMAP LoadGdiplusBitmap(LPCWSTR path) {
  Bitmap image(path);
  return ToHBITMAP(image);
}

void GetImageFileSize(LPCWSTR path, UINT* width, UINT* height) {
  Image image(path);
  if (width) *width = image.GetWidth();
  if (height) *height = image.GetHeight();
}

void GetBitmapSize(HBITMAP bitmap, int* width, int* height) {
  BITMAP bm{};
  GetObjectW(bitmap, sizeof bm, &bm);
  if (width) *width = bm.bmWidth;
  if (height) *height = bm.bmHeight;
}

HBITMAP CopyBitmapRect(HBITMAP src, int x, int y, int width, int height, BOOL bottomUp) {
  if (width == 0 || height == 0) return nullptr;
  HBITMAP copy = nullptr;
  if (!CreateDIBSection32(width, bottomUp ? height : -height, &copy, nullptr)) return nullptr;
  CSelectedBitmap from(nullptr, src), to(nullptr, copy);
  BitBlt(to.DC(), 0, 0, width, height, from.DC(), x, y, SRCCOPY);
  return copy;
}

HBITMAP CopyBitmap(HBITMAP src, BOOL bottomUp) {
  if (!src) return nullptr;
  int width = 0, height = 0;
  GetBitmapSize(src, &width, &height);
  return CopyBitmapRect(src, 0, 0, width, height, bottomUp);
}

HBITMAP CreateSolidBitmap(COLORREF colour, int width, int height) {
  CDisplayDC screen;
  HBITMAP bitmap = CreateCompatibleBitmap(screen.DC(), width, height);
  if (!bitmap) return nullptr;
  CSelectedBitmap target(screen.DC(), bitmap);
  HBRUSH brush = CreateSolidBrush(colour);
  RECT all{0, 0, width, height};
  FillRect(target.DC(), &all, brush);
  DeleteObject(brush);
  return bitmap;
}

void BlitBitmap(HDC dst, int x, int y, int width, int height, HBITMAP src, int srcX, int srcY, DWORD rop) {
  CSelectedBitmap from(dst, src);
  BitBlt(dst, x, y, width, height, from.DC(), srcX, srcY, rop);
}

BOOL AlphaBlendRect(HDC dst, int x, int y, int width, int height, HBITMAP src, int srcX, int srcY,
                    int srcWidth, int srcHeight) {
  BITMAP bm{};
  if (!GetObjectW(src, sizeof bm, &bm) || bm.bmBitsPixel != 32) return FALSE;
  CSelectedBitmap from(dst, src);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(dst, x, y, width, height, from.DC(), srcX, srcY, srcWidth, srcHeight, blend);
  return TRUE;
}

BOOL AlphaBlendBitmap(HDC dst, int x, int y, int width, int height, HBITMAP src, int srcX, int srcY) {
  int bmWidth = 0, bmHeight = 0;
  GetBitmapSize(src, &bmWidth, &bmHeight);
  return AlphaBlendRect(dst, x, y, width, height, src, srcX, srcY, bmWidth, bmHeight);
}

HBITMAP StretchBitmapToDisplay(HBITMAP src, int left, int top, int right, int bottom, const RECT* srcRect) {
  int width = right - left, height = bottom - top;
  int bmWidth = 0, bmHeight = 0;
  GetBitmapSize(src, &bmWidth, &bmHeight);
  if (bmWidth == width && bmHeight == height) return src;
  CDisplayDC screen;
  HBITMAP stretched = CreateCompatibleBitmap(screen.DC(), width, height);
  if (!stretched) return nullptr;
  CSelectedBitmap from(screen.DC(), src), to(screen.DC(), stretched);
  RECT whole{0, 0, bmWidth, bmHeight};
  const RECT& s = srcRect ? *srcRect : whole;
  SetStretchBltMode(to.DC(), COLORONCOLOR);
  StretchBlt(to.DC(), 0, 0, width, height, from.DC(), s.left, s.top, s.right - s.left, s.bottom - s.top,
             SRCCOPY);
  return stretched;
}

int GetEncoderClsid(LPCWSTR mimeType, CLSID* out) {
  UINT count = 0, size = 0;
  GetImageEncodersSize(&count, &size);
  if (size == 0 || !mimeType) return -1;
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[size]);
  if (!buffer) return -1;
  auto* encoders = reinterpret_cast<ImageCodecInfo*>(buffer.get());
  GetImageEncoders(count, size, encoders);
  for (UINT i = 0; i < count; ++i) {
    if (lstrcmpW(encoders[i].MimeType, mimeType) == 0) {
      if (out) *out = encoders[i].Clsid;
      return static_cast<int>(i);
    }
  }
  return -1;
}

Bitmap* CreateGdiplusBitmapFromDIB(HBITMAP dib) {
  DIBSECTION ds{};
  if (GetObjectW(dib, sizeof ds, &ds) != static_cast<int>(sizeof ds) || !ds.dsBm.bmBits ||
      ds.dsBm.bmBitsPixel != 32)
    return nullptr;
  BYTE* lastRow = static_cast<BYTE*>(ds.dsBm.bmBits) +
                  static_cast<ptrdiff_t>(ds.dsBm.bmHeight - 1) * ds.dsBm.bmWidthBytes;
  return new Bitmap(ds.dsBm.bmWidth, ds.dsBm.bmHeight, -ds.dsBm.bmWidthBytes, PixelFormat32bppARGB, lastRow);
}

HRESULT SaveBitmapAsPng(HBITMAP dib, LPCWSTR path) {
  std::unique_ptr<Bitmap> image(CreateGdiplusBitmapFromDIB(dib));
  CLSID png = GUID_NULL;
  GetEncoderClsid(u"image/png", &png);
  // A caller that lists or sends the file must know that it is not there.
  return image && image->Save(path, &png, nullptr) == Ok ? S_OK : E_FAIL;
}

HRESULT SaveBitmapToImageFile(HDC dc, HBITMAP bmp, LPCWSTR path, int format) {
  CLSID encoder = GUID_NULL;
  switch (format) {
    case IMAGE_FORMAT_GIF:
      GetEncoderClsid(u"image/gif", &encoder);
      break;
    case IMAGE_FORMAT_BMP:
      GetEncoderClsid(u"image/bmp", &encoder);
      break;
    case IMAGE_FORMAT_JPEG:
      GetEncoderClsid(u"image/jpeg", &encoder);
      break;
    case IMAGE_FORMAT_PNG: {
      BITMAP bm{};
      GetObjectW(bmp, sizeof bm, &bm);
      if (bm.bmBits) return SaveBitmapAsPng(bmp, path);
      GetEncoderClsid(u"image/png", &encoder);
      break;
    }
    default:
      return E_FAIL;
  }
  HPALETTE palette = CreateHalftonePalette(dc);
  Status status = GenericError;
  {
    Bitmap image(bmp, palette);
    status = image.Save(path, &encoder, nullptr);
  }
  if (palette) DeleteObject(palette);
  return status == Ok ? S_OK : E_FAIL;
}

HRESULT SaveBitmapAsJpeg(HBITMAP bmp, LPCWSTR path) {
  CDisplayDC screen;
  return SaveBitmapToImageFile(screen.DC(), bmp, path, IMAGE_FORMAT_JPEG);
}

int DrawBitmapFitted(HDC dc, HBITMAP bmp, int x, int y, int width, int height, BOOL keepAspect, int srcX,
                     int srcY, int srcWidth, int srcHeight) {
  int bmWidth = 0, bmHeight = 0;
  GetBitmapSize(bmp, &bmWidth, &bmHeight);
  if (keepAspect && bmHeight != 0 && height != 0)
    FitKeepingAspect(static_cast<float>(bmWidth) / static_cast<float>(bmHeight), x, y, width, height);
  HPALETTE palette = SystemPaletteOf(dc);
  {
    Bitmap image(bmp, palette);
    DrawHighQuality(dc, &image, x, y, width, height, srcX, srcY, srcWidth, srcHeight);
  }
  if (palette) DeleteObject(palette);
  return 0;
}

int DrawImageFileFitted(HDC dc, LPCWSTR path, int x, int y, int width, int height, BOOL keepAspect, int srcX,
                        int srcY, int srcWidth, int srcHeight) {
  Image image(path);
  UINT imWidth = image.GetWidth(), imHeight = image.GetHeight();
  if (keepAspect && imHeight != 0 && height != 0)
    FitKeepingAspect(static_cast<float>(imWidth) / static_cast<float>(imHeight), x, y, width, height);
  DrawHighQuality(dc, &image, x, y, width, height, srcX, srcY, srcWidth, srcHeight);
  return 0;
}

int DrawBitmapHighQuality(HDC dc, HBITMAP dib, int x, int y, int width, int height, int srcX, int srcY,
                          int srcWidth, int srcHeight) {
  std::unique_ptr<Bitmap> image(CreateGdiplusBitmapFromDIB(dib));
  if (image) DrawHighQuality(dc, image.get(), x, y, width, height, srcX, srcY, srcWidth, srcHeight);
  return 0;
}

void ScaleRectKeepAspect(NormRect* out, float imageAspect, float targetWidth, float targetHeight,
                         const NormRect* in) {
  if (!out || !in) return;
  *out = *in;
  float q = targetWidth / targetHeight;
  if (imageAspect == q) return;
  if (imageAspect < q) {
    float boxWidth = (in->bottom - in->top) * targetHeight / targetWidth * imageAspect;
    float centre = (in->left + in->right) / 2;
    out->left = centre - boxWidth / 2;
    out->right = centre + boxWidth / 2;
  } else {
    float boxHeight = (in->right - in->left) * targetWidth / imageAspect / targetHeight;
    float centre = (in->top + in->bottom) / 2;
    out->top = centre - boxHeight / 2;
    out->bottom = centre + boxHeight / 2;
  }
}

HBITMAP ScaleBitmapToPixelLimit(HBITMAP src, const RECT* srcRect, int width, int height, BOOL limit,
                                UINT maxPixels) {
  if (!srcRect || width <= 0 || height <= 0) return nullptr;
  int newWidth = width, newHeight = height;
  if (limit) {
    UINT n = std::min(static_cast<UINT>(width) * static_cast<UINT>(height), maxPixels);
    double r = static_cast<double>(width) / height;
    double side = std::sqrt(n * r);
    newWidth = static_cast<int>(side);
    newHeight = static_cast<int>(side / r);
  }
  HBITMAP scaled = nullptr;
  if (!CreateDIBSection32(newWidth, -newHeight, &scaled, nullptr)) return nullptr;
  CDisplayDC screen;
  CSelectedBitmap target(screen.DC(), scaled);
  DrawBitmapFitted(target.DC(), src, 0, 0, newWidth, newHeight, FALSE, srcRect->left, srcRect->top,
                   srcRect->right - srcRect->left, srcRect->bottom - srcRect->top);
  return scaled;
}

HBITMAP ResizeBitmap(HBITMAP src, int width, int height, BOOL limit, UINT maxPixels) {
  RECT whole{0, 0, width, height};
  return ScaleBitmapToPixelLimit(src, &whole, width, height, limit, maxPixels);
}

namespace {

// Rows of rectangles, top to bottom, as one region. A row that repeats the one above it only
// lengthens that one's rectangles: a union taken row by row cost the square of the height.
class RowRegion {
 public:
  void AddRow(int y, const std::vector<RECT>& row) {
    const bool bRepeats =
        m_nBottom == y && row.size() == m_nLastRow &&
        std::equal(row.begin(), row.end(), m_rects.end() - static_cast<ptrdiff_t>(m_nLastRow),
                   [](const RECT& a, const RECT& b) { return a.left == b.left && a.right == b.right; });
    if (bRepeats) {
      for (auto it = m_rects.end() - static_cast<ptrdiff_t>(m_nLastRow); it != m_rects.end(); ++it)
        it->bottom = y + 1;
    } else {
      m_rects.insert(m_rects.end(), row.begin(), row.end());
      m_nLastRow = row.size();
    }
    m_nBottom = row.empty() ? INT_MIN : y + 1;
  }
  HRGN Create() const {
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& rect : m_rects) {
      HRGN part = CreateRectRgnIndirect(&rect);
      CombineRgn(region, region, part, RGN_OR);
      DeleteObject(part);
    }
    return region;
  }

 private:
  std::vector<RECT> m_rects;
  size_t m_nLastRow = 0;
  int m_nBottom = INT_MIN;
};

// Outside the key colour, each row's span from its first to its last other pixel.
template <class IsKey>
HRGN KeySpanRegion(IsKey isKey, int left, int top, int right, int bottom) {
  RowRegion rows;
  std::vector<RECT> row;
  for (int y = top; y < bottom; ++y) {
    int start = -1, end = -1;
    for (int x = left; x < right; ++x) {
      if (isKey(x, y)) continue;
      if (start < 0)
        start = x;
      else
        end = x;
    }
    row.clear();
    if (start >= 0 && end >= 0) row.push_back(RECT{start, y, end + 1, y + 1});
    rows.AddRow(y, row);
  }
  HRGN spans = rows.Create();
  HRGN outside = CreateRectRgn(left, top, right, bottom);
  CombineRgn(outside, outside, spans, RGN_DIFF);
  DeleteObject(spans);
  return outside;
}

// Every run of the key colour.
template <class IsKey>
HRGN KeyRunRegion(IsKey isKey, int left, int top, int right, int bottom) {
  RowRegion rows;
  std::vector<RECT> row;
  for (int y = top; y < bottom; ++y) {
    row.clear();
    int x = left;
    while (x < right) {
      if (!isKey(x, y)) {
        ++x;
        continue;
      }
      int start = x;
      while (x < right && isKey(x, y)) ++x;
      row.push_back(RECT{start, y, x, y + 1});
    }
    rows.AddRow(y, row);
  }
  return rows.Create();
}

}  // namespace

HRGN CreateKeyRegionFromDC(HDC dc, COLORREF key, int left, int top, int right, int bottom) {
  return KeySpanRegion([&](int x, int y) { return GetPixel(dc, x, y) == key; }, left, top, right, bottom);
}

HRGN CreateKeyRunRegionFromDC(HDC dc, COLORREF key, int left, int top, int right, int bottom) {
  return KeyRunRegion([&](int x, int y) { return GetPixel(dc, x, y) == key; }, left, top, right, bottom);
}

HRGN CreateRegionFromBitmap(HBITMAP bmp, COLORREF key) {
  int width = 0, height = 0;
  GetBitmapSize(bmp, &width, &height);
  // The pixels are read once, top-down; a point off the picture is no key, as GetPixel has it.
  std::vector<uint32_t> pixels;
  if (width > 0 && height > 0) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    pixels.resize(static_cast<size_t>(width) * height);
    CDisplayDC screen;
    if (GetDIBits(screen.DC(), bmp, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS) !=
        height)
      pixels.clear();
  }
  const uint32_t keyPixel = (GetRValue(key) << 16) | (GetGValue(key) << 8) | GetBValue(key);
  auto isKey = [&](int x, int y) {
    if (pixels.empty() || x < 0 || y < 0 || x >= width || y >= height) return false;
    return (pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF) == keyPixel;
  };
  HRGN region = CreateRectRgn(0, 0, width, height);
  const RECT strips[] = {
      {0, 0, width, 8},
      {0, height - 8, width, height},
      {0, 0, 8, height},
      {width - 32, 0, width, height},
  };
  const bool bEveryRun = GetProgramProfile().eRegionRowRule == REGION_ROW_EVERY_RUN;
  for (const RECT& s : strips) {
    HRGN cut = bEveryRun ? KeyRunRegion(isKey, s.left, s.top, s.right, s.bottom)
                         : KeySpanRegion(isKey, s.left, s.top, s.right, s.bottom);
    CombineRgn(region, region, cut, RGN_DIFF);
    DeleteObject(cut);
  }
  return region;
}

SIZE* MeasureStringGdiplus(SIZE* out, LPCWSTR text, LPCWSTR face, UINT size, int boxWidth, int boxHeight,
                           HDC dc) {
  if (!out) return out;
  *out = {0, 0};
  std::unique_ptr<CDisplayDC> own;
  if (!dc) {
    own = std::make_unique<CDisplayDC>();
    dc = own->DC();
  }
  Graphics graphics(dc);
  Font font(face, static_cast<REAL>(size), FontStyleRegular, UnitPoint);
  StringFormat format;
  format.SetAlignment(StringAlignmentFar);
  RectF box;
  graphics.MeasureString(text ? text : u"", text ? lstrlenW(text) : 0, &font,
                         RectF(0, 0, static_cast<REAL>(boxWidth), static_cast<REAL>(boxHeight)), &format,
                         &box);
  out->cx = static_cast<LONG>(box.Width);
  out->cy = static_cast<LONG>(box.Height);
  return out;
}

SIZE* GetTextExtentInFont(SIZE* out, LPCWSTR text, HFONT font, int boxWidth, int boxHeight, HDC dc) {
  LOGFONTW lf{};
  GetObjectW(font, sizeof lf, &lf);
  return MeasureStringGdiplus(out, text, lf.lfFaceName, static_cast<UINT>(std::abs(lf.lfHeight)), boxWidth,
                              boxHeight, dc);
}
