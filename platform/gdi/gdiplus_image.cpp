// GDI+ images: loading, saving through the encoders, locking, and the GDI conversions.
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/gdi/gdiplus_internal.h"
#include "platform/gdi/objects.h"

using namespace Gdiplus;
using tx::gdi::Codec;

namespace tx::gdi {

std::unique_ptr<Image::Pixels> NewPixels(int width, int height, PixelFormat format) {
  if (width <= 0 || height <= 0 || !KnownFormat(format) || static_cast<int64_t>(width) * height > kMaxPixels)
    return nullptr;
  auto p = std::make_unique<Image::Pixels>();
  p->width = width;
  p->height = height;
  p->format = format;
  p->stride = (static_cast<ptrdiff_t>(width) * p->Bytes() + 3) & ~ptrdiff_t{3};
  p->own.assign(static_cast<size_t>(p->stride) * height, 0);
  p->scan0 = p->own.data();
  return p;
}

}  // namespace tx::gdi

namespace {

// The encoders in GDI+'s order, with its well-known class ids.
struct EncoderEntry {
  Codec codec;
  CLSID clsid;
  const char16_t* name;
  const char16_t* description;
  const char16_t* extensions;
  const char16_t* mime;
};

const EncoderEntry kEncoders[] = {
    {Codec::Bmp,
     {0x557CF400, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}},
     u"Built-in BMP Codec",
     u"BMP",
     u"*.BMP;*.DIB;*.RLE",
     u"image/bmp"},
    {Codec::Jpeg,
     {0x557CF401, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}},
     u"Built-in JPEG Codec",
     u"JPEG",
     u"*.JPG;*.JPEG;*.JPE;*.JFIF",
     u"image/jpeg"},
    {Codec::Gif,
     {0x557CF402, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}},
     u"Built-in GIF Codec",
     u"GIF",
     u"*.GIF",
     u"image/gif"},
    {Codec::Tiff,
     {0x557CF405, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}},
     u"Built-in TIFF Codec",
     u"TIFF",
     u"*.TIF;*.TIFF",
     u"image/tiff"},
    {Codec::Png,
     {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}},
     u"Built-in PNG Codec",
     u"PNG",
     u"*.PNG",
     u"image/png"},
};

mode_t CurrentUmask() {
  static const mode_t mask = [] {
    mode_t m = umask(0);
    umask(m);
    return m;
  }();
  return mask;
}

const EncoderEntry* FindEncoder(const CLSID* clsid) {
  if (!clsid) return nullptr;
  for (const EncoderEntry& e : kEncoders)
    if (e.clsid == *clsid) return &e;
  return nullptr;
}

std::unique_ptr<Image::Pixels> Load(const WCHAR* path, Status& status) {
  if (!path || !*path) {
    status = InvalidParameter;
    return nullptr;
  }
  tx::gdi::Decoded d;
  status = tx::gdi::DecodeFile(tx::ToNativePath(path), d);
  if (status != Ok) return nullptr;
  auto p = std::make_unique<Image::Pixels>();
  p->width = d.width;
  p->height = d.height;
  p->format = d.format;
  p->stride = d.stride;
  p->own = std::move(d.pixels);
  p->scan0 = p->own.data();
  p->exifAscii = std::move(d.exifAscii);
  return p;
}

// Copies src into a new image of the given format and size, scaled by nearest pixels when
// the sizes differ (thumbnails use the bilinear path in Graphics).
std::unique_ptr<Image::Pixels> Convert(const Image::Pixels& src, int x, int y, int w, int h,
                                       PixelFormat format) {
  auto p = tx::gdi::NewPixels(w, h, format);
  if (!p) return nullptr;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) p->Set(i, j, src.Get(x + i, y + j));
  return p;
}

}  // namespace

