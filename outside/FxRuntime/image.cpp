#include "outside/FxRuntime/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define FX_X86 1
#endif

#include "platform/base/wstr.h"
#include "platform/gdi/gdiplus.h"

namespace fx {

namespace {

constexpr float kPi = 3.14159265358979f;

// a + (b - a) * w / 256 on all four channels, two at a time: the even bytes, then the odd ones.
inline uint32_t Lerp256(uint32_t a, uint32_t b, uint32_t w) {
  uint32_t iw = 256 - w;
  uint32_t rb = (((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
  uint32_t ag = (((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * w + 0x00800080u) & 0xFF00FF00u;
  return rb | ag;
}

uint32_t Blend(uint32_t dst, uint32_t src) {
  uint32_t a = src >> 24;
  if (a == 255) return src | 0xFF000000u;
  if (a == 0) return dst;
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
    out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

// Whether sixteen pixels all have alpha 0.
inline bool Clear16(const uint32_t* p) {
#if defined(__SSE2__)
  auto at = [p](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)); };
  const __m128i any = _mm_or_si128(_mm_or_si128(at(0), at(4)), _mm_or_si128(at(8), at(12)));
  const __m128i alpha = _mm_and_si128(any, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_setzero_si128())) == 0xFFFF;
#else
  uint32_t any = 0;
  for (int i = 0; i < 16; ++i) any |= p[i];
  return (any & 0xFF000000u) == 0;
#endif
}

struct PixelRect {
  int x0, x1, y0, y1;
};

PixelRect ToPixels(const Rect& place, int width, int height) {
  return PixelRect{static_cast<int>(std::lround(place.left * static_cast<float>(width))),
                   static_cast<int>(std::lround(place.right * static_cast<float>(width))),
                   static_cast<int>(std::lround(place.top * static_cast<float>(height))),
                   static_cast<int>(std::lround(place.bottom * static_cast<float>(height)))};
}

// Four pixels weighed as Weights4 gives, with one rounding; a pixel of weight 0 is not read, so
// that the last row and column need no pixels beyond them.
inline uint32_t Weigh4(const uint32_t* p, int stride, uint32_t upper, uint32_t lower) {
  const uint32_t weights[4] = {upper & 0xFFFF, upper >> 16, lower & 0xFFFF, lower >> 16};
  uint32_t sums[4] = {8192, 8192, 8192, 8192};
  for (int k = 0; k < 4; ++k) {
    if (!weights[k]) continue;
    uint32_t v = p[(k >> 1) * stride + (k & 1)];
    for (int c = 0; c < 4; ++c) sums[c] += ((v >> (8 * c)) & 255) * weights[k];
  }
  return (sums[0] >> 14) | (sums[1] >> 14 << 8) | (sums[2] >> 14 << 16) | (sums[3] >> 14 << 24);
}

// The same for four pixels that all lie in the picture, the channels of a row side by side.
inline uint32_t Weigh4Inside(const uint32_t* p, int stride, uint32_t upper, uint32_t lower) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i top = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  __m128i bottom = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + stride));
  // Left and right pixel's bytes interleaved, widened to 16 bits: each pair meets its weights.
  top = _mm_unpacklo_epi8(_mm_unpacklo_epi8(top, _mm_srli_si128(top, 4)), zero);
  bottom = _mm_unpacklo_epi8(_mm_unpacklo_epi8(bottom, _mm_srli_si128(bottom, 4)), zero);
  __m128i sum = _mm_add_epi32(_mm_madd_epi16(top, _mm_set1_epi32(static_cast<int>(upper))),
                              _mm_madd_epi16(bottom, _mm_set1_epi32(static_cast<int>(lower))));
  sum = _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(8192)), 14);
  sum = _mm_packs_epi32(sum, sum);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
#else
  return Weigh4(p, stride, upper, lower);
#endif
}

#if FX_X86
bool HasAvx2() {
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return has;
}

static_assert(sizeof(DistortMap::Entry) == 16, "entries are read as four words");

