/*
 * Decodes BMP, JPEG, PNG, GIF and TIFF pictures from memory into a pixel buffer, and writes pixel
 * views out in the same five formats. Decoding goes from DecodeMemory, which picks a decoder by
 * the leading bytes, to that decoder, which has Prepare size and zero the buffer before it stores
 * a pixel. Stored rows run from the top down, with blue first in each pixel. Encoding passes one
 * validity check in Encode, after which the encoders mostly read through PixelsView::Get, so they
 * see straight alpha whatever the layout. Errors from the image libraries, whether reported by
 * return value or by a jump, end up as a GDI+ Status.
 */
#include "platform/gdi/codecs.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <gif_lib.h>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "platform/base/file_bytes.h"

using namespace Gdiplus;

namespace tx::gdi {

// PixelFormat32bppRGB counts as having no alpha although it takes four bytes a pixel; its fourth
// byte is filler.
bool HasAlpha(PixelFormat f) {
  return f == PixelFormat32bppARGB || f == PixelFormat32bppPARGB;
}

bool KnownFormat(PixelFormat f) {
  return f == PixelFormat24bppRGB || f == PixelFormat32bppRGB || f == PixelFormat32bppARGB ||
         f == PixelFormat32bppPARGB;
}

// Returns straight, not premultiplied, ARGB for each layout, with alpha 255 where the format has
// none. The coordinates are not checked here, so the caller must keep them inside the picture.
uint32_t PixelsView::Get(int x, int y) const {
  const BYTE* p = Row(y) + x * Bytes();
  uint32_t b = p[0], g = p[1], r = p[2];
  uint32_t a = 255;
  if (format == PixelFormat32bppARGB) {
    a = p[3];
  } else if (format == PixelFormat32bppPARGB) {
    a = p[3];
    // With zero alpha the colour cannot be recovered and the division below would be by zero, so
    // the pixel becomes transparent black.
    if (a == 0) {
      b = g = r = 0;
    } else if (a < 255) {
      // Undoes the premultiplication with rounding: a stored 64 at alpha 128 gives (16320 + 64) /
      // 128 = 128. The cap matters when a channel exceeds its alpha, as 200 at alpha 100 would
      // come out as 510.
      b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
      g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
      r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
    }
  }
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Takes straight ARGB, the counterpart of Get. The 24-bit layout drops the alpha without blending
// it in.
void PixelsView::Set(int x, int y, uint32_t argb) {
  BYTE* p = Row(y) + x * Bytes();
  uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  if (format == PixelFormat32bppPARGB) {
    // Premultiplies with rounding: 128 at alpha 128 gives (16384 + 127) / 255 = 64, which Get
    // turns back into 128. Low alphas lose precision, so a round trip is not exact in general.
    r = (r * a + 127) / 255;
    g = (g * a + 127) / 255;
    b = (b * a + 127) / 255;
  }
  p[0] = static_cast<BYTE>(b);
  p[1] = static_cast<BYTE>(g);
  p[2] = static_cast<BYTE>(r);
  if (format == PixelFormat32bppRGB)
    p[3] = 255;
  else if (Bytes() == 4)
    p[3] = static_cast<BYTE>(a);
}

namespace {

// Refuses empty and oversized pictures before touching the output; the product is taken in 64 bits
// so that it cannot overflow an int. The zero fill matters to DecodeGif, which leaves transparent
// pixels unwritten.
bool Prepare(Decoded& out, int width, int height, PixelFormat format) {
  if (width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > kMaxPixels) return false;
  out.width = width;
  out.height = height;
  out.format = format;
  int bytes = format == PixelFormat24bppRGB ? 3 : 4;
  // Rounds the row up to a multiple of four bytes: 5 pixels of 3 bytes make 15, stored as 16.
  out.stride = (width * bytes + 3) & ~3;
  out.pixels.assign(static_cast<size_t>(out.stride) * height, 0);
  return true;
}

// Built byte by byte, so neither the alignment of the data nor the byte order of the machine
// matters.
uint16_t Le16(const BYTE* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Le32(const BYTE* p) {
  // The top byte is widened to unsigned first, since shifting a value of 128 or more by 24 would
  // not fit a signed int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// ---- BMP ----

Status DecodeBmp(const std::vector<BYTE>& d, Decoded& out) {
  // 54 bytes are the 14-byte file header and the 40-byte info header, so the fixed-offset reads
  // below stay in range.
  if (d.size() < 54) return UnknownImageFormat;
  uint32_t offBits = Le32(&d[10]);
  uint32_t headerSize = Le32(&d[14]);
  if (headerSize < 40 || 14 + static_cast<size_t>(headerSize) > d.size()) return UnknownImageFormat;
  int32_t width = static_cast<int32_t>(Le32(&d[18]));
  int32_t rawHeight = static_cast<int32_t>(Le32(&d[22]));
  uint16_t bits = Le16(&d[28]);
  uint32_t compression = Le32(&d[30]);
  uint32_t used = Le32(&d[46]);
  // This value has no positive counterpart in 32 bits, so it must go before the negation below.
  if (rawHeight == INT32_MIN) return UnknownImageFormat;
  bool topDown = rawHeight < 0;
  int height = topDown ? -rawHeight : rawHeight;
  if (compression != 0 && !(compression == 3 && bits == 32)) return UnknownImageFormat;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return UnknownImageFormat;
  PixelFormat format = bits == 32 ? PixelFormat32bppRGB : PixelFormat24bppRGB;
  // Prepare reports one kind of failure; the sign of the dimensions tells a malformed header from
  // a picture that is merely too large.
  if (!Prepare(out, width, height, format))
    return width <= 0 || height <= 0 ? UnknownImageFormat : OutOfMemory;
  std::vector<uint32_t> palette;
  if (bits <= 8) {
    // A count of zero means a full palette, 256 entries at 8 bits. The table follows the info
    // header directly, whatever length that header declares.
    size_t entries = used ? used : (1u << bits);
    size_t at = 14 + headerSize;
    if (entries > 256 || at + entries * 4 > d.size()) return UnknownImageFormat;
    for (size_t i = 0; i < entries; ++i) palette.push_back(Le32(&d[at + 4 * i]) & 0x00FFFFFF);
  }
  // File rows are padded to four bytes: 10 pixels at 4 bits are 40 bits, and (40 + 31) / 32 = 2
  // words, or 8 bytes.
  size_t rowBytes = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  // The offset is checked first so that the subtraction cannot wrap. Once this passes, the pixel
  // loop needs no bounds checks on the source.
  if (offBits > d.size() || rowBytes * height > d.size() - offBits) return UnknownImageFormat;  // truncated
  int bytes = format == PixelFormat24bppRGB ? 3 : 4;
  for (int line = 0; line < height; ++line) {
    const BYTE* src = &d[offBits + rowBytes * line];
    // A positive height means the file stores its bottom row first, so the lines are flipped into
    // top-down order.
    int y = topDown ? line : height - 1 - line;
    BYTE* dst = out.pixels.data() + static_cast<size_t>(y) * out.stride;
    for (int x = 0; x < width; ++x) {
      uint32_t v;
      if (bits == 24) {
        v = src[3 * x] | (src[3 * x + 1] << 8) | (src[3 * x + 2] << 16);
      } else if (bits == 32) {
        v = Le32(src + 4 * x);
      } else {
        int perByte = 8 / bits;
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 reads byte 1 shifted by 4,
        // the high half, and x = 3 reads the same byte shifted by 0.
        int index = (src[x / perByte] >> (8 - bits * (x % perByte + 1))) & ((1 << bits) - 1);
        // A palette may hold fewer entries than the bit depth can address; indexes beyond it
        // become black.
        v = static_cast<size_t>(index) < palette.size() ? palette[index] : 0;
      }
      dst[bytes * x] = static_cast<BYTE>(v);
      dst[bytes * x + 1] = static_cast<BYTE>(v >> 8);
      dst[bytes * x + 2] = static_cast<BYTE>(v >> 16);
      if (bytes == 4) dst[bytes * x + 3] = 255;
    }
  }
  return Ok;
}

bool Put(FILE* f, const void* p, size_t n) {
  return std::fwrite(p, 1, n, f) == n;
}

// Layouts with four bytes are written as 32 bits with straight alpha in the fourth byte, and
// 24-bit ones stay 24-bit.
Status EncodeBmp(const PixelsView& img, FILE* f) {
  int bits = img.format == PixelFormat24bppRGB ? 24 : 32;
  size_t rowBytes = ((static_cast<size_t>(img.width) * bits + 31) / 32) * 4;
  size_t imageBytes = rowBytes * img.height;
  // The fields not set below stay zero, which declares an uncompressed picture without a palette.
  BYTE header[54] = {'B', 'M'};
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<BYTE>(v >> (8 * i));
  };
  put32(2, static_cast<uint32_t>(54 + imageBytes));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(img.width));
  // The positive height declares bottom-up rows, which is why the loop below starts at the last
  // one.
  put32(22, static_cast<uint32_t>(img.height));
  header[26] = 1;
  header[28] = static_cast<BYTE>(bits);
  put32(34, static_cast<uint32_t>(imageBytes));
  put32(38, 3780);  // 96 dpi
  put32(42, 3780);
  if (!Put(f, header, sizeof header)) return Win32Error;
  // One buffer serves all rows. The pixel loop never touches the padding at its end, so that stays
  // zero.
  std::vector<BYTE> row(rowBytes, 0);
  for (int y = img.height - 1; y >= 0; --y) {
    for (int x = 0; x < img.width; ++x) {
      uint32_t v = img.Get(x, y);
      BYTE* p = &row[static_cast<size_t>(x) * (bits / 8)];
      p[0] = static_cast<BYTE>(v);
      p[1] = static_cast<BYTE>(v >> 8);
      p[2] = static_cast<BYTE>(v >> 16);
      if (bits == 32) p[3] = static_cast<BYTE>(v >> 24);
    }
    if (!Put(f, row.data(), row.size())) return Win32Error;
  }
  return Ok;
}

// ---- JPEG ----

struct JpegError {
  // Must stay the first member: the callbacks get a pointer to this manager and cast it to the
  // whole struct.
  jpeg_error_mgr mgr;
  jmp_buf jump;
  // Set by JpegMessage when the data ran out, which libjpeg reports as a warning and not as an
  // error.
  bool truncated = false;
};

// libjpeg requires that this handler never returns, so it jumps to the setjmp of the running
// decoder or encoder, which destroys the library object.
void JpegFail(j_common_ptr info) {
  longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Negative levels are warnings. The one for a premature end of data is remembered; the other
// messages are dropped instead of printed.
void JpegMessage(j_common_ptr info, int level) {
  auto* e = reinterpret_cast<JpegError*>(info->err);
  if (level < 0 && e->mgr.msg_code == JWRN_JPEG_EOF) e->truncated = true;
}

// The ASCII tags of an EXIF block (IFD0 and the EXIF IFD), with every offset checked.
void ReadExifAscii(const BYTE* p, size_t n, Decoded& out) {
  // 14 bytes are the 6-byte identifier and the 8-byte TIFF header, so the first directory offset
  // can be read without a further check.
  if (n < 14 || std::memcmp(p, "Exif\0\0", 6) != 0) return;
  p += 6;
  n -= 6;
  bool le = p[0] == 'I';
  if (!(le ? p[0] == 'I' && p[1] == 'I' : p[0] == 'M' && p[1] == 'M')) return;
  // These two readers do no bounds checks; each use below first makes sure that the bytes exist.
  auto u16 = [&](size_t at) -> uint32_t {
    return le ? (p[at] | (p[at + 1] << 8)) : ((p[at] << 8) | p[at + 1]);
  };
  auto u32 = [&](size_t at) -> uint32_t {
    return le ? (u16(at) | (u16(at + 2) << 16)) : ((u16(at) << 16) | u16(at + 2));
  };
  // A work list of directory offsets, which grows when an entry points to the EXIF directory. The
  // limit of four visits ends the walk even if a directory points back to itself.
  std::vector<uint32_t> ifds{u32(4)};
  for (size_t visit = 0; visit < ifds.size() && visit < 4; ++visit) {
    size_t at = ifds[visit];
    if (at + 2 > n) continue;
    uint32_t count = u16(at);
    for (uint32_t i = 0; i < count; ++i) {
      // An entry takes 12 bytes: tag, type, count, then the value or its offset.
      size_t e = at + 2 + 12 * static_cast<size_t>(i);
      if (e + 12 > n) break;
      uint32_t tag = u16(e), type = u16(e + 2), len = u32(e + 4);
      if (tag == 0x8769 && type == 4) ifds.push_back(u32(e + 8));
      if (type != 2 || len == 0) continue;
      // Text of up to four bytes sits in the entry itself; longer text lies at an offset counted
      // from the TIFF header.
      size_t from = len <= 4 ? e + 8 : u32(e + 8);
      // Comparing with what is left after the start avoids a sum that could wrap for a huge
      // length. A bad entry is skipped and the others are still read.
      if (from > n || len > n - from) continue;
      out.exifAscii.emplace_back(static_cast<uint16_t>(tag), std::vector<BYTE>(p + from, p + from + len));
    }
  }
}

Status DecodeJpeg(const std::vector<BYTE>& d, Decoded& out) {
  jpeg_decompress_struct info{};
  JpegError err;
  // This fills in the whole manager, so the two handlers must be replaced after it.
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  err.mgr.emit_message = JpegMessage;
  std::vector<JSAMPROW> rows;
  // Must be in place before the first library call that can fail. The structure starts zeroed, so
  // destroying it is fine even if its creation failed.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return UnknownImageFormat;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, d.data(), static_cast<unsigned long>(d.size()));
  // Has to be requested before the header is read, otherwise the APP1 segments that carry EXIF are
  // skipped.
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return UnknownImageFormat;
  }
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next)
    if (m->marker == JPEG_APP0 + 1) ReadExifAscii(m->data, m->data_length, out);
  // Makes the library write blue first, as the 24-bit layout needs. Reading the header sets a
  // default here, so this must follow it and precede the start of decompression.
  info.out_color_space = JCS_EXT_BGR;
  if (!Prepare(out, static_cast<int>(info.image_width), static_cast<int>(info.image_height),
               PixelFormat24bppRGB)) {
    jpeg_destroy_decompress(&info);
    return OutOfMemory;
  }
  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.pixels.data() + static_cast<size_t>(info.output_scanline) * out.stride;
    jpeg_read_scanlines(&info, &row, 1);
    // After the data ends the library carries on with invented content, so a cut-off picture is
    // rejected instead of returned half grey.
    if (err.truncated) break;
  }
  bool truncated = err.truncated;
  // Finishing before all rows are read would raise an error, so the truncated case goes straight
  // to the destroy call. The flag is copied before this, so a warning raised while finishing does
  // not fail a complete picture.
  if (!truncated) jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return truncated ? UnknownImageFormat : Ok;
}

Status EncodeJpeg(const PixelsView& img, int quality, FILE* f) {
  jpeg_compress_struct info{};
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  // The vectors and the output buffer are declared ahead of setjmp, so an error jump does not
  // leave the scope of an object with a destructor.
  std::vector<BYTE> row;
  std::vector<JSAMPROW> rows;
  // Compressed into memory and written at once: the stdio destination writes 4 KB at a time,
  // a system call each.
  // The first buffer holds a camera picture's JPEG as a rule; the library grows into buffers of
  // its own beyond it, and the last of those is ours to free.
  struct Compressed {
    // Kept apart from data, because the library may point data at a larger buffer and does not
    // free this one.
    unsigned char* first;
    unsigned char* data;
    unsigned long size;
    explicit Compressed(size_t n)
        : first(static_cast<unsigned char*>(std::malloc(n))), data(first), size(first ? n : 0) {}
    ~Compressed() {
      // If the first allocation failed, both pointers start null and the library allocates its own
      // buffer, which is then freed here.
      if (data != first) std::free(data);
      std::free(first);
    }
  } out(static_cast<size_t>(img.width) * img.height / 2 + 16384);
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    return Win32Error;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &out.data, &out.size);
  info.image_width = static_cast<JDIMENSION>(img.width);
  info.image_height = static_cast<JDIMENSION>(img.height);
  // Rows go in as they are when the layout allows; straight or premultiplied alpha is dropped.
  bool direct = img.format != PixelFormat32bppPARGB;
  info.input_components = img.Bytes();
  // The X form makes the library skip the fourth byte of each pixel.
  info.in_color_space = img.Bytes() == 3 ? JCS_EXT_BGR : JCS_EXT_BGRX;
  jpeg_set_defaults(&info);
  // A negative quality selects 75, and values above 100 are capped.
  jpeg_set_quality(&info, quality < 0 ? 75 : std::min(quality, 100), TRUE);
  jpeg_start_compress(&info, TRUE);
  if (direct) {
    rows.resize(static_cast<size_t>(img.height));
    // Gathers pointers to the image's own rows, so nothing is copied. The library may accept fewer
    // rows than offered, hence the loop that resumes at next_scanline.
    for (int y = 0; y < img.height; ++y) rows[static_cast<size_t>(y)] = img.Row(y);
    while (info.next_scanline < info.image_height)
      jpeg_write_scanlines(&info, &rows[info.next_scanline], info.image_height - info.next_scanline);
  } else {
    row.resize(static_cast<size_t>(img.width) * 4);
    while (info.next_scanline < info.image_height) {
      int y = static_cast<int>(info.next_scanline);
      for (int x = 0; x < img.width; ++x) {
        // Premultiplied colours would come out too dark once alpha is dropped, so each pixel goes
        // through Get, which restores them: 64 at alpha 128 is written as 128.
        uint32_t v = img.Get(x, y);
        std::memcpy(&row[4 * static_cast<size_t>(x)], &v, 4);
      }
      JSAMPROW r = row.data();
      jpeg_write_scanlines(&info, &r, 1);
    }
  }
  // Flushes the last bytes and settles the final pointer and size, so the buffer can be written
  // out only after this.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return std::fwrite(out.data, 1, out.size, f) == out.size ? Ok : Win32Error;
}

