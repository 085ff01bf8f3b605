// The GDI+ subset of the layer: images loaded from and saved to files (JPEG, PNG, BMP, GIF, TIFF),
// locked pixels, graphics on bitmaps and DCs, pens, brushes, fonts and strings. 32bppARGB pixels
// have straight alpha, as in GDI+.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/base.h"
#include "platform/gdi/gdi.h"

namespace Gdiplus {

using REAL = float;
using ARGB = DWORD;
using PixelFormat = INT;
using GraphicsState = UINT;

// Ok is 0 and each failure is non-zero, so a plain test against Ok separates the two. The numbers
// are written out because they are GDI+'s own, and code that logs or compares a status as a number
// depends on them.
enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
  NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17,
  GdiplusNotInitialized = 18,
  PropertyNotFound = 19,
  PropertyNotSupported = 20,
};

constexpr PixelFormat PixelFormatUndefined = 0;
constexpr PixelFormat PixelFormat8bppIndexed = 0x00030803;
constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
// Premultiplied: each colour byte is already scaled by alpha. Half-transparent red is 0x80FF0000
// in 32bppARGB but 0x80800000 here, so relabelling pixels from one format to the other without
// converting them gives wrong colours.
constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;
// The bits per pixel sit in the second lowest byte of a format value: 0x0026200A >> 8 is 0x2620,
// and the mask leaves 0x20 = 32; 0x00021808 gives 0x18 = 24. A format constant added above must
// keep its depth in that byte.
inline UINT GetPixelFormatSize(PixelFormat f) {
  return (static_cast<UINT>(f) >> 8) & 0xFF;
}

// Single bits, which LockBits takes as a UINT, so reading and writing together is 1 | 2 = 3.
enum ImageLockMode { ImageLockModeRead = 1, ImageLockModeWrite = 2, ImageLockModeUserInputBuf = 4 };
// A point is 1/72 inch, so 12 points are 16 pixels at 96 dpi; a document unit is 1/300 inch.
enum Unit {
  UnitWorld = 0,
  UnitDisplay = 1,
  UnitPixel = 2,
  UnitPoint = 3,
  UnitInch = 4,
  UnitDocument = 5,
  UnitMillimeter = 6
};
// A bit set, passed around as INT because most combinations have no enumerator: bold and
// underlined is 1 | 4 = 5. Test one style with &, not with ==.
enum FontStyle {
  FontStyleRegular = 0,
  FontStyleBold = 1,
  FontStyleItalic = 2,
  FontStyleBoldItalic = 3,
  FontStyleUnderline = 4,
  FontStyleStrikeout = 8
};
enum StringAlignment { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };
enum StringFormatFlags { StringFormatFlagsNoWrap = 0x1000, StringFormatFlagsNoClip = 0x4000 };
enum StringTrimming {
  StringTrimmingNone = 0,
  StringTrimmingCharacter = 1,
  StringTrimmingWord = 2,
  StringTrimmingEllipsisCharacter = 3
};
enum InterpolationMode {
  InterpolationModeInvalid = -1,
  InterpolationModeDefault = 0,
  InterpolationModeLowQuality = 1,
  InterpolationModeHighQuality = 2,
  InterpolationModeBilinear = 3,
  InterpolationModeBicubic = 4,
  InterpolationModeNearestNeighbor = 5,
  InterpolationModeHighQualityBilinear = 6,
  InterpolationModeHighQualityBicubic = 7
};
enum SmoothingMode {
  SmoothingModeInvalid = -1,
  SmoothingModeDefault = 0,
  SmoothingModeHighSpeed = 1,
  SmoothingModeHighQuality = 2,
  SmoothingModeNone = 3,
  SmoothingModeAntiAlias = 4
};
enum CompositingMode { CompositingModeSourceOver = 0, CompositingModeSourceCopy = 1 };
enum CompositingQuality {
  CompositingQualityDefault = 0,
  CompositingQualityHighSpeed = 1,
  CompositingQualityHighQuality = 2
};
enum PixelOffsetMode {
  PixelOffsetModeDefault = 0,
  PixelOffsetModeHighSpeed = 1,
  PixelOffsetModeHighQuality = 2,
  PixelOffsetModeNone = 3,
  PixelOffsetModeHalf = 4
};
enum TextRenderingHint {
  TextRenderingHintSystemDefault = 0,
  TextRenderingHintSingleBitPerPixelGridFit = 1,
  TextRenderingHintSingleBitPerPixel = 2,
  TextRenderingHintAntiAliasGridFit = 3,
  TextRenderingHintAntiAlias = 4,
  TextRenderingHintClearTypeGridFit = 5
};
enum PenAlignment { PenAlignmentCenter = 0, PenAlignmentInset = 1 };
enum LineCap { LineCapFlat = 0, LineCapSquare = 1, LineCapRound = 2, LineCapTriangle = 3 };
enum LineJoin { LineJoinMiter = 0, LineJoinBevel = 1, LineJoinRound = 2 };
enum MatrixOrder { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };
enum ColorMatrixFlags { ColorMatrixFlagsDefault = 0 };
enum ColorAdjustType { ColorAdjustTypeDefault = 0, ColorAdjustTypeBitmap = 1 };
enum EncoderParameterValueType { EncoderParameterValueTypeByte = 1, EncoderParameterValueTypeLong = 4 };
enum RotateFlipType {
  RotateNoneFlipNone = 0,
  Rotate90FlipNone = 1,
  Rotate180FlipNone = 2,
  Rotate270FlipNone = 3,
  RotateNoneFlipX = 4,
  // Turned half round and flipped across: the picture mirrored top to bottom.
  Rotate180FlipX = 6,
  // The half turn sends pixel (x, y) to (w-1-x, h-1-y) and the flip across brings x back, leaving
  // (x, h-1-y). As both names have the value 6, a switch cannot list them as separate cases.
  RotateNoneFlipY = Rotate180FlipX
};