// Four map entries a step, as Weigh4Inside weighs each: the entries' upper and lower pixel pairs
// gathered two to a lane, bytes spread beside their neighbours' to meet the entries' weights in
// one multiply-add per row. Entries that fill four target pixels in a row, as they do along most
// of a circle's rows, are stored at once. Answers how many entries were sampled.
__attribute__((target("avx2"))) size_t SampleInsideAvx2(const DistortMap::Entry* e, size_t n,
                                                        const uint32_t* src, int width, uint32_t* out) {
  const __m256i firstPair = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1, 0, -1, 4,
                                             -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
  const __m256i secondPair = _mm256_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1, 8,
                                              -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1);
  const __m256i half = _mm256_set1_epi32(8192);
  const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 0, 1, 4, 5);
  auto pairs = [](const uint32_t* a, const uint32_t* b) {
    return _mm_castpd_si128(
        _mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a))),
                     reinterpret_cast<const double*>(b)));
  };
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const DistortMap::Entry* q = e + i;
    const uint32_t *p0 = src + q[0].source, *p1 = src + q[1].source, *p2 = src + q[2].source,
                   *p3 = src + q[3].source;
    // Entries 0 and 2 in the lanes' first halves, 1 and 3 in their second.
    const __m256i top = _mm256_inserti128_si256(_mm256_castsi128_si256(pairs(p0, p1)), pairs(p2, p3), 1);
    const __m256i bottom = _mm256_inserti128_si256(_mm256_castsi128_si256(pairs(p0 + width, p1 + width)),
                                                   pairs(p2 + width, p3 + width), 1);
    const __m256i e01 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    const __m256i e23 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 2));
    const __m256i w02 = _mm256_permute2x128_si256(e01, e23, 0x20),
                  w13 = _mm256_permute2x128_si256(e01, e23, 0x31);
    // An entry's third word is its upper weights, the fourth its lower ones.
    const __m256i s02 = _mm256_add_epi32(
        _mm256_madd_epi16(_mm256_shuffle_epi8(top, firstPair), _mm256_shuffle_epi32(w02, 0xAA)),
        _mm256_madd_epi16(_mm256_shuffle_epi8(bottom, firstPair), _mm256_shuffle_epi32(w02, 0xFF)));
    const __m256i s13 = _mm256_add_epi32(
        _mm256_madd_epi16(_mm256_shuffle_epi8(top, secondPair), _mm256_shuffle_epi32(w13, 0xAA)),
        _mm256_madd_epi16(_mm256_shuffle_epi8(bottom, secondPair), _mm256_shuffle_epi32(w13, 0xFF)));
    const __m256i packed = _mm256_packs_epi32(_mm256_srli_epi32(_mm256_add_epi32(s02, half), 14),
                                              _mm256_srli_epi32(_mm256_add_epi32(s13, half), 14));
    const __m128i px =
        _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_packus_epi16(packed, packed), order));
    if (q[3].target == q[0].target + 3) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + q[0].target), px);
    } else {
      out[q[0].target] = static_cast<uint32_t>(_mm_cvtsi128_si32(px));
      out[q[1].target] = static_cast<uint32_t>(_mm_extract_epi32(px, 1));
      out[q[2].target] = static_cast<uint32_t>(_mm_extract_epi32(px, 2));
      out[q[3].target] = static_cast<uint32_t>(_mm_extract_epi32(px, 3));
    }
  }
  return i;
}
#endif

// A sample coordinate as the pixel before it and the fraction towards the next, clamped to the
// picture; one that is not a number samples the first pixel.
inline void LocateExactly(float v, int size, int* index, float* fraction) {
  float f = v - 0.5f;
  f = f > 0 ? std::min(f, static_cast<float>(size - 1)) : 0.0f;
  *index = std::min(static_cast<int>(f), size - 1);
  *fraction = *index < size - 1 ? f - static_cast<float>(*index) : 0.0f;
}