namespace Gdiplus {

namespace {
std::atomic<ULONG_PTR> g_nextToken{1};
}

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, void* output) {
  if (!token || !input) return InvalidParameter;
  if (input->GdiplusVersion != 1) return UnsupportedGdiplusVersion;
  *token = g_nextToken++;
  return Ok;
}

void GdiplusShutdown(ULONG_PTR token) {}

Status GetImageEncodersSize(UINT* count, UINT* size) {
  if (!count || !size) return InvalidParameter;
  *count = static_cast<UINT>(std::size(kEncoders));
  *size = static_cast<UINT>(sizeof(ImageCodecInfo) * std::size(kEncoders));
  return Ok;
}

Status GetImageEncoders(UINT count, UINT size, ImageCodecInfo* encoders) {
  if (!encoders || count != std::size(kEncoders) || size < sizeof(ImageCodecInfo) * std::size(kEncoders))
    return InvalidParameter;
  for (UINT i = 0; i < count; ++i) {
    const EncoderEntry& e = kEncoders[i];
    ImageCodecInfo& c = encoders[i];
    c = ImageCodecInfo{};
    c.Clsid = e.clsid;
    c.FormatID = e.clsid;
    c.CodecName = e.name;
    c.DllName = nullptr;
    c.FormatDescription = e.description;
    c.FilenameExtension = e.extensions;
    c.MimeType = e.mime;
    c.Flags = 0x10007;  // encoder, decoder, built in
    c.Version = 1;
  }
  return Ok;
}

Image::Image() = default;

Image::Image(const WCHAR* path, BOOL useICM) {
  Status s = Ok;
  m_px = Load(path, s);
  SetStatus(s);
}

Image::~Image() = default;

Image* Image::FromFile(const WCHAR* path, BOOL useICM) {
  return new Bitmap(path, useICM);
}

UINT Image::GetWidth() {
  if (!m_px) return SetStatus(InvalidParameter), 0;
  return static_cast<UINT>(m_px->width);
}

UINT Image::GetHeight() {
  if (!m_px) return SetStatus(InvalidParameter), 0;
  return static_cast<UINT>(m_px->height);
}

PixelFormat Image::GetPixelFormat() {
  if (!m_px) return SetStatus(InvalidParameter), PixelFormatUndefined;
  return m_px->format;
}

Status Image::GetLastStatus() {
  Status s = m_last;
  m_last = Ok;
  return s;
}

Status Image::Save(const WCHAR* path, const CLSID* encoder, const EncoderParameters* params) {
  if (!m_px || !path || !*path) return SetStatus(InvalidParameter);
  const EncoderEntry* e = FindEncoder(encoder);
  if (!e) return SetStatus(FileNotFound);
  int quality = -1;
  if (params) {
    for (UINT i = 0; i < params->Count; ++i) {
      const EncoderParameter& p = params->Parameter[i];
      if (p.Guid == EncoderQuality && p.NumberOfValues >= 1 && p.Type == EncoderParameterValueTypeLong &&
          p.Value)
        quality = static_cast<int>(*static_cast<const ULONG*>(p.Value));
    }
  }
  // Written beside the target under a temporary name and renamed when whole.
  std::string target = tx::ToNativePath(path);
  std::string pattern = target + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) return SetStatus(Win32Error);
  FILE* f = fdopen(fd, "w+b");
  if (!f) {
    ::close(fd);
    ::unlink(name.data());
    return SetStatus(Win32Error);
  }
  Status s = tx::gdi::Encode(e->codec, *m_px, quality, f);
  if (std::fflush(f) != 0 || std::ferror(f)) s = s == Ok ? Win32Error : s;
  if (s == Ok && fsync(fileno(f)) != 0) s = Win32Error;
  if (std::fclose(f) != 0 && s == Ok) s = Win32Error;
  if (s == Ok && std::rename(name.data(), target.c_str()) != 0) s = Win32Error;
  if (s != Ok)
    ::unlink(name.data());
  else
    ::chmod(target.c_str(), 0666 & ~CurrentUmask());  // mkstemp made it private
  return SetStatus(s);
}

