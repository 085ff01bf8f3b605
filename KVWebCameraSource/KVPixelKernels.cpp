#include "KVWebCameraSource/KVPixelKernels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <utility>
#include <vector>

#include "KVWebCameraSource/KVCpuDispatch.h"

#if KV_X86
#include <immintrin.h>
#endif

namespace {

// YUY2 to RGB in 1/64 steps, narrow enough for 16-bit lanes and within a level of the exact
// conversion: luma 255/219 applied as the high half of Y x 256 times yScale, then bias (which
// takes off 16 x 255/219 and adds the half step); chroma factors on U - 128 and V - 128.
constexpr struct {
  int yScale = 19077, bias = 32 - 1192;
  int bu = 129, gu = 25, gv = 52, rv = 102;
} kYuv{};

#if KV_X86
using kvcpu::HasAvx2;
using kvcpu::HasFullWidthAvx2;
using kvcpu::HasSsse3;

// 16 pixels per step: three 16-byte loads spread into four registers of B, G, R, alpha.
__attribute__((target("ssse3"))) int Row24To32Ssse3(const BYTE* s, BYTE* d, int n, BYTE alpha) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i a = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(alpha) << 24));
  int x = 0;
  for (; x + 16 <= n; x += 16) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * x));
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * x + 16));
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * x + 32));
    __m128i* out = reinterpret_cast<__m128i*>(d + 4 * x);
    _mm_storeu_si128(out, _mm_or_si128(_mm_shuffle_epi8(p, spread), a));
    _mm_storeu_si128(out + 1, _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(q, p, 12), spread), a));
    _mm_storeu_si128(out + 2, _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(r, q, 8), spread), a));
    _mm_storeu_si128(out + 3, _mm_or_si128(_mm_shuffle_epi8(_mm_srli_si128(r, 4), spread), a));
  }
  return x;
}

// 8 pixels: two 16-byte loads 12 bytes apart fill the lanes with four pixels each; the upper load
// reads 4 bytes past the pixels.
__attribute__((target("avx2"), always_inline)) inline void Eight24To32Avx2(const BYTE* s, BYTE* d, __m256i spread,
                                                                              __m256i alpha) {
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12));
  const __m256i p = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_or_si256(_mm256_shuffle_epi8(p, spread), alpha));
}

// 32 pixels per step; the loops leave 2 pixels or more for the over-read.
__attribute__((target("avx2"))) int Row24To32Avx2(const BYTE* s, BYTE* d, int n, BYTE alpha) {
  const __m256i spread =
      _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8,
                       -1, 9, 10, 11, -1);
  const __m256i a = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(alpha) << 24));
  int x = 0;
  for (; x + 34 <= n; x += 32) {
    Eight24To32Avx2(s + 3 * x, d + 4 * x, spread, a);
    Eight24To32Avx2(s + 3 * x + 24, d + 4 * x + 32, spread, a);
    Eight24To32Avx2(s + 3 * x + 48, d + 4 * x + 64, spread, a);
    Eight24To32Avx2(s + 3 * x + 72, d + 4 * x + 96, spread, a);
  }
  for (; x + 10 <= n; x += 8) Eight24To32Avx2(s + 3 * x, d + 4 * x, spread, a);
  return x;
}

// 16 pixels per step: four loads packed to 12 bytes each and joined into three stores.
__attribute__((target("ssse3"))) int Row32To24Ssse3(const BYTE* s, BYTE* d, int n) {
  const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int x = 0;
  for (; x + 16 <= n; x += 16) {
    const __m128i* in = reinterpret_cast<const __m128i*>(s + 4 * x);
    const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(in), pack);
    const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), pack);
    const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), pack);
    const __m128i e = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), pack);
    __m128i* out = reinterpret_cast<__m128i*>(d + 3 * x);
    _mm_storeu_si128(out, _mm_or_si128(a, _mm_slli_si128(b, 12)));
    _mm_storeu_si128(out + 1, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
    _mm_storeu_si128(out + 2, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(e, 4)));
  }
  return x;
}