// ---- PNG ----

struct PngInput {
  // Points into the caller's data, which is not owned, and moves forward with each read.
  const BYTE* data;
  size_t left;
};

void ReadPngBytes(png_structp png, png_bytep target, size_t count) {
  auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
  // png_error does not return, so the copy below never runs past the end of the input.
  if (count > input->left) png_error(png, "truncated");
  std::memcpy(target, input->data, count);
  input->data += count;
  input->left -= count;
}

// libpng requires that this does not return; it jumps to the setjmp in DecodePlainPng and the
// message is dropped.
void OnPngError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// How the direct reader ended: the picture is decoded, it needs the simplified reader, or it
// exceeds the size limit.
enum class PlainPng { Read, NotPlain, TooLarge };

// Holds no object with a destructor: a libpng error jumps out of it.
PlainPng ReadPlainPng(png_structp png, png_infop info, Decoded& out) {
#ifdef PNG_IGNORE_ADLER32
  // Each IDAT chunk's CRC already guards the compressed stream; zlib's own sum over the inflated
  // bytes was a third of the decoding time of the skin's pictures.
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
  const bool alpha = colour == PNG_COLOR_TYPE_RGB_ALPHA;
  if (depth != 8 || (colour != PNG_COLOR_TYPE_RGB && !alpha) || interlace != PNG_INTERLACE_NONE ||
      png_get_valid(png, info,
                    PNG_INFO_tRNS | PNG_INFO_gAMA | PNG_INFO_iCCP | PNG_INFO_cHRM | PNG_INFO_sBIT) != 0)
    return PlainPng::NotPlain;
  // Each side is compared before it is narrowed to int; Prepare then checks their product.
  if (width > static_cast<png_uint_32>(kMaxPixels) || height > static_cast<png_uint_32>(kMaxPixels) ||
      !Prepare(out, static_cast<int>(width), static_cast<int>(height),
               alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB))
    return PlainPng::TooLarge;
  // PNG stores red first. The swap must be requested before png_read_update_info, which settles
  // the row format.
  png_set_bgr(png);
  png_read_update_info(png, info);
  // png_read_row writes this many bytes without knowing the size of the target, so a row of
  // another length must not be read into the buffer.
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * (alpha ? 4 : 3)) return PlainPng::NotPlain;
  for (png_uint_32 y = 0; y < height; ++y)
    png_read_row(png, out.pixels.data() + static_cast<size_t>(y) * out.stride, nullptr);
  return PlainPng::Read;
}