// {1D5BE4B5-FA4A-452D-9CDD-5DB35105E7EB}
inline constexpr GUID EncoderQuality = {
    0x1D5BE4B5, 0xFA4A, 0x452D, {0x9C, 0xDD, 0x5D, 0xB3, 0x51, 0x05, 0xE7, 0xEB}};

// One 0xAARRGGBB value with straight alpha. A COLORREF is laid out the other way round,
// 0x00BBGGRR, so the two must go through SetFromCOLORREF and ToCOLORREF rather than be assigned to
// each other.
class Color {
 public:
  Color() : m_argb(0xFF000000) {}
  Color(BYTE r, BYTE g, BYTE b) : m_argb(MakeARGB(255, r, g, b)) {}
  Color(BYTE a, BYTE r, BYTE g, BYTE b) : m_argb(MakeARGB(a, r, g, b)) {}
  // Being implicit, this also accepts a COLORREF or any other integer without a warning from the
  // type system: RGB(255, 0, 0) is 0x000000FF, which read as ARGB is blue with alpha 0.
  Color(ARGB argb) : m_argb(argb) {}  // NOLINT: GDI+ converts implicitly
  BYTE GetA() const { return static_cast<BYTE>(m_argb >> 24); }
  // The cast to BYTE does the masking: 0x80FF4020 >> 16 is 0x80FF, and its low byte 0xFF is the
  // red.
  BYTE GetR() const { return static_cast<BYTE>(m_argb >> 16); }
  BYTE GetG() const { return static_cast<BYTE>(m_argb >> 8); }
  BYTE GetB() const { return static_cast<BYTE>(m_argb); }
  ARGB GetValue() const { return m_argb; }
  void SetValue(ARGB argb) { m_argb = argb; }
  // A COLORREF has no alpha, so the result is made opaque.
  void SetFromCOLORREF(COLORREF c) { m_argb = MakeARGB(255, GetRValue(c), GetGValue(c), GetBValue(c)); }
  // Drops the alpha: a translucent colour comes back opaque after a round trip through COLORREF.
  COLORREF ToCOLORREF() const { return RGB(GetR(), GetG(), GetB()); }
  // Each byte is widened to ARGB before its shift; left as a BYTE it would be promoted to int, and
  // 255 << 24 does not fit a signed int. MakeARGB(255, 1, 2, 3) is 0xFF010203.
  static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
    return (static_cast<ARGB>(a) << 24) | (static_cast<ARGB>(r) << 16) | (static_cast<ARGB>(g) << 8) | b;
  }

 private:
  ARGB m_argb;
};