Image* Image::GetThumbnailImage(UINT width, UINT height, void* callback, void* data) {
  if (!m_px || width == 0 || height == 0) return SetStatus(InvalidParameter), nullptr;
  auto* thumb = new Bitmap(static_cast<INT>(width), static_cast<INT>(height), PixelFormat32bppARGB);
  if (!thumb->m_px) {
    delete thumb;
    return SetStatus(OutOfMemory), nullptr;
  }
  Graphics g(thumb);
  g.SetInterpolationMode(InterpolationModeHighQualityBilinear);
  g.SetCompositingMode(CompositingModeSourceCopy);
  g.DrawImage(this, Rect(0, 0, static_cast<INT>(width), static_cast<INT>(height)), 0, 0, m_px->width,
              m_px->height, UnitPixel);
  return thumb;
}

Image* Image::Clone() {
  if (!m_px) return SetStatus(InvalidParameter), nullptr;
  auto* b = new Bitmap();
  b->m_px = Convert(*m_px, 0, 0, m_px->width, m_px->height, m_px->format);
  if (b->m_px) b->m_px->exifAscii = m_px->exifAscii;
  return b;
}

UINT Image::GetPropertyItemSize(ULONG id) {
  if (!m_px) return 0;
  for (auto& [tag, value] : m_px->exifAscii)
    if (tag == id) return static_cast<UINT>(sizeof(PropertyItem) + value.size());
  SetStatus(PropertyNotFound);
  return 0;
}

Status Image::GetPropertyItem(ULONG id, UINT size, PropertyItem* out) {
  if (!m_px || !out) return SetStatus(InvalidParameter);
  for (auto& [tag, value] : m_px->exifAscii) {
    if (tag != id) continue;
    if (size < sizeof(PropertyItem) + value.size()) return SetStatus(InvalidParameter);
    out->id = id;
    out->length = static_cast<ULONG>(value.size());
    out->type = 2;  // ASCII
    out->value = reinterpret_cast<BYTE*>(out) + sizeof(PropertyItem);
    std::memcpy(out->value, value.data(), value.size());
    return Ok;
  }
  return SetStatus(PropertyNotFound);
}

Status Image::RotateFlip(RotateFlipType type) {
  if (!m_px) return SetStatus(InvalidParameter);
  const Pixels& s = *m_px;
  bool swap = type == Rotate90FlipNone || type == Rotate270FlipNone;
  auto p = tx::gdi::NewPixels(swap ? s.height : s.width, swap ? s.width : s.height, s.format);
  if (!p) return SetStatus(OutOfMemory);
  for (int y = 0; y < p->height; ++y)
    for (int x = 0; x < p->width; ++x) {
      int sx = x, sy = y;
      switch (type) {
        case Rotate90FlipNone:
          sx = y, sy = s.height - 1 - x;
          break;
        case Rotate180FlipNone:
          sx = s.width - 1 - x, sy = s.height - 1 - y;
          break;
        case Rotate270FlipNone:
          sx = s.width - 1 - y, sy = x;
          break;
        case RotateNoneFlipX:
          sx = s.width - 1 - x;
          break;
        case Rotate180FlipX:
          sy = s.height - 1 - y;
          break;
        default:
          break;
      }
      p->Set(x, y, s.Get(sx, sy));
    }
  p->exifAscii = s.exifAscii;
  m_px = std::move(p);
  return Ok;
}

// ---- Bitmap ----

struct Bitmap::Lock {
  BitmapData data;
  Rect rect;
  UINT flags;
  std::vector<BYTE> buffer;  // when the locked format differs from the image's
  bool converted = false;
};

Bitmap::~Bitmap() = default;

Bitmap::Bitmap(const WCHAR* path, BOOL useICM) {
  Status s = Ok;
  m_px = Load(path, s);
  SetStatus(s);
}