// 8-bit RGB and RGBA pictures without gamma, colour or transparency chunks, which is what the skin
// is made of, come out of the simplified reader unchanged but for the byte order: they are read row
// by row in place. Nullopt sends any other picture to the simplified reader.
std::optional<Status> DecodePlainPng(const std::vector<BYTE>& d, Decoded& out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Catches the failure of either allocation; the simplified reader then gets its try.
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return std::nullopt;
  }
  PngInput input{d.data(), d.size()};
  png_set_read_fn(png, &input, ReadPngBytes);
  // Volatile keeps the value defined after a jump. An error leaves it at -1, which matches no case
  // below and so ends as UnknownImageFormat.
  volatile int result = -1;
  if (setjmp(png_jmpbuf(png)) == 0) result = static_cast<int>(ReadPlainPng(png, info, out));
  png_destroy_read_struct(&png, &info, nullptr);
  switch (result) {
    case static_cast<int>(PlainPng::Read):
      return Ok;
    case static_cast<int>(PlainPng::TooLarge):
      return OutOfMemory;
    case static_cast<int>(PlainPng::NotPlain):
      // Discards what Prepare may have set up, so that the simplified reader starts from an empty
      // result.
      out = Decoded{};
      return std::nullopt;
  }
  return UnknownImageFormat;
}