struct Point {
  INT X = 0, Y = 0;
  Point() = default;
  Point(INT x, INT y) : X(x), Y(y) {}
};
struct PointF {
  REAL X = 0, Y = 0;
  PointF() = default;
  PointF(REAL x, REAL y) : X(x), Y(y) {}
};
struct SizeF {
  REAL Width = 0, Height = 0;
  SizeF() = default;
  SizeF(REAL w, REAL h) : Width(w), Height(h) {}
};
// Origin and size, unlike the Win32 RECT with its right and bottom edges: the RECT {10, 10, 30,
// 40} is Rect(10, 10, 20, 30).
struct Rect {
  INT X = 0, Y = 0, Width = 0, Height = 0;
  Rect() = default;
  Rect(INT x, INT y, INT w, INT h) : X(x), Y(y), Width(w), Height(h) {}
};
struct RectF {
  REAL X = 0, Y = 0, Width = 0, Height = 0;
  RectF() = default;
  RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
  void GetBounds(RectF* out) const { *out = *this; }
};

// Describes locked pixels: line y starts at Scan0 + y * Stride bytes. Step by Stride rather than
// Width times the pixel size, since lines can be padded and a negative stride walks backwards
// through memory.
struct BitmapData {
  UINT Width = 0;
  UINT Height = 0;
  INT Stride = 0;
  // The type needs its namespace here, because the member of the same name would otherwise change
  // what PixelFormat means inside the struct.
  Gdiplus::PixelFormat PixelFormat = 0;
  void* Scan0 = nullptr;
  UINT_PTR Reserved = 0;
};

struct ColorMatrix {
  REAL m[5][5];
};

// Guid names the setting, and Type says how the NumberOfValues elements behind Value are to be
// read. Value is a bare pointer, so what it points to must stay alive until the save returns.
struct EncoderParameter {
  GUID Guid;
  ULONG NumberOfValues;
  ULONG Type;
  void* Value;
};

// The head of a variable-length block: one parameter fits the struct as it is, while two need
// sizeof(EncoderParameters) + sizeof(EncoderParameter) bytes, with Count set to 2.
struct EncoderParameters {
  UINT Count;
  EncoderParameter Parameter[1];
};

struct ImageCodecInfo {
  CLSID Clsid;
  GUID FormatID;
  const WCHAR* CodecName;
  const WCHAR* DllName;
  const WCHAR* FormatDescription;
  const WCHAR* FilenameExtension;
  const WCHAR* MimeType;
  DWORD Flags;
  DWORD Version;
  DWORD SigCount;
  DWORD SigSize;
  const BYTE* SigPattern;
  const BYTE* SigMask;
};

struct PropertyItem {
  ULONG id;
  ULONG length;
  WORD type;
  void* value;
};

using UINT32 = uint32_t;
using LANGID = WORD;

// The member defaults make a plainly declared input a complete request for version 1.
struct GdiplusStartupInput {
  UINT32 GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;
};

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, void* output);
// Takes the token that GdiplusStartup wrote. GDI+ wants its objects destroyed before this call, so
// a Bitmap or Graphics on the stack of the same function belongs in an inner scope.
void GdiplusShutdown(ULONG_PTR token);

