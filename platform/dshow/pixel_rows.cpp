#include "platform/dshow/pixel_rows.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TX_PIXELROWS_X86 1
#endif

namespace tx::dshow {

namespace {

#if TX_PIXELROWS_X86
bool HasSsse3() {
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
  return has;
}

// Sixteen pixels from their 48 bytes, the last four pixels' load taken four bytes early so that
// no load reads past them.
__attribute__((target("ssse3"))) inline void Step24ToBgrxSsse3(const BYTE* s, BYTE* dst) {
  const __m128i shuffle = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i shuffleLast = _mm_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12));
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 24));
  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
  auto* out = reinterpret_cast<__m128i*>(dst);
  _mm_storeu_si128(out, _mm_or_si128(_mm_shuffle_epi8(a, shuffle), opaque));
  _mm_storeu_si128(out + 1, _mm_or_si128(_mm_shuffle_epi8(b, shuffle), opaque));
  _mm_storeu_si128(out + 2, _mm_or_si128(_mm_shuffle_epi8(c, shuffle), opaque));
  _mm_storeu_si128(out + 3, _mm_or_si128(_mm_shuffle_epi8(d, shuffleLast), opaque));
}

// A row that does not end on a step ends with one overlapping the step before. Answers how many
// pixels it did: all, or none of a row under sixteen.
__attribute__((target("ssse3"))) int Row24ToBgrxSsse3(const BYTE* src, BYTE* dst, int width) {
  if (width < 16) return 0;
  int x = 0;
  for (; x + 16 <= width; x += 16) Step24ToBgrxSsse3(src + 3 * x, dst + 4 * x);
  if (x < width) Step24ToBgrxSsse3(src + 3 * (width - 16), dst + 4 * (width - 16));
  return width;
}
#endif

}  // namespace

void Row24To32(const BYTE* src, BYTE* dst, int width) {
  int x = 0;
#if TX_PIXELROWS_X86
  if (HasSsse3()) x = Row24ToBgrxSsse3(src, dst, width);
#endif
  for (src += 3 * x, dst += 4 * x; x < width; ++x, src += 3, dst += 4) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
    dst[3] = 0xFF;
  }
}

}  // namespace tx::dshow