Status DecodePng(const std::vector<BYTE>& d, Decoded& out) {
  // An error here is final: a damaged plain picture is not tried a second time. Only an empty
  // optional goes on.
  if (std::optional<Status> plain = DecodePlainPng(d, out)) return *plain;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, d.data(), d.size())) return UnknownImageFormat;
  bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // Choosing the format before the final read makes libpng convert palette, grey and 16-bit
  // pictures to 8-bit blue-first pixels.
  image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  if (!Prepare(out, static_cast<int>(image.width), static_cast<int>(image.height),
               alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB)) {
    png_image_free(&image);
    return OutOfMemory;
  }
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), out.stride, nullptr)) {
    png_image_free(&image);
    return UnknownImageFormat;
  }
  return Ok;
}

Status EncodePng(const PixelsView& img, FILE* f) {
  bool alpha = HasAlpha(img.format);
  int bytes = alpha ? 4 : 3;
  // Packed without row padding, unlike the decoded buffers: 5 pixels of 3 bytes take 15 bytes. The
  // row stride given to libpng below must match.
  std::vector<BYTE> buf(static_cast<size_t>(img.width) * bytes * img.height);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      uint32_t v = img.Get(x, y);
      BYTE* p = &buf[(static_cast<size_t>(y) * img.width + x) * bytes];
      p[0] = static_cast<BYTE>(v);
      p[1] = static_cast<BYTE>(v >> 8);
      p[2] = static_cast<BYTE>(v >> 16);
      if (alpha) p[3] = static_cast<BYTE>(v >> 24);
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(img.width);
  image.height = static_cast<png_uint_32>(img.height);
  image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  int ok = png_image_write_to_stdio(&image, f, 0, buf.data(), img.width * bytes, nullptr);
  png_image_free(&image);
  return ok ? Ok : Win32Error;
}