// The encoders: BMP, JPEG, GIF, TIFF and PNG, in that order.
Status GetImageEncodersSize(UINT* count, UINT* size);
// Second step of a two-step call: GetImageEncodersSize gives count and size, the caller allocates
// size bytes, and both numbers are passed back here. An entry is then picked, by MimeType for
// instance, and its Clsid handed to Image::Save.
Status GetImageEncoders(UINT count, UINT size, ImageCodecInfo* encoders);

class Graphics;
class ImageAttributes;

// An image in memory: its own pixels or pixels it wraps (stride may be negative).
class Image {
 public:
  // A constructor cannot return a status, so callers ask GetLastStatus whether the load worked
  // before using the image.
  Image(const WCHAR* path, BOOL useICM = FALSE);
  // Virtual so that a Bitmap deleted through an Image pointer also releases its lock state. It is
  // defined out of line because m_px can be destroyed only where Pixels is a complete type.
  virtual ~Image();
  // m_px has a single owner, so copying is off; Clone makes a second image.
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  static Image* FromFile(const WCHAR* path, BOOL useICM = FALSE);

  UINT GetWidth();
  UINT GetHeight();
  PixelFormat GetPixelFormat();
  // The status of the last failed call, which reading clears.
  Status GetLastStatus();
  // Writes the whole file or nothing: a failed save leaves no file under the name.
  Status Save(const WCHAR* path, const CLSID* encoder, const EncoderParameters* params = nullptr);
  Image* GetThumbnailImage(UINT width, UINT height, void* callback = nullptr, void* data = nullptr);
  Image* Clone();
  // Size of the whole item including its value, which varies by property. Call this first,
  // allocate that many bytes and pass the same size to GetPropertyItem.
  UINT GetPropertyItemSize(ULONG id);
  Status GetPropertyItem(ULONG id, UINT size, PropertyItem* out);
  // A quarter turn swaps the sides, 640 x 480 becoming 480 x 640, so a width, height or stride
  // read earlier no longer holds.
  Status RotateFlip(RotateFlipType type);

  // Inside the layer.
  struct Pixels;
  // Borrowed from m_px: do not delete it or keep it beyond the image. Null while m_px is empty.
  Pixels* pixels() const { return m_px.get(); }

 protected:
  Image();
  // Records failures only and hands the status back, so a method can end with "return
  // SetStatus(...)". A later success does not wipe an earlier error: after InvalidParameter and
  // then Ok, GetLastStatus still reports InvalidParameter. It is const, with m_last mutable, so
  // that const methods can record too.
  Status SetStatus(Status s) const {
    if (s != Ok) m_last = s;
    return s;
  }
  std::unique_ptr<Pixels> m_px;
  mutable Status m_last = Ok;
  friend class Graphics;
};

class Bitmap : public Image {
 public:
  Bitmap(const WCHAR* path, BOOL useICM = FALSE);
  Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
  // Wraps the caller's pixels without copying; the first line at scan0, stride may be negative.
  Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0);
  // Out of line: the lock state is complete only where it is defined.
  ~Bitmap() override;
  // A copy of a GDI bitmap; 32-bit bitmaps come in as 32bppRGB (their fourth byte is not alpha).
  Bitmap(HBITMAP bitmap, HPALETTE palette);

  static Bitmap* FromFile(const WCHAR* path, BOOL useICM = FALSE);
  static Bitmap* FromHBITMAP(HBITMAP bitmap, HPALETTE palette);

  // Must be paired with UnlockBits on the same BitmapData; m_lock carries the state between the
  // two calls and has room for one lock. As in GDI+, pixels are presented in the format asked for,
  // and writes are certain to be in the bitmap only after the unlock.
  Status LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data);
  Status UnlockBits(BitmapData* data);
  Status GetPixel(INT x, INT y, Color* out);
  Status SetPixel(INT x, INT y, const Color& colour);
  // A 32-bit DIB section of the picture drawn over the background colour (ARGB 0 gives
  // premultiplied pixels, ready for AlphaBlend).
  Status GetHBITMAP(const Color& background, HBITMAP* out);
  // These overloads hide the Clone() without arguments in Image, so a plain copy of a Bitmap has
  // to be called through an Image pointer or reference.
  Bitmap* Clone(const Rect& rect, PixelFormat format);
  Bitmap* Clone(INT x, INT y, INT width, INT height, PixelFormat format);

 private:
  // Makes a bitmap without pixels, to be filled in afterwards. It is private so that such a
  // half-built object can come only from Bitmap itself or from Image, its friend.
  Bitmap() = default;
  friend class Image;
  struct Lock;
  std::unique_ptr<Lock> m_lock;
};