Bitmap::Bitmap(INT width, INT height, PixelFormat format) {
  if (width <= 0 || height <= 0 || !tx::gdi::KnownFormat(format)) {
    SetStatus(InvalidParameter);
    return;
  }
  m_px = tx::gdi::NewPixels(width, height, format);
  if (!m_px) SetStatus(OutOfMemory);
}

Bitmap::Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0) {
  if (width <= 0 || height <= 0 || !tx::gdi::KnownFormat(format)) {
    SetStatus(InvalidParameter);
    return;
  }
  if (!scan0) {
    m_px = tx::gdi::NewPixels(width, height, format);
    if (!m_px) SetStatus(OutOfMemory);
    return;
  }
  int bytes = format == PixelFormat24bppRGB ? 3 : 4;
  if (std::abs(stride) < width * bytes) {
    SetStatus(InvalidParameter);
    return;
  }
  m_px = std::make_unique<Pixels>();
  m_px->width = width;
  m_px->height = height;
  m_px->format = format;
  m_px->scan0 = scan0;
  m_px->stride = stride;
}

Bitmap::Bitmap(HBITMAP bitmap, HPALETTE palette) {
  auto b = tx::gdi::GetBitmap(bitmap);
  if (!b) {
    SetStatus(InvalidParameter);
    return;
  }
  m_px =
      tx::gdi::NewPixels(b->width, b->height, b->storeBytes == 3 ? PixelFormat24bppRGB : PixelFormat32bppRGB);
  if (!m_px) {
    SetStatus(OutOfMemory);
    return;
  }
  for (int y = 0; y < b->height; ++y)
    for (int x = 0; x < b->width; ++x) m_px->Set(x, y, 0xFF000000u | (b->Get(x, y) & 0x00FFFFFF));
}

Bitmap* Bitmap::FromFile(const WCHAR* path, BOOL useICM) {
  return new Bitmap(path, useICM);
}
Bitmap* Bitmap::FromHBITMAP(HBITMAP bitmap, HPALETTE palette) {
  return new Bitmap(bitmap, palette);
}

Status Bitmap::LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data) {
  if (!m_px || !data) return SetStatus(InvalidParameter);
  if (m_lock) return SetStatus(WrongState);
  Rect r = rect ? *rect : Rect(0, 0, m_px->width, m_px->height);
  if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 || r.X + r.Width > m_px->width ||
      r.Y + r.Height > m_px->height || !tx::gdi::KnownFormat(format))
    return SetStatus(InvalidParameter);
  auto lock = std::make_unique<Lock>();
  lock->rect = r;
  lock->flags = flags;
  BitmapData& d = lock->data;
  d.Width = static_cast<UINT>(r.Width);
  d.Height = static_cast<UINT>(r.Height);
  d.PixelFormat = format;
  int bytes = format == PixelFormat24bppRGB ? 3 : 4;
  if (flags & ImageLockModeUserInputBuf) {
    if (!data->Scan0 || std::abs(data->Stride) < r.Width * bytes) return SetStatus(InvalidParameter);
    d.Scan0 = data->Scan0;
    d.Stride = data->Stride;
    lock->converted = true;
  } else if (format == m_px->format) {
    d.Scan0 = m_px->Row(r.Y) + static_cast<ptrdiff_t>(r.X) * bytes;
    d.Stride = static_cast<INT>(m_px->stride);
  } else {
    d.Stride = (r.Width * bytes + 3) & ~3;
    lock->buffer.assign(static_cast<size_t>(d.Stride) * r.Height, 0);
    d.Scan0 = lock->buffer.data();
    lock->converted = true;
  }
  if (lock->converted && (flags & ImageLockModeRead)) {
    tx::gdi::PixelsView view{r.Width, r.Height, format, static_cast<BYTE*>(d.Scan0), d.Stride};
    for (int y = 0; y < r.Height; ++y)
      for (int x = 0; x < r.Width; ++x) view.Set(x, y, m_px->Get(r.X + x, r.Y + y));
  }
  *data = d;
  m_lock = std::move(lock);
  return Ok;
}