// ---- GIF ----

struct MemReader {
  const std::vector<BYTE>* data;
  size_t at = 0;
};

// Returns fewer bytes than asked at the end of the data, which giflib treats as a read error. The
// position never passes the end, so the subtraction cannot wrap.
int GifRead(GifFileType* gif, GifByteType* buf, int n) {
  auto* r = static_cast<MemReader*>(gif->UserData);
  size_t left = r->data->size() - r->at;
  size_t take = std::min(left, static_cast<size_t>(n));
  std::memcpy(buf, r->data->data() + r->at, take);
  r->at += take;
  return static_cast<int>(take);
}

Status DecodeGif(const std::vector<BYTE>& d, Decoded& out) {
  MemReader reader{&d};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, GifRead, &error);
  if (!gif) return UnknownImageFormat;
  Status status = UnknownImageFormat;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
    // Only the first frame is used, placed on a canvas the size of the logical screen.
    const SavedImage& frame = gif->SavedImages[0];
    // A frame's own colour table goes before the global one; with neither, the file is rejected.
    const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
    GraphicsControlBlock gcb{};
    // Needed for files without a graphics control block, where the call below changes nothing: a
    // zero here would make colour 0 transparent.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, 0, &gcb);
    int w = gif->SWidth, h = gif->SHeight;
    const GifImageDesc& desc = frame.ImageDesc;
    if (map && Prepare(out, w, h, PixelFormat32bppARGB)) {
      for (int y = 0; y < desc.Height; ++y) {
        int ty = desc.Top + y;
        // A frame may reach beyond the logical screen, so both coordinates are clipped.
        if (ty < 0 || ty >= h) continue;
        for (int x = 0; x < desc.Width; ++x) {
          int tx = desc.Left + x;
          if (tx < 0 || tx >= w) continue;
          int index = frame.RasterBits[static_cast<size_t>(y) * desc.Width + x];
          // Skipped pixels keep the zeros from Prepare, which means fully transparent; so do parts
          // of the canvas outside the frame.
          if (index == gcb.TransparentColor || index >= map->ColorCount) continue;
          const GifColorType& c = map->Colors[index];
          BYTE* p = &out.pixels[static_cast<size_t>(ty) * out.stride + 4 * tx];
          p[0] = c.Blue;
          p[1] = c.Green;
          p[2] = c.Red;
          p[3] = 255;
        }
      }
      status = Ok;
    } else if (map) {
      status = OutOfMemory;
    }
  }
  DGifCloseFile(gif, &error);
  return status;
}