class Brush {
 public:
  virtual ~Brush() = default;
  Status GetLastStatus() { return Ok; }
  // Every brush comes down to one ARGB colour, which is also what a Pen takes from it.
  virtual ARGB Argb() const = 0;
};

class SolidBrush : public Brush {
 public:
  explicit SolidBrush(const Color& c) : m_colour(c) {}
  Status SetColor(const Color& c) {
    m_colour = c;
    return Ok;
  }
  // out is written without a test, so it must point to a Color.
  Status GetColor(Color* out) const {
    *out = m_colour;
    return Ok;
  }
  ARGB Argb() const override { return m_colour.GetValue(); }

 private:
  Color m_colour;
};

class Pen {
 public:
  Pen(const Color& c, REAL width = 1.0f) : m_colour(c), m_width(width) {}
  // Copies the brush's colour at this moment: the brush may go away afterwards, and a later
  // SetColor on it does not reach the pen. A null brush gives opaque black.
  Pen(const Brush* brush, REAL width = 1.0f) : m_colour(brush ? brush->Argb() : 0xFF000000), m_width(width) {}
  Status SetWidth(REAL width);
  REAL GetWidth() const { return m_width; }
  Status SetColor(const Color& c) {
    m_colour = c;
    return Ok;
  }
  Status SetBrush(const Brush* brush);
  Status SetAlignment(PenAlignment a) {
    m_align = a;
    return Ok;
  }
  Status SetStartCap(LineCap c) {
    m_start = c;
    return Ok;
  }
  Status SetEndCap(LineCap c) {
    m_end = c;
    return Ok;
  }
  Status SetLineCap(LineCap start, LineCap end, INT dashCap) {
    m_start = start;
    m_end = end;
    return Ok;
  }
  Status SetLineJoin(LineJoin j) {
    m_join = j;
    return Ok;
  }
  Status GetLastStatus() { return Ok; }
  ARGB Argb() const { return m_colour.GetValue(); }
  LineCap StartCap() const { return m_start; }
  LineCap EndCap() const { return m_end; }
  LineJoin Join() const { return m_join; }

 private:
  Color m_colour;
  REAL m_width;
  PenAlignment m_align = PenAlignmentCenter;
  LineCap m_start = LineCapFlat;
  LineCap m_end = LineCapFlat;
  LineJoin m_join = LineJoinMiter;
};

// Holds family names, not loaded faces.
class FontCollection {
 public:
  virtual ~FontCollection() = default;
  INT GetFamilyCount();
  // wanted is the number of elements out has room for, usually GetFamilyCount(), and found
  // receives how many were filled. The word class declares FontFamily on the spot, as its
  // definition follows below.
  Status GetFamilies(INT wanted, class FontFamily* out, INT* found);
  // Reading clears: after one failure the first call returns it and the next returns Ok, so keep
  // the value if it is needed twice.
  Status GetLastStatus() {
    Status s = m_last;
    m_last = Ok;
    return s;
  }

 protected:
  std::vector<std::u16string> m_families;
  Status m_last = Ok;
  friend class FontFamily;
};

class InstalledFontCollection : public FontCollection {
 public:
  InstalledFontCollection();
};