// 16 pixels (8 pairs) per step in 16-bit lanes, one pixel a lane. The luma term comes from the
// high half of Y x 256 times its scale; each pixel's (U - 128, V - 128) bytes, flipped to signed and
// spread by a shuffle, meet all three chroma factor pairs in one multiply-add each. No sum leaves
// 16 bits but blue's, whose saturating add only ever clips values far above 255; the packs clamp.
__attribute__((target("avx2"))) int RowYUY2To32Avx2(const BYTE* s, BYTE* d, int nPairs) {
  const __m256i chromaSign = _mm256_set1_epi16(static_cast<short>(0x8000));
  const __m256i yScale = _mm256_set1_epi16(static_cast<short>(kYuv.yScale));
  const __m256i yBias = _mm256_set1_epi16(static_cast<short>(kYuv.bias));
  // Unsigned factor bytes against the signed chroma bytes: (blue's U, 0), (green's U, V), (0, red's V).
  const __m256i kb = _mm256_set1_epi16(static_cast<short>(kYuv.bu));
  const __m256i kg = _mm256_set1_epi16(static_cast<short>(kYuv.gu | kYuv.gv << 8));
  const __m256i kr = _mm256_set1_epi16(static_cast<short>(kYuv.rv << 8));
  const __m256i alpha = _mm256_set1_epi16(255);
  const __m256i spread = _mm256_setr_epi8(1, 3, 1, 3, 5, 7, 5, 7, 9, 11, 9, 11, 13, 15, 13, 15, 1, 3, 1, 3, 5,
                                          7, 5, 7, 9, 11, 9, 11, 13, 15, 13, 15);
  int i = 0;
  for (; i + 8 <= nPairs; i += 8) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i));
    const __m256i base = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_slli_epi16(x, 8), yScale), yBias);
    const __m256i uv = _mm256_shuffle_epi8(_mm256_xor_si256(x, chromaSign), spread);
    const __m256i b = _mm256_srai_epi16(_mm256_adds_epi16(base, _mm256_maddubs_epi16(kb, uv)), 6);
    const __m256i g = _mm256_srai_epi16(_mm256_sub_epi16(base, _mm256_maddubs_epi16(kg, uv)), 6);
    const __m256i r = _mm256_srai_epi16(_mm256_add_epi16(base, _mm256_maddubs_epi16(kr, uv)), 6);
    // Per 128-bit lane of eight pixels: blue and red bytes, green and alpha bytes, then b g r a.
    const __m256i br = _mm256_packus_epi16(b, r), ga = _mm256_packus_epi16(g, alpha);
    const __m256i bg = _mm256_unpacklo_epi8(br, ga), ra = _mm256_unpackhi_epi8(br, ga);
    const __m256i lo = _mm256_unpacklo_epi16(bg, ra), hi = _mm256_unpackhi_epi16(bg, ra);
    __m256i* out = reinterpret_cast<__m256i*>(d + 8 * i);
    _mm256_storeu_si256(out, _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  return i;
}

// 8 pixels per step: t * (256 - a) + s * a fits 16 bits and, shifted by 8, is the floor blend.
__attribute__((target("avx2"))) int RowBlendAvx2(BYTE* t, const BYTE* s, int n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i c256 = _mm256_set1_epi16(256);
  const __m256i alphaOf = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7,
                                           6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  const __m256i alphaByte = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x));
    const __m256i tv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + 4 * x));
    const __m256i sLo = _mm256_unpacklo_epi8(sv, zero), sHi = _mm256_unpackhi_epi8(sv, zero);
    const __m256i tLo = _mm256_unpacklo_epi8(tv, zero), tHi = _mm256_unpackhi_epi8(tv, zero);
    const __m256i aLo = _mm256_shuffle_epi8(sLo, alphaOf), aHi = _mm256_shuffle_epi8(sHi, alphaOf);
    const __m256i lo = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(tLo, _mm256_sub_epi16(c256, aLo)), _mm256_mullo_epi16(sLo, aLo)),
        8);
    const __m256i hi = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(tHi, _mm256_sub_epi16(c256, aHi)), _mm256_mullo_epi16(sHi, aHi)),
        8);
    __m256i blended = _mm256_or_si256(_mm256_packus_epi16(lo, hi), alphaByte);
    const __m256i a = _mm256_and_si256(sv, alphaByte);
    const __m256i opaque = _mm256_cmpeq_epi32(a, alphaByte);
    const __m256i clear = _mm256_cmpeq_epi32(a, zero);
    blended = _mm256_blendv_epi8(blended, sv, opaque);
    blended = _mm256_blendv_epi8(blended, tv, clear);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(t + 4 * x), blended);
  }
  return x;
}