// The four weights of a sample at fractions tx, ty past its upper left pixel, in 1/16384 and two
// to a word as map entries hold them; the rounding is taken up by the largest, so that the four
// make exactly one.
inline void Weights4(float tx, float ty, uint32_t* upper, uint32_t* lower) {
  auto weight = [](float f) { return static_cast<uint32_t>(f * 16384.0f + 0.5f); };
  uint32_t w[4] = {weight((1 - tx) * (1 - ty)), weight(tx * (1 - ty)), weight((1 - tx) * ty),
                   weight(tx * ty)};
  uint32_t* largest = std::max_element(w, w + 4);
  *largest = 16384 - (w[0] + w[1] + w[2] + w[3] - *largest);
  *upper = w[0] | (w[1] << 16);
  *lower = w[2] | (w[3] << 16);
}

void BuildRadialMap(DistortMap& map, const EffectSpec& spec, float strength, int width, int height) {
  map.width = width;
  map.height = height;
  map.strength = strength;
  map.entries.clear();
  map.edges.clear();
  map.kept.clear();
  float w = static_cast<float>(width), h = static_cast<float>(height);
  float cx = spec.centerX * w, cy = spec.centerY * h;
  float radius = spec.radius * std::min(w, h);
  // Only the square round the circle can hold moved pixels; a pixel's margin keeps the test below
  // the one that decides.
  auto span = [radius](float centre, int size, int* first, int* last) {
    float lo = std::max(centre - radius - 1, 0.0f),
          hi = std::min(centre + radius + 1, static_cast<float>(size));
    *first = lo < hi ? static_cast<int>(lo) : 0;
    *last = lo < hi ? static_cast<int>(std::ceil(hi)) : 0;
  };
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  span(cx, width, &x0, &x1);
  span(cy, height, &y0, &y1);
  float area = kPi * (radius + 1) * (radius + 1);
  map.entries.reserve(area < w * h ? static_cast<size_t>(area) : static_cast<size_t>(width) * height);
  // The first pixel not yet moved or kept.
  uint32_t next = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      float vx = px - cx, vy = py - cy;
      float d = std::sqrt(vx * vx + vy * vy) / radius;
      if (d >= 1.0f) continue;
      float falloff = (1 - d) * (1 - d);
      float sxp = px, syp = py;
      if (spec.kind == EffectKind::kSwirl) {
        float angle = strength * falloff;
        float c = std::cos(angle), s = std::sin(angle);
        sxp = cx + vx * c - vy * s;
        syp = cy + vx * s + vy * c;
      } else {
        float factor = spec.kind == EffectKind::kBulge ? 1 - strength * falloff : 1 + strength * falloff;
        sxp = cx + vx * factor;
        syp = cy + vy * factor;
      }
      int ix = 0, iy = 0;
      float tx = 0, ty = 0;
      LocateExactly(sxp, width, &ix, &tx);
      LocateExactly(syp, height, &iy, &ty);
      DistortMap::Entry e{static_cast<uint32_t>(y * width + x), static_cast<uint32_t>(iy * width + ix), 0, 0};
      Weights4(tx, ty, &e.upper, &e.lower);
      (ix < width - 1 && iy < height - 1 ? map.entries : map.edges).push_back(e);
      if (e.target > next) map.kept.push_back({next, e.target - next});
      next = e.target + 1;
    }
  }
  const uint32_t total = static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
  if (total > next) map.kept.push_back({next, total - next});
}

}  // namespace

std::optional<Image> LoadPicture(const std::string& path) {
  std::u16string wide = tx::FromNativePath(path);
  std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromFile(wide.c_str()));
  if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok) return std::nullopt;
  int w = static_cast<int>(bitmap->GetWidth()), h = static_cast<int>(bitmap->GetHeight());
  if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > 16 * 1024 * 1024) return std::nullopt;
  Gdiplus::Rect rect(0, 0, w, h);
  Gdiplus::BitmapData data = {};
  if (bitmap->LockBits(&rect, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppARGB, &data) !=
      Gdiplus::Ok) {
    return std::nullopt;
  }
  Image image;
  image.width = w;
  image.height = h;
  image.pixels.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    std::memcpy(&image.pixels[static_cast<size_t>(y) * w],
                static_cast<const uint8_t*>(data.Scan0) + y * data.Stride, static_cast<size_t>(w) * 4);
  }
  bitmap->UnlockBits(&data);
  return image;
}