Status Bitmap::UnlockBits(BitmapData* data) {
  if (!m_px || !m_lock) return SetStatus(WrongState);
  Lock& l = *m_lock;
  if (l.converted && (l.flags & ImageLockModeWrite)) {
    tx::gdi::PixelsView view{l.rect.Width, l.rect.Height, l.data.PixelFormat,
                             static_cast<BYTE*>(l.data.Scan0), l.data.Stride};
    for (int y = 0; y < l.rect.Height; ++y)
      for (int x = 0; x < l.rect.Width; ++x) m_px->Set(l.rect.X + x, l.rect.Y + y, view.Get(x, y));
  }
  m_lock.reset();
  return Ok;
}

Status Bitmap::GetPixel(INT x, INT y, Color* out) {
  if (!m_px || !out || x < 0 || y < 0 || x >= m_px->width || y >= m_px->height)
    return SetStatus(InvalidParameter);
  *out = Color(m_px->Get(x, y));
  return Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& colour) {
  if (!m_px || x < 0 || y < 0 || x >= m_px->width || y >= m_px->height) return SetStatus(InvalidParameter);
  m_px->Set(x, y, colour.GetValue());
  return Ok;
}

Status Bitmap::GetHBITMAP(const Color& background, HBITMAP* out) {
  if (!out) return SetStatus(InvalidParameter);
  *out = nullptr;
  if (!m_px) return SetStatus(InvalidParameter);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = m_px->width;
  info.bmiHeader.biHeight = m_px->height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP h = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!h) return SetStatus(OutOfMemory);
  auto b = tx::gdi::GetBitmap(h);
  const uint32_t bg = background.GetValue();
  const uint32_t ba = bg >> 24;
  // Source over the background, premultiplied as GDI's AlphaBlend expects.
  auto over = [&](uint32_t v) {
    const uint32_t a = v >> 24;
    uint32_t outA = a + (ba * (255 - a) + 127) / 255;
    uint32_t px = outA << 24;
    for (int s = 0; s < 24; s += 8) {
      uint32_t c = ((v >> s) & 0xFF) * a + ((bg >> s) & 0xFF) * ba * (255 - a) / 255;
      px |= std::min<uint32_t>(255, (c + 127) / 255) << s;
    }
    return px;
  };
  // Most pixels of a picture are opaque, which the rule leaves as they are, or clear, which all
  // come out as the background alone.
  const uint32_t clear = over(0);
  // Straight ARGB, what pictures decode to, is read in place; the other formats through Get.
  const bool bStraight = m_px->format == PixelFormat32bppARGB;
  for (int y = 0; y < m_px->height; ++y) {
    const BYTE* pSource = m_px->Row(y);
    BYTE* pTarget = b->Row(y);
    if (bStraight && std::endian::native == std::endian::little) {
      // Both rows hold B, G, R, A: a pixel is one word each way.
      for (int x = 0; x < m_px->width; ++x, pSource += 4, pTarget += 4) {
        uint32_t v;
        std::memcpy(&v, pSource, 4);
        const uint32_t a = v >> 24, out = a == 255 ? v : a == 0 ? clear : over(v);
        std::memcpy(pTarget, &out, 4);
      }
      continue;
    }
    for (int x = 0; x < m_px->width; ++x, pSource += 4, pTarget += 4) {
      uint32_t v;
      if (bStraight) {
        v = pSource[0] | (pSource[1] << 8) | (pSource[2] << 16) | (static_cast<uint32_t>(pSource[3]) << 24);
      } else {
        v = m_px->Get(x, y);
      }
      const uint32_t a = v >> 24, out = a == 255 ? v : a == 0 ? clear : over(v);
      pTarget[0] = static_cast<BYTE>(out);
      pTarget[1] = static_cast<BYTE>(out >> 8);
      pTarget[2] = static_cast<BYTE>(out >> 16);
      pTarget[3] = static_cast<BYTE>(out >> 24);
    }
  }
  *out = h;
  return Ok;
}