// 8 pixels per step in 32-bit lanes; alpha bytes are kept.
__attribute__((target("avx2"))) int RowSaturation32Avx2(BYTE* p, int n, int S, int K) {
  const __m256i lowByte = _mm256_set1_epi32(0xFF);
  const __m256i w0 = _mm256_set1_epi32(399), w1 = _mm256_set1_epi32(2057), w2 = _mm256_set1_epi32(1048);
  const __m256i vs = _mm256_set1_epi32(S), vk = _mm256_set1_epi32(K);
  const __m256i keepAlpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i zero = _mm256_setzero_si256();
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4 * i));
    const __m256i b = _mm256_and_si256(px, lowByte);
    const __m256i g = _mm256_and_si256(_mm256_srli_epi32(px, 8), lowByte);
    const __m256i r = _mm256_and_si256(_mm256_srli_epi32(px, 16), lowByte);
    const __m256i L = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(b, w0), _mm256_mullo_epi32(g, w1)),
                         _mm256_mullo_epi32(r, w2)),
        12);
    const __m256i T = _mm256_mullo_epi32(L, vk);
#define KV_SATURATE(c)                                                                               \
  _mm256_min_epi32(                                                                                  \
      _mm256_max_epi32(_mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(vs, c), T), 20), zero), \
      lowByte)
    const __m256i out = _mm256_or_si256(
        _mm256_or_si256(KV_SATURATE(b), _mm256_slli_epi32(KV_SATURATE(g), 8)),
        _mm256_or_si256(_mm256_slli_epi32(KV_SATURATE(r), 16), _mm256_and_si256(px, keepAlpha)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4 * i), out);
  }
  return i;
}

// Reverses 16 three-byte pixels held in three registers: output byte k is input byte
// 3 * (15 - k / 3) + k % 3.
__attribute__((target("ssse3"))) void Reverse16x24(__m128i a, __m128i b, __m128i c, __m128i* out) {
  out[0] = _mm_or_si128(
      _mm_shuffle_epi8(b, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 14)),
      _mm_shuffle_epi8(c, _mm_setr_epi8(13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3, -1)));
  out[1] = _mm_or_si128(
      _mm_or_si128(
          _mm_shuffle_epi8(a, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 15, -1)),
          _mm_shuffle_epi8(b, _mm_setr_epi8(15, -1, 11, 12, 13, 8, 9, 10, 5, 6, 7, 2, 3, 4, -1, 0))),
      _mm_shuffle_epi8(c, _mm_setr_epi8(-1, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)));
  out[2] = _mm_or_si128(
      _mm_shuffle_epi8(a, _mm_setr_epi8(-1, 12, 13, 14, 9, 10, 11, 6, 7, 8, 3, 4, 5, 0, 1, 2)),
      _mm_shuffle_epi8(b, _mm_setr_epi8(1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)));
}

// Mirrors a row from both ends, 16 pixels at a time; answers the pixels [i, j) left in the middle.
__attribute__((target("ssse3"))) std::pair<int, int> Mirror24Ssse3(BYTE* row, int n) {
  int i = 0, j = n;
  while (i + 32 <= j) {
    const __m128i* l = reinterpret_cast<const __m128i*>(row + 3 * i);
    const __m128i* r = reinterpret_cast<const __m128i*>(row + 3 * (j - 16));
    __m128i left[3], right[3];
    Reverse16x24(_mm_loadu_si128(l), _mm_loadu_si128(l + 1), _mm_loadu_si128(l + 2), left);
    Reverse16x24(_mm_loadu_si128(r), _mm_loadu_si128(r + 1), _mm_loadu_si128(r + 2), right);
    __m128i* lo = reinterpret_cast<__m128i*>(row + 3 * i);
    __m128i* ro = reinterpret_cast<__m128i*>(row + 3 * (j - 16));
    for (int k = 0; k < 3; ++k) {
      _mm_storeu_si128(lo + k, right[k]);
      _mm_storeu_si128(ro + k, left[k]);
    }
    i += 16;
    j -= 16;
  }
  return {i, j};
}
#endif

}  // namespace