class PrivateFontCollection : public FontCollection {
 public:
  PrivateFontCollection() = default;
  ~PrivateFontCollection() override;
  Status AddFontFile(const WCHAR* path);
  Status AddMemoryFont(const void* data, INT length);

 private:
  std::vector<HANDLE> m_memory;
};

class FontFamily {
 public:
  // Starts with the status InvalidParameter, so IsAvailable is false until something such as
  // GetFamilies or Font::GetFamily fills the object.
  FontFamily() = default;
  // A family that is neither installed, private nor a known metric alias is not found.
  FontFamily(const WCHAR* name, const FontCollection* collection = nullptr);
  BOOL IsAvailable() const { return m_status == Ok; }
  Status GetLastStatus() const { return m_status; }
  // The array bound is not enforced, since the parameter is really a pointer. The caller must
  // supply LF_FACESIZE = 32 characters, which is 31 and the terminator.
  Status GetFamilyName(WCHAR name[LF_FACESIZE], WCHAR language = 0) const;
  const std::u16string& Name() const { return m_name; }

 private:
  std::u16string m_name;
  Status m_status = InvalidParameter;
  // Lets a collection set the private name and status of the families it hands out.
  friend class FontCollection;
};

class Font {
 public:
  // emSize counts in unit, which is points unless stated: 12 means 16 pixels at 96 dpi, but 12
  // pixels with UnitPixel. Code that thinks in pixels must pass UnitPixel.
  Font(const WCHAR* family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint,
       const FontCollection* collection = nullptr);
  Font(const FontFamily* family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
  Font(HDC dc, HFONT font);
  BOOL IsAvailable() const { return m_status == Ok; }
  Status GetLastStatus() const { return m_status; }
  // In the font's own unit, not in pixels; PixelSize gives the latter.
  REAL GetSize() const { return m_size; }
  INT GetStyle() const { return m_style; }
  Unit GetUnit() const { return m_unit; }
  Status GetFamily(FontFamily* out) const;
  // Line spacing in pixels.
  REAL GetHeight(REAL dpi = 96) const;
  const std::u16string& FamilyName() const { return m_family; }
  REAL PixelSize() const;

 private:
  // The name is kept by value, so a Font does not depend on the life of the FontFamily or string
  // it was made from.
  std::u16string m_family;
  REAL m_size = 0;
  INT m_style = 0;
  Unit m_unit = UnitPoint;
  Status m_status = Ok;
};

class StringFormat {
 public:
  StringFormat(INT flags = 0, LANGID language = 0) : m_flags(flags) {}
  Status SetAlignment(StringAlignment a) {
    m_align = a;
    return Ok;
  }
  // The vertical placement of the text in its layout rectangle; SetAlignment is the horizontal
  // one.
  Status SetLineAlignment(StringAlignment a) {
    m_lineAlign = a;
    return Ok;
  }
  // Replaces the whole set. To add a flag, pass GetFormatFlags() | flag; passing NoClip alone
  // turns off a NoWrap set before.
  Status SetFormatFlags(INT flags) {
    m_flags = flags;
    return Ok;
  }
  Status SetTrimming(StringTrimming t) {
    m_trimming = t;
    return Ok;
  }
  StringAlignment GetAlignment() const { return m_align; }
  StringAlignment GetLineAlignment() const { return m_lineAlign; }
  INT GetFormatFlags() const { return m_flags; }
  StringTrimming GetTrimming() const { return m_trimming; }
  Status GetLastStatus() { return Ok; }

 private:
  INT m_flags = 0;
  StringAlignment m_align = StringAlignmentNear;
  StringAlignment m_lineAlign = StringAlignmentNear;
  StringTrimming m_trimming = StringTrimmingCharacter;
};

class ImageAttributes {
 public:
  Status SetColorMatrix(const ColorMatrix* matrix, ColorMatrixFlags flags = ColorMatrixFlagsDefault,
                        ColorAdjustType type = ColorAdjustTypeDefault);
  // Lowers the flag and leaves the old values in m_matrix; Matrix() then answers null, so they are
  // not seen.
  Status ClearColorMatrix(ColorAdjustType type = ColorAdjustTypeDefault) {
    m_has = false;
    return Ok;
  }
  // Null means no colour change. Otherwise the pointer leads into this object and is good only
  // while it lives.
  const ColorMatrix* Matrix() const { return m_has ? &m_matrix : nullptr; }