int GifWrite(GifFileType* gif, const GifByteType* buf, int n) {
  return static_cast<int>(std::fwrite(buf, 1, static_cast<size_t>(n), static_cast<FILE*>(gif->UserData)));
}

Status EncodeGif(const PixelsView& img, FILE* f) {
  // The 6 x 6 x 6 colour cube, with index 216 transparent.
  std::vector<GifColorType> colours(256, GifColorType{0, 0, 0});
  // Index i stands for r * 36 + g * 6 + b with six levels 51 apart: 100 gives levels 2, 4, 4 and
  // the colour 102, 204, 204.
  for (int i = 0; i < 216; ++i)
    colours[i] = {static_cast<GifByteType>(i / 36 * 51), static_cast<GifByteType>(i / 6 % 6 * 51),
                  static_cast<GifByteType>(i % 6 * 51)};
  // giflib accepts only colour counts that are powers of two, so the map has 256 entries, the
  // unused ones black.
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  int error = 0;
  GifFileType* gif = EGifOpen(f, GifWrite, &error);
  if (!gif || !map) {
    if (map) GifFreeMapObject(map);
    return Win32Error;
  }
  bool ok = EGifPutScreenDesc(gif, img.width, img.height, 8, 0, map) == GIF_OK;
  bool alpha = HasAlpha(img.format);
  if (ok && alpha) {
    // The first byte turns transparency on and the last names the transparent index. The block
    // applies to the image that follows, so it must come before the image descriptor.
    GifByteType gce[4] = {1, 0, 0, 216};
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce) == GIF_OK;
  }
  ok = ok && EGifPutImageDesc(gif, 0, 0, img.width, img.height, false, nullptr) == GIF_OK;
  std::vector<GifPixelType> line(static_cast<size_t>(img.width));
  for (int y = 0; ok && y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      uint32_t v = img.Get(x, y);
      // GIF has no partial transparency: alpha below 128 becomes fully transparent and the rest
      // opaque.
      if (alpha && (v >> 24) < 128) {
        line[x] = 216;
        continue;
      }
      // Rounds each channel to the nearest level: 130, 20, 255 become 3, 0, 5, which is index 113.
      int r = (((v >> 16) & 0xFF) + 25) / 51, g = (((v >> 8) & 0xFF) + 25) / 51, b = ((v & 0xFF) + 25) / 51;
      line[x] = static_cast<GifPixelType>(r * 36 + g * 6 + b);
    }
    ok = EGifPutLine(gif, line.data(), img.width) == GIF_OK;
  }
  GifFreeMapObject(map);
  // Called after a failure too, since it also releases the handle. It writes the trailer, so its
  // own failure counts.
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  return ok ? Ok : Win32Error;
}