namespace {

inline int ClampInt(int v) {
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Row loops are written for the compiler to vectorise; kvcpu::Row runs each in its AVX2 build
// where the CPU has it.

KV_ROW_BODY void Row24To32(const BYTE* __restrict s, BYTE* __restrict d, int n, BYTE alpha) {
  for (int x = 0; x < n; ++x) {
    d[4 * x] = s[3 * x];
    d[4 * x + 1] = s[3 * x + 1];
    d[4 * x + 2] = s[3 * x + 2];
    d[4 * x + 3] = alpha;
  }
}

KV_ROW_BODY void Row32To24(const BYTE* __restrict s, BYTE* __restrict d, int n) {
  for (int x = 0; x < n; ++x) {
    d[3 * x] = s[4 * x];
    d[3 * x + 1] = s[4 * x + 1];
    d[3 * x + 2] = s[4 * x + 2];
  }
}

KV_ROW_BODY void RowYUY2To32(const BYTE* __restrict s, BYTE* __restrict d, int nPairs) {
  for (int i = 0; i < nPairs; ++i) {
    const int u = s[4 * i + 1] - 128;
    const int v = s[4 * i + 3] - 128;
    const int y0 = ((s[4 * i] << 8) * kYuv.yScale >> 16) + kYuv.bias;
    const int y1 = ((s[4 * i + 2] << 8) * kYuv.yScale >> 16) + kYuv.bias;
    const int bu = kYuv.bu * u, guv = -kYuv.gu * u - kYuv.gv * v, rv = kYuv.rv * v;
    d[8 * i] = static_cast<BYTE>(ClampInt((y0 + bu) >> 6));
    d[8 * i + 1] = static_cast<BYTE>(ClampInt((y0 + guv) >> 6));
    d[8 * i + 2] = static_cast<BYTE>(ClampInt((y0 + rv) >> 6));
    d[8 * i + 3] = 255;
    d[8 * i + 4] = static_cast<BYTE>(ClampInt((y1 + bu) >> 6));
    d[8 * i + 5] = static_cast<BYTE>(ClampInt((y1 + guv) >> 6));
    d[8 * i + 6] = static_cast<BYTE>(ClampInt((y1 + rv) >> 6));
    d[8 * i + 7] = 255;
  }
}

KV_ROW_BODY void RowBlend(BYTE* __restrict t, const BYTE* __restrict s, int n) {
  for (int x = 0; x < n; ++x) {
    const int a = s[4 * x + 3];
    for (int c = 0; c < 3; ++c) {
      const int tv = t[4 * x + c], sv = s[4 * x + c];
      const int blended = ClampInt(tv + (((sv - tv) * a) >> 8));
      t[4 * x + c] = static_cast<BYTE>(a == 255 ? sv : (a == 0 ? tv : blended));
    }
    const int ta = t[4 * x + 3];
    t[4 * x + 3] = static_cast<BYTE>(a == 0 ? ta : 255);
  }
}

KV_ROW_BODY void RowSaturation(BYTE* __restrict p, int n, int step, int S, int K) {
  for (int i = 0; i < n; ++i) {
    BYTE* q = p + i * step;
    const int L = (399 * q[0] + 2057 * q[1] + 1048 * q[2]) >> 12;
    const int T = L * K;
    const int b = (S * q[0] + T) >> 20, g = (S * q[1] + T) >> 20, r = (S * q[2] + T) >> 20;
    q[0] = static_cast<BYTE>(ClampInt(b));
    q[1] = static_cast<BYTE>(ClampInt(g));
    q[2] = static_cast<BYTE>(ClampInt(r));
  }
}

KV_ROW_BODY void RowReverse32(uint32_t* __restrict row, int n) {
  for (int i = 0, j = n - 1; i < n / 2; ++i, --j) {
    const uint32_t a = row[i];
    row[i] = row[j];
    row[j] = a;
  }
}

// A YUY2 pair as a 32-bit value (Y0 lowest), mirrored: Y0 and Y1 exchanged.
inline uint32_t SwapLuma(uint32_t p) {
  return (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
}

#if KV_X86
// Eight pairs from each end per step: pairs reversed by a permute, Y0 and Y1 swapped by a shuffle.
__attribute__((target("avx2"))) int MirrorYUY2Avx2(BYTE* row, int n) {
  const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const __m256i luma = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6,
                                        5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  int i = 0;
  while (i + 16 <= n - i) {
    __m256i* l = reinterpret_cast<__m256i*>(row + 4 * static_cast<ptrdiff_t>(i));
    __m256i* r = reinterpret_cast<__m256i*>(row + 4 * static_cast<ptrdiff_t>(n - i - 8));
    const __m256i a = _mm256_loadu_si256(l), b = _mm256_loadu_si256(r);
    _mm256_storeu_si256(l, _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(b, reverse), luma));
    _mm256_storeu_si256(r, _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(a, reverse), luma));
    i += 8;
  }
  return i;
}

// Four pairs from each end per step, from pair i on: one shuffle reverses the pairs and swaps
// Y0 and Y1.
__attribute__((target("ssse3"))) int MirrorYUY2Ssse3(BYTE* row, int n, int i) {
  const __m128i mirror = _mm_setr_epi8(14, 13, 12, 15, 10, 9, 8, 11, 6, 5, 4, 7, 2, 1, 0, 3);
  while (i + 8 <= n - i) {
    __m128i* l = reinterpret_cast<__m128i*>(row + 4 * static_cast<ptrdiff_t>(i));
    __m128i* r = reinterpret_cast<__m128i*>(row + 4 * static_cast<ptrdiff_t>(n - i - 4));
    const __m128i a = _mm_loadu_si128(l), b = _mm_loadu_si128(r);
    _mm_storeu_si128(l, _mm_shuffle_epi8(b, mirror));
    _mm_storeu_si128(r, _mm_shuffle_epi8(a, mirror));
    i += 4;
  }
  return i;
}
#endif

// A row of an odd width's frame starts off four-byte alignment: its pairs are moved as bytes.
uint32_t LoadPair(const BYTE* row, int i) {
  uint32_t p;
  std::memcpy(&p, row + 4 * static_cast<ptrdiff_t>(i), sizeof p);
  return p;
}

void StorePair(BYTE* row, int i, uint32_t p) { std::memcpy(row + 4 * static_cast<ptrdiff_t>(i), &p, sizeof p); }

void RowMirrorYUY2(BYTE* row, int n) {
  int done = 0;
#if KV_X86
  if (HasFullWidthAvx2()) done = MirrorYUY2Avx2(row, n);
  if (HasSsse3()) done = MirrorYUY2Ssse3(row, n, done);
#endif
  for (int i = done, j = n - 1 - done; i < j; ++i, --j) {
    const uint32_t a = LoadPair(row, i);
    StorePair(row, i, SwapLuma(LoadPair(row, j)));
    StorePair(row, j, SwapLuma(a));
  }
  if (n % 2) StorePair(row, n / 2, SwapLuma(LoadPair(row, n / 2)));
}

// Two rows exchanged, each mirrored.
KV_ROW_BODY void RowTurnYUY2(uint32_t* __restrict a, uint32_t* __restrict b, int n) {
  for (int i = 0; i < n; ++i) {
    const uint32_t t = a[i];
    a[i] = SwapLuma(b[n - 1 - i]);
    b[n - 1 - i] = SwapLuma(t);
  }
}

KV_ROW_BODY void RowSwap(BYTE* __restrict a, BYTE* __restrict b, int n) {
  for (int i = 0; i < n; ++i) {
    const BYTE t = a[i];
    a[i] = b[i];
    b[i] = t;
  }
}

// Byte rows: a row need not be aligned as 32-bit values are.
KV_ROW_BODY void RowFill32(BYTE* __restrict row, int n, uint32_t v) {
  for (int i = 0; i < n; ++i) std::memcpy(row + 4 * i, &v, 4);
}

// The C library's wide fill stores a row with string stores, which write lines without reading
// them in first: a third less time than vector stores. It wants its values aligned as values.
void Fill32(BYTE* row, int n, uint32_t v) {
  if constexpr (sizeof(wchar_t) == sizeof(uint32_t)) {
    if (reinterpret_cast<uintptr_t>(row) % alignof(wchar_t) == 0) {
      if (n > 0)
        std::wmemset(reinterpret_cast<wchar_t*>(row), static_cast<wchar_t>(v), static_cast<size_t>(n));
      return;
    }
  }
  kvcpu::Row<RowFill32>::Run(row, n, v);
}

}  // namespace