 private:
  ColorMatrix m_matrix{};
  bool m_has = false;
};

// Draws on a DC or on an image, with the modes, transform and clip kept here as state for later
// calls. m_dc and m_image are plain pointers without ownership, so the target must outlive the
// Graphics.
class Graphics {
 public:
  explicit Graphics(HDC dc);
  explicit Graphics(Image* image);
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;
  // The caller owns the result and must delete it while the DC is still valid.
  static Graphics* FromHDC(HDC dc) { return new Graphics(dc); }
  static Graphics* FromImage(Image* image) { return new Graphics(image); }

  Status GetLastStatus() {
    Status s = m_last;
    m_last = Ok;
    return s;
  }
  Status SetInterpolationMode(InterpolationMode m) {
    m_interpolation = m;
    return Ok;
  }
  InterpolationMode GetInterpolationMode() const { return m_interpolation; }
  Status SetSmoothingMode(SmoothingMode m) {
    m_smoothing = m;
    return Ok;
  }
  SmoothingMode GetSmoothingMode() const { return m_smoothing; }
  Status SetCompositingMode(CompositingMode m) {
    m_compositing = m;
    return Ok;
  }
  CompositingMode GetCompositingMode() const { return m_compositing; }
  Status SetCompositingQuality(CompositingQuality q) { return Ok; }
  Status SetPixelOffsetMode(PixelOffsetMode m) {
    m_pixelOffset = m;
    return Ok;
  }
  Status SetTextRenderingHint(TextRenderingHint h) {
    m_textHint = h;
    return Ok;
  }
  TextRenderingHint GetTextRenderingHint() const { return m_textHint; }
  // Prepend, the default, applies the new step to points before the existing transform. With a
  // scale of 2 in force, a prepended move by 10 takes x = 0 to 20, an appended one to 10.
  Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
  // Order matters here as well: after a move by 10, a prepended scale of 2 takes x = 5 to 20, an
  // appended one to 30.
  Status ScaleTransform(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);
  Status ResetTransform();
  Status SetClip(const Rect& rect);
  Status ResetClip();