// ---- TIFF ----

struct TiffMem {
  const std::vector<BYTE>* data;
  toff_t at = 0;
};

tmsize_t TiffMemRead(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<TiffMem*>(h);
  // A seek may have moved the position past the end, where the subtraction below would wrap.
  if (m->at >= m->data->size()) return 0;
  tmsize_t take = std::min<tmsize_t>(n, static_cast<tmsize_t>(m->data->size() - m->at));
  std::memcpy(buf, m->data->data() + m->at, static_cast<size_t>(take));
  m->at += static_cast<toff_t>(take);
  return take;
}
tmsize_t TiffNoWrite(thandle_t, void*, tmsize_t) {
  return 0;
}
toff_t TiffMemSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<TiffMem*>(h);
  toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->at : m->data->size();
  // The offset is unsigned, so a step backwards works by wrapping around. The result is not
  // checked here but at the next read.
  m->at = base + off;
  return m->at;
}
// The memory or FILE behind the handle belongs to the caller, so TIFFClose must leave it alone.
int TiffNoClose(thandle_t) {
  return 0;
}
toff_t TiffMemSize(thandle_t h) {
  return static_cast<TiffMem*>(h)->data->size();
}
// Zero says that mapping is not available, so libtiff goes through the read callback.
int TiffNoMap(thandle_t, void**, toff_t*) {
  return 0;
}
void TiffNoUnmap(thandle_t, void*, toff_t) {}

// Drops libtiff's messages; failures are seen through return values. The handlers are global to
// the library, so installing this affects its other users in the process.
void TiffQuiet(const char*, const char*, va_list) {}

Status DecodeTiff(const std::vector<BYTE>& d, Decoded& out) {
  TIFFSetErrorHandler(TiffQuiet);
  TIFFSetWarningHandler(TiffQuiet);
  TiffMem mem{&d};
  TIFF* tif = TIFFClientOpen("memory", "rm", &mem, TiffMemRead, TiffNoWrite, TiffMemSeek, TiffNoClose,
                             TiffMemSize, TiffNoMap, TiffNoUnmap);
  if (!tif) return UnknownImageFormat;
  uint32_t w = 0, h = 0;
  uint16_t extra = 0;
  uint16_t* extraTypes = nullptr;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
  Status status = UnknownImageFormat;
  // libtiff's RGBA reader delivers premultiplied colours, hence the premultiplied layout for
  // pictures with an extra sample.
  bool alpha = extra > 0;
  if (w > 0 && h > 0 && static_cast<int64_t>(w) * h <= kMaxPixels &&
      Prepare(out, static_cast<int>(w), static_cast<int>(h),
              alpha ? PixelFormat32bppPARGB : PixelFormat24bppRGB)) {
    std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
    // The orientation argument asks for the top row first; the plain variant of this call starts
    // at the bottom.
    if (TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) {
      int bytes = alpha ? 4 : 3;
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
          uint32_t v = raster[static_cast<size_t>(y) * w + x];  // A, B, G, R from the top byte down
          BYTE* p = &out.pixels[static_cast<size_t>(y) * out.stride + bytes * x];
          p[0] = static_cast<BYTE>(TIFFGetB(v));
          p[1] = static_cast<BYTE>(TIFFGetG(v));
          p[2] = static_cast<BYTE>(TIFFGetR(v));
          if (alpha) p[3] = static_cast<BYTE>(TIFFGetA(v));
        }
      status = Ok;
    }
  } else if (w > 0 && h > 0) {
    // Reached when the dimensions are there but the size was refused; a zero dimension stays
    // UnknownImageFormat.
    status = OutOfMemory;
  }
  TIFFClose(tif);
  return status;
}