void ConvertRGB24ToRGB32(int nWidth, int nRows, int nSrcStride, const BYTE* pSrc, int nDstStride, BYTE* pDst,
                         BYTE alpha) {
  // Rows that follow each other without padding on both sides are converted as one.
  if (nRows > 1 && nSrcStride == 3 * nWidth && nDstStride == 4 * nWidth &&
      static_cast<int64_t>(nWidth) * nRows <= INT32_MAX) {
    nWidth *= nRows;
    nRows = 1;
  }
  for (int y = 0; y < nRows; ++y) {
    const BYTE* s = pSrc + static_cast<ptrdiff_t>(y) * nSrcStride;
    BYTE* d = pDst + static_cast<ptrdiff_t>(y) * nDstStride;
    int done = 0;
#if KV_X86
    if (HasFullWidthAvx2()) done = Row24To32Avx2(s, d, nWidth, alpha);
    if (HasSsse3()) done += Row24To32Ssse3(s + 3 * done, d + 4 * done, nWidth - done, alpha);
#endif
    kvcpu::Row<Row24To32>::Run(s + 3 * done, d + 4 * done, nWidth - done, alpha);
  }
}

void ConvertRGB32ToRGB24(int nWidth, int nRows, int nSrcStride, const BYTE* pSrc, int nDstStride,
                         BYTE* pDst) {
  for (int y = 0; y < nRows; ++y) {
    const BYTE* s = pSrc + static_cast<ptrdiff_t>(y) * nSrcStride;
    BYTE* d = pDst + static_cast<ptrdiff_t>(y) * nDstStride;
    int done = 0;
#if KV_X86
    if (HasSsse3()) done = Row32To24Ssse3(s, d, nWidth);
#endif
    kvcpu::Row<Row32To24>::Run(s + 4 * done, d + 3 * done, nWidth - done);
  }
}