  Status Clear(const Color& colour);
  Status DrawImage(Image* image, INT x, INT y);
  Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
  Status DrawImage(Image* image, const Rect& dst);
  Status DrawImage(Image* image, const RectF& dst);
  // The source rectangle is scaled to fill dst, so a cut-out at its natural size needs equal sizes
  // on both sides. Null attributes leave the colours as they are.
  Status DrawImage(Image* image, const Rect& dst, INT srcX, INT srcY, INT srcWidth, INT srcHeight, Unit unit,
                   const ImageAttributes* attributes = nullptr, void* callback = nullptr,
                   void* data = nullptr);
  Status DrawImage(Image* image, const RectF& dst, REAL srcX, REAL srcY, REAL srcWidth, REAL srcHeight,
                   Unit unit, const ImageAttributes* attributes = nullptr, void* callback = nullptr,
                   void* data = nullptr);
  Status FillRectangle(const Brush* brush, const Rect& rect);
  Status FillRectangle(const Brush* brush, const RectF& rect);
  Status FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height);
  // The four numbers must be all INT or all REAL: a mix such as (0, 0, 10.0f, 10.0f) fits neither
  // overload better and does not compile. DrawLine has the same pair.
  Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
  Status DrawRectangle(const Pen* pen, const Rect& rect);
  Status DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
  Status FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
  Status DrawEllipse(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
  Status DrawLine(const Pen* pen, const PointF& from, const PointF& to);
  Status DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
  Status DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2);
  Status DrawLines(const Pen* pen, const PointF* points, INT count);
  // length counts WCHARs, not characters, so a surrogate pair is 2; as in GDI+, -1 stands for text
  // that ends in a null.
  Status DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                    const StringFormat* format, const Brush* brush);
  Status DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                    const Brush* brush);
  Status DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                    const StringFormat* format, const Brush* brush);
  // Measure with the same font, format and layout width as the later DrawString, or lines may
  // break elsewhere. The two counts are optional and may be null.
  Status MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                       const StringFormat* format, RectF* bounds, INT* codepointsFitted = nullptr,
                       INT* linesFilled = nullptr);
  Status MeasureString(const WCHAR* text, INT length, const Font* font, const PointF& origin, RectF* bounds);
  Status Flush() { return Ok; }
  // Hands out the stored DC itself, not a new one, which is why ReleaseHDC has nothing to undo.
  HDC GetHDC() { return m_dc; }
  void ReleaseHDC(HDC) {}

  struct Target;

 private:
  // Keeps the last failure until GetLastStatus reads it; a success passes through without clearing
  // it.
  Status Set(Status s) {
    if (s != Ok) m_last = s;
    return s;
  }
  HDC m_dc = nullptr;
  Image* m_image = nullptr;
  InterpolationMode m_interpolation = InterpolationModeBilinear;
  SmoothingMode m_smoothing = SmoothingModeNone;
  CompositingMode m_compositing = CompositingModeSourceOver;
  PixelOffsetMode m_pixelOffset = PixelOffsetModeDefault;
  TextRenderingHint m_textHint = TextRenderingHintSystemDefault;
  // A point maps to x' = e[0]*x + e[2]*y + e[4] and y' = e[1]*x + e[3]*y + e[5]. With {2, 0, 0, 2,
  // 10, 0} the point (5, 1) lands on (20, 2). The initial values are the identity.
  REAL m_elements[6] = {1, 0, 0, 1, 0, 0};  // xx, yx, xy, yy, x0, y0 as cairo has them
  // Tells "no clip" from an empty one: m_clip starts as 0 x 0, which taken as a clip would let
  // nothing through.
  bool m_clipped = false;
  Rect m_clip;
  Status m_last = Ok;
};

}  // namespace Gdiplus

// The flat API under the names the code calls.
using GpStatus = Gdiplus::Status;
using GpImage = Gdiplus::Image;
using GpBitmap = Gdiplus::Bitmap;

GpStatus GdipLoadImageFromFile(const WCHAR* path, GpImage** image);
GpStatus GdipLoadImageFromFileICM(const WCHAR* path, GpImage** image);
GpStatus GdipCreateBitmapFromFile(const WCHAR* path, GpBitmap** bitmap);
GpStatus GdipSaveImageToFile(GpImage* image, const WCHAR* path, const CLSID* encoder,
                             const Gdiplus::EncoderParameters* params);
// scan0 is the top line. For a bottom-up DIB that is the last row in memory, passed with a
// negative stride; a 24-bit row of 10 pixels takes 30 bytes, padded to 32, so the stride is -32.
// The pixels must outlive the bitmap.
GpStatus GdipCreateBitmapFromScan0(INT width, INT height, INT stride, Gdiplus::PixelFormat format,
                                   BYTE* scan0, GpBitmap** bitmap);
// Ends the life of an image obtained from the load and create calls above; a GpBitmap converts to
// GpImage and goes the same way. The pointer must not be used afterwards.
GpStatus GdipDisposeImage(GpImage* image);
GpStatus GdipGetImageWidth(GpImage* image, UINT* width);
GpStatus GdipGetImageHeight(GpImage* image, UINT* height);
GpStatus GdipGetImageEncodersSize(UINT* count, UINT* size);
GpStatus GdipGetImageEncoders(UINT count, UINT size, Gdiplus::ImageCodecInfo* encoders);