Bitmap* Bitmap::Clone(const Rect& rect, PixelFormat format) {
  return Clone(rect.X, rect.Y, rect.Width, rect.Height, format);
}

Bitmap* Bitmap::Clone(INT x, INT y, INT width, INT height, PixelFormat format) {
  if (!m_px || x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > m_px->width ||
      y + height > m_px->height || !tx::gdi::KnownFormat(format))
    return SetStatus(InvalidParameter), nullptr;
  auto* b = new Bitmap();
  b->m_px = Convert(*m_px, x, y, width, height, format);
  if (!b->m_px) {
    delete b;
    return SetStatus(OutOfMemory), nullptr;
  }
  return b;
}

}  // namespace Gdiplus

// ---- Flat API ----

GpStatus GdipLoadImageFromFile(const WCHAR* path, GpImage** image) {
  if (!image) return Gdiplus::InvalidParameter;
  *image = nullptr;
  auto* b = new Gdiplus::Bitmap(path);
  GpStatus s = b->GetLastStatus();
  if (s != Gdiplus::Ok) {
    delete b;
    return s;
  }
  *image = b;
  return Gdiplus::Ok;
}

GpStatus GdipLoadImageFromFileICM(const WCHAR* path, GpImage** image) {
  return GdipLoadImageFromFile(path, image);
}

GpStatus GdipCreateBitmapFromFile(const WCHAR* path, GpBitmap** bitmap) {
  GpImage* image = nullptr;
  GpStatus s = GdipLoadImageFromFile(path, &image);
  if (bitmap) *bitmap = static_cast<GpBitmap*>(image);
  return s;
}

GpStatus GdipSaveImageToFile(GpImage* image, const WCHAR* path, const CLSID* encoder,
                             const Gdiplus::EncoderParameters* params) {
  if (!image) return Gdiplus::InvalidParameter;
  GpStatus s = image->Save(path, encoder, params);
  if (s != Gdiplus::Ok) image->GetLastStatus();  // the flat API answers the status; nothing stays behind
  return s;
}

GpStatus GdipCreateBitmapFromScan0(INT width, INT height, INT stride, Gdiplus::PixelFormat format,
                                   BYTE* scan0, GpBitmap** bitmap) {
  if (!bitmap) return Gdiplus::InvalidParameter;
  *bitmap = nullptr;
  auto* b = new Gdiplus::Bitmap(width, height, stride, format, scan0);
  GpStatus s = b->GetLastStatus();
  if (s != Gdiplus::Ok) {
    delete b;
    return s;
  }
  *bitmap = b;
  return Gdiplus::Ok;
}

GpStatus GdipDisposeImage(GpImage* image) {
  if (!image) return Gdiplus::InvalidParameter;
  delete image;
  return Gdiplus::Ok;
}

GpStatus GdipGetImageWidth(GpImage* image, UINT* width) {
  if (!image || !width) return Gdiplus::InvalidParameter;
  *width = image->GetWidth();
  return image->GetLastStatus();
}

GpStatus GdipGetImageHeight(GpImage* image, UINT* height) {
  if (!image || !height) return Gdiplus::InvalidParameter;
  *height = image->GetHeight();
  return image->GetLastStatus();
}

GpStatus GdipGetImageEncodersSize(UINT* count, UINT* size) {
  return Gdiplus::GetImageEncodersSize(count, size);
}
GpStatus GdipGetImageEncoders(UINT count, UINT size, Gdiplus::ImageCodecInfo* encoders) {
  return Gdiplus::GetImageEncoders(count, size, encoders);
}