tmsize_t TiffFileRead(thandle_t h, void* buf, tmsize_t n) {
  return static_cast<tmsize_t>(std::fread(buf, 1, static_cast<size_t>(n), static_cast<FILE*>(h)));
}
tmsize_t TiffFileWrite(thandle_t h, void* buf, tmsize_t n) {
  return static_cast<tmsize_t>(std::fwrite(buf, 1, static_cast<size_t>(n), static_cast<FILE*>(h)));
}
toff_t TiffFileSeek(thandle_t h, toff_t off, int whence) {
  FILE* f = static_cast<FILE*>(h);
  if (fseeko(f, static_cast<off_t>(off), whence) != 0) return static_cast<toff_t>(-1);
  return static_cast<toff_t>(ftello(f));
}
toff_t TiffFileSize(thandle_t h) {
  FILE* f = static_cast<FILE*>(h);
  // The size is found by seeking to the end, so the old position has to be restored for libtiff.
  off_t at = ftello(f);
  fseeko(f, 0, SEEK_END);
  off_t size = ftello(f);
  fseeko(f, at, SEEK_SET);
  return static_cast<toff_t>(size);
}

Status EncodeTiff(const PixelsView& img, FILE* f) {
  TIFFSetErrorHandler(TiffQuiet);
  TIFFSetWarningHandler(TiffQuiet);
  // libtiff goes back to fill in offsets it wrote earlier, so the file must be seekable.
  TIFF* tif = TIFFClientOpen("file", "w", f, TiffFileRead, TiffFileWrite, TiffFileSeek, TiffNoClose,
                             TiffFileSize, TiffNoMap, TiffNoUnmap);
  if (!tif) return Win32Error;
  bool alpha = HasAlpha(img.format);
  uint16_t samples = alpha ? 4 : 3;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(img.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(img.height));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  // The default depends on the length of a row, so width, sample count and bit depth must be set
  // before this.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  if (alpha) {
    // Declares the alpha as not multiplied into the colours, which matches what Get returns.
    uint16_t kind = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
  }
  std::vector<BYTE> row(static_cast<size_t>(img.width) * samples);
  bool ok = true;
  for (int y = 0; ok && y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      uint32_t v = img.Get(x, y);
      BYTE* p = &row[static_cast<size_t>(x) * samples];
      // TIFF wants red first, the reverse of the in-memory order.
      p[0] = static_cast<BYTE>(v >> 16);
      p[1] = static_cast<BYTE>(v >> 8);
      p[2] = static_cast<BYTE>(v);
      if (alpha) p[3] = static_cast<BYTE>(v >> 24);
    }
    ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) == 1;
  }
  // TIFFClose returns nothing, so the flush is where late write errors show. It stands before "&&
  // ok" so that it runs even after a failed row.
  ok = TIFFFlush(tif) == 1 && ok;
  TIFFClose(tif);
  return ok ? Ok : Win32Error;
}

}  // namespace

// The content alone decides the format; no file name is involved. A failure can leave a partly
// filled result, so callers must go by the status.
Status DecodeMemory(const std::vector<BYTE>& d, Decoded& out) {
  out = Decoded{};
  if (d.size() >= 2 && d[0] == 'B' && d[1] == 'M') return DecodeBmp(d, out);
  if (d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return DecodeJpeg(d, out);
  if (d.size() >= 8 && std::memcmp(d.data(), "\x89PNG\r\n\x1a\n", 8) == 0) return DecodePng(d, out);
  // The four bytes cover both GIF87a and GIF89a.
  if (d.size() >= 6 && std::memcmp(d.data(), "GIF8", 4) == 0) return DecodeGif(d, out);
  if (d.size() >= 4 && (std::memcmp(d.data(), "II*\0", 4) == 0 || std::memcmp(d.data(), "MM\0*", 4) == 0))
    return DecodeTiff(d, out);
  return UnknownImageFormat;
}

// A file that cannot be read, for whatever reason, is reported as FileNotFound.
Status DecodeFile(const std::string& path, Decoded& out) {
  std::vector<BYTE> data;
  if (!tx::ReadFileBytes(path, &data)) return FileNotFound;
  return DecodeMemory(data, out);
}

// The encoders repeat none of these checks and rely on them. Only JPEG uses the quality, and the
// file is left open for the caller.
Status Encode(Codec codec, const PixelsView& image, int quality, FILE* file) {
  if (image.width <= 0 || image.height <= 0 || !image.scan0 || !KnownFormat(image.format))
    return InvalidParameter;
  switch (codec) {
    case Codec::Bmp:
      return EncodeBmp(image, file);
    case Codec::Jpeg:
      return EncodeJpeg(image, quality, file);
    case Codec::Gif:
      return EncodeGif(image, file);
    case Codec::Tiff:
      return EncodeTiff(image, file);
    case Codec::Png:
      return EncodePng(image, file);
  }
  // Reached only by a codec value outside the enumerators above.
  return InvalidParameter;
}

}  // namespace tx::gdi