void ReadPixels(const void* pixels, int width, int height, int stride, int format, Image& image) {
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * height);
  const uint8_t* base = static_cast<const uint8_t*>(pixels);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = base + static_cast<ptrdiff_t>(y) * stride;
    uint32_t* out = image.pixels.data() + static_cast<size_t>(y) * width;
    if (format == 1) {
      for (int x = 0; x < width; ++x)
        out[x] = 0xFF000000u | row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16);
      continue;
    }
    if (format == 5) {
      std::memcpy(out, row, static_cast<size_t>(width) * 4);
      continue;
    }
    // One pass that copies and sets alpha: the compiler cannot tell the rows apart from the
    // image's storage, and leaves a plain loop unvectorised.
    int x = 0;
#if defined(__SSE2__)
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; x + 4 <= width; x += 4)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                       _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * x)), opaque));
#endif
    for (; x < width; ++x) {
      uint32_t v;
      std::memcpy(&v, row + 4 * x, 4);
      out[x] = v | 0xFF000000u;
    }
  }
}

void WritePixels(const Image& image, void* pixels, int stride, int format) {
  uint8_t* base = static_cast<uint8_t*>(pixels);
  for (int y = 0; y < image.height; ++y) {
    uint8_t* row = base + static_cast<ptrdiff_t>(y) * stride;
    const uint32_t* in = image.pixels.data() + static_cast<size_t>(y) * image.width;
    if (format != 1) {
      std::memcpy(row, in, static_cast<size_t>(image.width) * 4);
      continue;
    }
    for (int x = 0; x < image.width; ++x) {
      row[x * 3] = static_cast<uint8_t>(in[x]);
      row[x * 3 + 1] = static_cast<uint8_t>(in[x] >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(in[x] >> 16);
    }
  }
}

bool FillsExactly(const Rect& place, int width, int height) {
  PixelRect r = ToPixels(place, width, height);
  return r.x0 == 0 && r.y0 == 0 && r.x1 == width && r.y1 == height;
}

void DrawInto(Image& target, const PictureView& picture, const Rect& place, bool blend) {
  if (picture.width <= 0 || picture.height <= 0 || target.width <= 0 || target.height <= 0) return;
  PixelRect r = ToPixels(place, target.width, target.height);
  if (r.x1 <= r.x0 || r.y1 <= r.y0) return;
  int xa = std::max(r.x0, 0), xb = std::min(r.x1, target.width);
  int ya = std::max(r.y0, 0), yb = std::min(r.y1, target.height);
  if (xa >= xb) return;
  auto put = [blend](uint32_t& dst, uint32_t src) { dst = blend ? Blend(dst, src) : (src | 0xFF000000u); };
  if ((r.x1 - r.x0) == picture.width && (r.y1 - r.y0) == picture.height) {
    for (int y = ya; y < yb; ++y) {
      const uint32_t* src = picture.pixels + static_cast<size_t>(y - r.y0) * picture.width + (xa - r.x0);
      uint32_t* dst = target.pixels.data() + static_cast<size_t>(y) * target.width + xa;
      int n = xb - xa, x = 0;
      if (blend) {
        // Overlays are mostly clear: runs of sixteen, then of four, clear pixels are passed over
        // at once.
        auto blend4 = [src, dst](int at) {
          if (((src[at] | src[at + 1] | src[at + 2] | src[at + 3]) & 0xFF000000u) == 0) return;
          for (int i = at; i < at + 4; ++i) dst[i] = Blend(dst[i], src[i]);
        };
        for (; x + 16 <= n; x += 16) {
          if (Clear16(src + x)) continue;
          for (int i = x; i < x + 16; i += 4) blend4(i);
        }
        for (; x + 4 <= n; x += 4) blend4(x);
      }
      for (; x < n; ++x) put(dst[x], src[x]);
    }
    return;
  }
  // The columns' sample points are the same on every row.
  struct Column {
    int index;
    float fraction;
  };
  thread_local std::vector<Column> columns;
  columns.resize(static_cast<size_t>(xb - xa));
  float sx = static_cast<float>(picture.width) / static_cast<float>(r.x1 - r.x0);
  float sy = static_cast<float>(picture.height) / static_cast<float>(r.y1 - r.y0);
  for (int x = xa; x < xb; ++x) {
    Column& c = columns[static_cast<size_t>(x - xa)];
    LocateExactly((static_cast<float>(x - r.x0) + 0.5f) * sx, picture.width, &c.index, &c.fraction);
  }
  const int pw = picture.width;
  for (int y = ya; y < yb; ++y) {
    int iy = 0;
    float ty = 0;
    LocateExactly((static_cast<float>(y - r.y0) + 0.5f) * sy, picture.height, &iy, &ty);
    const uint32_t* row = picture.pixels + static_cast<size_t>(iy) * pw;
    int dy = iy < picture.height - 1;
    uint32_t* dst = target.pixels.data() + static_cast<size_t>(y) * target.width;
    for (int x = xa; x < xb; ++x) {
      const Column& c = columns[static_cast<size_t>(x - xa)];
      const uint32_t* p = row + c.index;
      int dx = c.index < pw - 1;
      // Four clear pixels blend to nothing: frames and emotions are mostly clear.
      if (blend && (p[0] | p[dx] | p[dy * pw] | p[dy * pw + dx]) < 0x01000000u) continue;
      uint32_t upper = 0, lower = 0;
      Weights4(c.fraction, ty, &upper, &lower);
      put(dst[x], dx && dy ? Weigh4Inside(p, pw, upper, lower) : Weigh4(p, pw, upper, lower));
    }
  }
}

void Distort(Image& image, const EffectSpec& spec, float strength, int64_t timeMs, DistortMap& map) {
  int width = image.width, height = image.height;
  if (width <= 0 || height <= 0) return;
  map.scratch.resize(image.pixels.size());
  const uint32_t* src = image.pixels.data();
  uint32_t* out = map.scratch.data();
  if (spec.kind == EffectKind::kWave) {
    // Each row moves sideways as a whole: one sine a row, no vertical weight.
    float w = static_cast<float>(width), h = static_cast<float>(height);
    float phase = 2 * kPi * spec.speed * static_cast<float>(timeMs) / 1000.0f;
    int last = (width - 1) * 256;
    for (int y = 0; y < height; ++y) {
      float py = static_cast<float>(y) + 0.5f;
      float shift = strength * h * std::sin(2 * kPi * py / (spec.wavelength * w) + phase);
      // Beyond a picture's width every pixel of the row takes an edge pixel either way.
      shift = shift > -w ? std::min(shift, w) : -w;
      int q0 = static_cast<int>(std::lround(shift * 256.0f));
      const uint32_t* row = src + static_cast<size_t>(y) * width;
      uint32_t* dst = out + static_cast<size_t>(y) * width;
      for (int x = 0; x < width; ++x) {
        int q = std::clamp(x * 256 + q0, 0, last);
        int i = q >> 8;
        dst[x] = Lerp256(row[i], row[i + (i < width - 1)], static_cast<uint32_t>(q & 255));
      }
    }
  } else {
    if (map.width != width || map.height != height || map.strength != strength)
      BuildRadialMap(map, spec, strength, width, height);
    for (const DistortMap::Span& k : map.kept)
      std::memcpy(out + k.first, src + k.first, static_cast<size_t>(k.count) * sizeof(uint32_t));
    size_t done = 0;
#if FX_X86
    if (HasAvx2()) done = SampleInsideAvx2(map.entries.data(), map.entries.size(), src, width, out);
#endif
    for (size_t i = done; i < map.entries.size(); ++i) {
      const DistortMap::Entry& e = map.entries[i];
      out[e.target] = Weigh4Inside(src + e.source, width, e.upper, e.lower);
    }
    for (const DistortMap::Entry& e : map.edges)
      out[e.target] = Weigh4(src + e.source, width, e.upper, e.lower);
  }
  image.pixels.swap(map.scratch);
}

namespace {

// The darkening of each pixel for one picture size and strength, kept between frames: the same
// sums the colour pass made per pixel, made once.
struct VignetteMap {
  int width = 0, height = 0;
  float dark = 0;
  std::vector<uint16_t> keep;
};

const std::vector<uint16_t>& Vignette(int width, int height, float dark) {
  thread_local VignetteMap map;
  if (map.width == width && map.height == height && map.dark == dark && !map.keep.empty()) return map.keep;
  map.width = width;
  map.height = height;
  map.dark = dark;
  map.keep.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  float cx = static_cast<float>(width) / 2, cy = static_cast<float>(height) / 2;
  float reach = cx * cx + cy * cy;
  for (int y = 0; y < height; ++y) {
    float dy = static_cast<float>(y) + 0.5f - cy;
    uint16_t* row = map.keep.data() + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      float dx = static_cast<float>(x) + 0.5f - cx;
      float t = (dx * dx + dy * dy) / reach;
      long keep = std::lround((1.0f - dark * t * t) * 256.0f);
      row[x] = static_cast<uint16_t>(std::clamp(keep, 0L, 256L));
    }
  }
  return map.keep;
}

#if FX_X86
// Eight pixels at a time: the same fixed-point sums, shift and clamp as the tabled pass, then the
// levels by the table's own float formula (levels < 2 leave a byte as it is), then the darkening.
__attribute__((target("avx2"))) size_t ColourAvx2(uint32_t* px, size_t count, const int* m, int levels,
                                                  float amount, const uint16_t* keep) {
  const __m256i byte = _mm256_set1_epi32(255), zero = _mm256_setzero_si256();
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i steps = _mm256_set1_epi32(levels);
  const float divisor = static_cast<float>(std::max(levels - 1, 1));
  const __m256 reciprocal = _mm256_set1_ps(1.0f / divisor), nudge = _mm256_set1_ps(0.5f / divisor);
  const __m256 weight = _mm256_set1_ps(amount);
  const bool full = amount == 1.0f;
  const __m256 half = _mm256_set1_ps(0.5f), one = _mm256_set1_ps(1.0f);
  __m256i k[12];
  for (int i = 0; i < 12; ++i) k[i] = _mm256_set1_epi32(i % 4 == 3 ? m[i] + 512 : m[i]);
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + i));
    const __m256i r = _mm256_and_si256(_mm256_srli_epi32(p, 16), byte);
    const __m256i g = _mm256_and_si256(_mm256_srli_epi32(p, 8), byte);
    const __m256i b = _mm256_and_si256(p, byte);
    __m256i keepers = zero;
    if (keep) keepers = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + i)));
    __m256i out[3];
    for (int c = 0; c < 3; ++c) {
      const __m256i* kc = k + c * 4;
      __m256i sum =
          _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(kc[0], r), _mm256_mullo_epi32(kc[1], g)),
                           _mm256_add_epi32(_mm256_mullo_epi32(kc[2], b), kc[3]));
      __m256i v = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(sum, 10), zero), byte);
      if (levels >= 2) {
        // q = step * 255 / (levels - 1), at most 255: the product by the reciprocal is within
        // 2^-15 of the quotient, whose fraction is 0 or at least 1 / (levels - 1), so half of
        // that added floors to the integer quotient.
        __m256i step = _mm256_srli_epi32(_mm256_mullo_epi32(v, steps), 8);
        __m256 q = _mm256_floor_ps(_mm256_add_ps(
            _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_mullo_epi32(step, byte)), reciprocal), nudge));
        if (full) {
          v = _mm256_cvttps_epi32(q);  // v + (q - v) * 1 is q exactly
        } else {
          __m256 vf = _mm256_cvtepi32_ps(v);
          __m256 x = _mm256_add_ps(vf, _mm256_mul_ps(_mm256_sub_ps(q, vf), weight));
          // Half away from zero, as lround, for the non-negative x between v and q.
          __m256 whole = _mm256_round_ps(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
          whole = _mm256_add_ps(whole,
                                _mm256_and_ps(_mm256_cmp_ps(_mm256_sub_ps(x, whole), half, _CMP_GE_OQ), one));
          v = _mm256_cvttps_epi32(whole);
        }
      }
      if (keep) v = _mm256_srli_epi32(_mm256_mullo_epi32(v, keepers), 8);
      out[c] = v;
    }
    const __m256i rgb =
        _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(out[0], 16), _mm256_slli_epi32(out[1], 8)), out[2]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + i), _mm256_or_si256(_mm256_and_si256(p, alpha), rgb));
  }
  return i;
}
#endif

}  // namespace