void ConvertYUY2ToRGB32(int nWidth, int nRows, int nSrcStride, const BYTE* pSrc, int nDstStride, BYTE* pDst) {
  const int nPairs = nWidth / 2;
  for (int y = 0; y < nRows; ++y) {
    const BYTE* s = pSrc + static_cast<ptrdiff_t>(y) * nSrcStride;
    BYTE* d = pDst + static_cast<ptrdiff_t>(y) * nDstStride;
    int done = 0;
#if KV_X86
    if (HasAvx2()) done = RowYUY2To32Avx2(s, d, nPairs);
#endif
    kvcpu::Row<RowYUY2To32>::Run(s + 4 * done, d + 8 * done, nPairs - done);
  }
}

void BlendARGBOverRGB32(BYTE* pTarget, const BYTE* pSource, int nWidth, int nRows, int nTargetStride,
                        int nSourceStride) {
  // Alpha 0 keeps the target, 255 takes the source; otherwise floor division by 256 through the
  // arithmetic shift, and the result is opaque.
  for (int y = 0; y < nRows; ++y) {
    BYTE* t = pTarget + static_cast<ptrdiff_t>(y) * nTargetStride;
    const BYTE* s = pSource + static_cast<ptrdiff_t>(y) * nSourceStride;
    int done = 0;
#if KV_X86
    if (HasAvx2()) done = RowBlendAvx2(t, s, nWidth);
#endif
    kvcpu::Row<RowBlend>::Run(t + 4 * done, s + 4 * done, nWidth - done);
  }
}

namespace {

void ApplySaturation(BYTE* pPixels, int nRows, int nBytesPerRow, int nFactor, int nPixelBytes) {
  // Only pixels that lie wholly inside a row are changed, so padding never reaches the next row.
  const int nPixels = nBytesPerRow >= 3 ? (nBytesPerRow - 3) / nPixelBytes + 1 : 0;
  if (nFactor >= 0 && nFactor <= 512) {
    // The sums stay inside 32 bits for these factors.
    const int S = nFactor * 4096, K = (256 - nFactor) * 4768;
    for (int y = 0; y < nRows; ++y) {
      BYTE* row = pPixels + static_cast<ptrdiff_t>(y) * nBytesPerRow;
      int done = 0;
#if KV_X86
      if (nPixelBytes == 4 && HasAvx2()) done = RowSaturation32Avx2(row, nBytesPerRow / 4, S, K);
#endif
      kvcpu::Row<RowSaturation>::Run(row + done * nPixelBytes, nPixels - done, nPixelBytes, S, K);
    }
    return;
  }
  const int64_t S = static_cast<int64_t>(nFactor) * 4096;
  const int64_t K = static_cast<int64_t>(256 - nFactor) * 4768;
  for (int y = 0; y < nRows; ++y) {
    BYTE* row = pPixels + static_cast<ptrdiff_t>(y) * nBytesPerRow;
    for (int i = 0; i < nPixels; ++i) {
      BYTE* p = row + i * nPixelBytes;
      const int64_t L = (399 * p[0] + 2057 * p[1] + 1048 * p[2]) >> 12;
      const int64_t T = L * K;
      for (int c = 0; c < 3; ++c) {
        const int64_t v = (S * p[c] + T) >> 20;
        p[c] = static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
  }
}

}  // namespace

void ApplySaturation24(BYTE* pPixels, int nIgnored, int nRows, int nBytesPerRow, int nFactor) {
  ApplySaturation(pPixels, nRows, nBytesPerRow, nFactor, 3);
}

void ApplySaturation32(BYTE* pPixels, int nIgnored, int nRows, int nBytesPerRow, int nFactor) {
  ApplySaturation(pPixels, nRows, nBytesPerRow, nFactor, 4);
}

void FlipRowsInPlace(int nRows, int nBytesPerRow, BYTE* pPixels) {
  // Swapping through registers gives the same rows as a temporary row would, without one.
  for (int i = 0; i < nRows / 2; ++i)
    kvcpu::Row<RowSwap>::Run(pPixels + static_cast<ptrdiff_t>(i) * nBytesPerRow,
                             pPixels + static_cast<ptrdiff_t>(nRows - 1 - i) * nBytesPerRow, nBytesPerRow);
}

void MirrorRows32(int nWidth, int nRows, BYTE* pPixels) {
  const int rows = nRows < 0 ? -nRows : nRows;
  for (int y = 0; y < rows; ++y)
    kvcpu::Row<RowReverse32>::Run(
        reinterpret_cast<uint32_t*>(pPixels + static_cast<ptrdiff_t>(y) * 4 * nWidth), nWidth);
}

void MirrorRows24(int nWidth, int nRows, BYTE* pPixels) {
  const int rows = nRows < 0 ? -nRows : nRows;
  const int stride = (3 * nWidth + 3) & ~3;
  for (int y = 0; y < rows; ++y) {
    BYTE* row = pPixels + static_cast<ptrdiff_t>(y) * stride;
    int i = 0, j = nWidth;
#if KV_X86
    if (HasSsse3()) std::tie(i, j) = Mirror24Ssse3(row, nWidth);
#endif
    for (--j; i < j; ++i, --j) {
      for (int c = 0; c < 3; ++c) std::swap(row[3 * i + c], row[3 * j + c]);
    }
  }
}

void MirrorRowsYUY2(int nWidth, int nRows, BYTE* pPixels) {
  const int rows = nRows < 0 ? -nRows : nRows;
  const int nPairs = nWidth / 2;
  for (int y = 0; y < rows; ++y)
    RowMirrorYUY2(pPixels + static_cast<ptrdiff_t>(y) * 2 * nWidth, nPairs);
}

void TurnYUY2By180(int nWidth, int nRows, int nStride, BYTE* pPixels) {
  const int nPairs = nWidth / 2;
  if (nRows <= 0 || nPairs <= 0) return;
  for (int r = 0; r < nRows / 2; ++r)
    kvcpu::Row<RowTurnYUY2>::Run(
        reinterpret_cast<uint32_t*>(pPixels + static_cast<ptrdiff_t>(r) * nStride),
        reinterpret_cast<uint32_t*>(pPixels + static_cast<ptrdiff_t>(nRows - 1 - r) * nStride), nPairs);
  if (nRows % 2)
    RowMirrorYUY2(pPixels + static_cast<ptrdiff_t>(nRows / 2) * nStride, nPairs);
}

void FillRGB32(BYTE* pTarget, int nWidth, int nRows, int nStride, DWORD value) {
  // Row by row even without padding: one frame-sized call would take the library's
  // non-temporal stores, which leave the frame out of the cache its next reader looks in.
  for (int y = 0; y < nRows; ++y) Fill32(pTarget + static_cast<ptrdiff_t>(y) * nStride, nWidth, value);
}

SIZE FitAspect(int w, int h, int W, int H) {
  const uint32_t a = static_cast<uint32_t>(w) * static_cast<uint32_t>(H);
  const uint32_t b = static_cast<uint32_t>(h) * static_cast<uint32_t>(W);
  if (a > b) {
    int fitted = static_cast<int>(static_cast<double>(h) * W / w);
    return {W, std::max(1, fitted)};
  }
  if (a < b) {
    int fitted = static_cast<int>(static_cast<double>(w) * H / h);
    return {std::max(1, fitted), H};
  }
  return {W, H};
}