void Colour(Image& image, const EffectSpec& spec, float amount) {
  int width = image.width, height = image.height;
  if (width <= 0 || height <= 0) return;
  amount = std::clamp(amount, 0.0f, 1.0f);
  // Fixed point in 1/1024: the matrix mixed with the identity by the amount, offsets in 0..255.
  int m[12];
  for (int i = 0; i < 12; ++i) {
    float identity = (i % 4 == i / 4) ? 1.0f : 0.0f;
    float v = identity + (spec.matrix[i] - identity) * amount;
    m[i] = static_cast<int>(std::lround(v * (i % 4 == 3 ? 255.0f * 1024.0f : 1024.0f)));
  }
  // Each output channel's terms by input byte, the offset and the rounding folded into red's, so
  // a pixel costs three lookups and two additions a channel.
  int32_t term[3][3][256];
  int lowest = 0, highest = 255;  // at least 0..255, which the vector path looks up
  for (int c = 0; c < 3; ++c) {
    const int* k = m + c * 4;
    int low = k[3] + 512, high = k[3] + 512;
    for (int i = 0; i < 3; ++i) {
      for (int v = 0; v < 256; ++v) term[c][i][v] = k[i] * v + (i == 0 ? k[3] + 512 : 0);
      low += std::min(0, k[i] * 255);
      high += std::max(0, k[i] * 255);
    }
    lowest = std::min(lowest, low >> 10);
    highest = std::max(highest, high >> 10);
  }
  // The clamp to 0..255 and the levels in one table over every sum the matrix can make.
  std::vector<uint8_t> tone(static_cast<size_t>(highest - lowest + 1));
  for (int s = lowest; s <= highest; ++s) {
    int v = std::clamp(s, 0, 255), q = v;
    if (spec.levels >= 2) {
      int step = (v * spec.levels) / 256;
      q = step * 255 / (spec.levels - 1);
    }
    tone[static_cast<size_t>(s - lowest)] =
        static_cast<uint8_t>(std::lround(static_cast<float>(v) + static_cast<float>(q - v) * amount));
  }
  const uint8_t* level = tone.data() - lowest;
  float dark = spec.vignette * amount;
  const uint16_t* keep = dark > 0 ? Vignette(width, height, dark).data() : nullptr;
  size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  uint32_t* px = image.pixels.data();
  size_t i = 0;
#if FX_X86
  if (HasAvx2()) i = ColourAvx2(px, count, m, spec.levels, amount, keep);
#endif
  for (; i < count; ++i) {
    uint32_t p = px[i];
    uint32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    uint32_t out[3];
    for (int c = 0; c < 3; ++c) out[c] = level[(term[c][0][r] + term[c][1][g] + term[c][2][b]) >> 10];
    if (keep) {
      uint32_t k = keep[i];
      for (uint32_t& v : out) v = v * k >> 8;
    }
    px[i] = (p & 0xFF000000u) | out[0] << 16 | out[1] << 8 | out[2];
  }
}

}  // namespace fx
