#include "KVWebCameraSource/CKVBilinearScaler.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>

#include "KVWebCameraSource/KVCpuDispatch.h"
#include "KVWebCameraSource/KVPixelKernels.h"
#include "platform/kernel/memory.h"

#if KV_X86
#include <immintrin.h>
#endif

void BuildBilinearTable(uint32_t*& pTable, void*& pBlock, int32_t& nCapacity, int32_t& nBuiltSource,
                        int32_t& nBuiltTarget, int s, int t) {
  if (pTable && nBuiltSource == s && nBuiltTarget == t) return;
  if (nCapacity < t + 1) {
    if (pBlock) VirtualFree(pBlock, 0, MEM_RELEASE);
    pTable = nullptr;
    nCapacity = 0;
    pBlock = VirtualAlloc(nullptr, 4 * static_cast<size_t>(t) + 36, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!pBlock) return;
    pTable = reinterpret_cast<uint32_t*>((reinterpret_cast<uintptr_t>(pBlock) + 31) & ~uintptr_t{31});
    nCapacity = t + 1;
  }
  int nPrevious = 0;
  for (int i = 0; i < t; ++i) {
    const int64_t p = static_cast<int64_t>(i) * 256 * s / t;
    int nBase = 0;
    int nWeight = 0;
    if (s < 2) {
      // One source pixel: nothing to blend with.
    } else if (p / 256 == s - 1) {
      nBase = s - 2;
      nWeight = 127;
    } else {
      nBase = static_cast<int>(p / 256);
      nWeight = static_cast<int>((p / 2) % 128);
    }
    const int nStep = std::min(nBase - nPrevious, 255);
    pTable[i] = CKVBilinearScaler::Entry(nWeight, nStep);
    nPrevious = nBase;
  }
  nBuiltSource = s;
  nBuiltTarget = t;
}

CKVBilinearScaler::CKVBilinearScaler()
    : m_pColumnTable(nullptr),
      m_pRowTable(nullptr),
      m_pColumnBlock(nullptr),
      m_pRowBlock(nullptr),
      m_nColumnCapacity(0),
      m_nRowCapacity(0),
      m_nColumnSource(0),
      m_nColumnTarget(0),
      m_nRowSource(0),
      m_nRowTarget(0) {}

CKVBilinearScaler::~CKVBilinearScaler() {
  Release();
}

void CKVBilinearScaler::Release() {
  if (m_pColumnBlock) VirtualFree(m_pColumnBlock, 0, MEM_RELEASE);
  if (m_pRowBlock) VirtualFree(m_pRowBlock, 0, MEM_RELEASE);
  m_pColumnTable = m_pRowTable = nullptr;
  m_Rows[0] = {};
  m_Rows[1] = {};
  m_Wide = {};
  m_Narrow = {};
  m_nRowOf[0] = m_nRowOf[1] = -1;
  m_pColumnBlock = m_pRowBlock = nullptr;
  m_nColumnCapacity = m_nRowCapacity = 0;
  m_nColumnSource = m_nColumnTarget = m_nRowSource = m_nRowTarget = 0;
}

namespace {

#if KV_X86
using kvcpu::HasAvx2;

// Four target pixels per step: both source pixels of a column come in one 8-byte load, their
// channels are interleaved and madd weighs each pair exactly in 32 bits. The weights come spread
// four times each, in the order the byte unpacks leave the pixels: k, k + 2, k + 1, k + 3. A
// 24-bit source gets alpha 255 here, as widening would give it.
template <int kBytes>
__attribute__((target("avx2"))) int HorizontalRowAvx2(const BYTE* pRow, const int32_t* offsets,
                                                      const int32_t* spread, int nWidth, uint16_t* out) {
  static_assert(kBytes == 3 || kBytes == 4);
  const __m256i interleave = kBytes == 4
                                 ? _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0,
                                                    4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15)
                                 : _mm256_setr_epi8(0, 3, 1, 4, 2, 5, -1, -1, 8, 11, 9, 12, 10, 13, -1, -1, 0,
                                                    3, 1, 4, 2, 5, -1, -1, 8, 11, 9, 12, 10, 13, -1, -1);
  const __m256i alpha = kBytes == 4 ? _mm256_setzero_si256() : _mm256_set1_epi64x(int64_t{0xFFFF} << 48);
  const __m256i zero = _mm256_setzero_si256();
  int k = 0;
  for (; k + 4 <= nWidth; k += 4) {
#define KV_PAIR(i) _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pRow + offsets[k + (i)]))
    const __m128i a = _mm_unpacklo_epi64(KV_PAIR(0), KV_PAIR(1));
    const __m128i b = _mm_unpacklo_epi64(KV_PAIR(2), KV_PAIR(3));
#undef KV_PAIR
    const __m256i x = _mm256_or_si256(
        _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1), interleave), alpha);
    const __m256i* w = reinterpret_cast<const __m256i*>(spread + 4 * k);
    const __m256i lo =
        _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi8(x, zero), _mm256_loadu_si256(w)), 7);
    const __m256i hi =
        _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi8(x, zero), _mm256_loadu_si256(w + 1)), 7);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * k), _mm256_packus_epi32(lo, hi));
  }
  return k;
}

// Four target pixels per step where their source pixels lie close together, as they do when
// scaling up or down to half: one 16-byte window of the row for pixels k and k + 1, one for k + 2
// and k + 3, and two shuffles that spread each pixel's pair out of them as interleaved 16-bit
// channels. Scaling repeats its column pattern, so the shuffles come from a small palette that
// stays in the first-level cache with the weights, which are spread here for the same reason.
template <int kBytes>
__attribute__((target("avx2"))) int HorizontalWindowsAvx2(const BYTE* pRow, const int32_t* groups,
                                                          const BYTE* palette, const int32_t* weights,
                                                          int nWidth, uint16_t* out) {
  const __m256i alpha = kBytes == 4
                            ? _mm256_setzero_si256()
                            : _mm256_setr_epi16(0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 255, 255);
  const __m256i first = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2),
                second = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
  int k = 0;
  for (; k + 4 <= nWidth; k += 4, groups += 3) {
    const __m256i w = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pRow + groups[0]))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(pRow + groups[1])), 1);
    const __m256i* mask = reinterpret_cast<const __m256i*>(palette + groups[2]);
    const __m256i a = _mm256_or_si256(_mm256_shuffle_epi8(w, _mm256_loadu_si256(mask)), alpha);
    const __m256i b = _mm256_or_si256(_mm256_shuffle_epi8(w, _mm256_loadu_si256(mask + 1)), alpha);
    const __m256i w4 = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + k)));
    const __m256i lo = _mm256_srli_epi32(_mm256_madd_epi16(a, _mm256_permutevar8x32_epi32(w4, first)), 7);
    const __m256i hi = _mm256_srli_epi32(_mm256_madd_epi16(b, _mm256_permutevar8x32_epi32(w4, second)), 7);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * k), _mm256_packus_epi32(lo, hi));
  }
  return k;
}

// 32 channel values per step; each weighted sum stays below 2^15.
__attribute__((target("avx2"))) int VerticalRowAvx2(const uint16_t* h0, const uint16_t* h1, int wy, int n,
                                                    BYTE* out) {
  const __m256i w0 = _mm256_set1_epi16(static_cast<int16_t>(128 - wy)),
                w1 = _mm256_set1_epi16(static_cast<int16_t>(wy));
  int i = 0;
  for (; i + 32 <= n; i += 32) {
#define KV_AT(p) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
    const __m256i a = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(KV_AT(h0 + i), w0), _mm256_mullo_epi16(KV_AT(h1 + i), w1)), 7);
    const __m256i b = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(KV_AT(h0 + i + 16), w0),
                                                         _mm256_mullo_epi16(KV_AT(h1 + i + 16), w1)),
                                        7);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
  }
  return i;
}
#endif

#if KV_X86
// As VerticalRowAvx2 for 24-bit targets, 8 pixels per step: each half packed to 12 bytes and the
// halves joined; of the 32 bytes stored the last 8 are written over by the next step, so the
// loop stops while they still fall inside the row.
__attribute__((target("avx2"))) int VerticalRow24Avx2(const uint16_t* h0, const uint16_t* h1, int wy,
                                                      int nPixels, BYTE* out) {
  const __m256i w0 = _mm256_set1_epi16(static_cast<int16_t>(128 - wy)),
                w1 = _mm256_set1_epi16(static_cast<int16_t>(wy));
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5,
                                        6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  int x = 0;
  for (; 3 * x + 32 <= 3 * nPixels; x += 8) {
    const uint16_t* a0 = h0 + 4 * x;
    const uint16_t* a1 = h1 + 4 * x;
    const __m256i a = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(KV_AT(a0), w0), _mm256_mullo_epi16(KV_AT(a1), w1)), 7);
    const __m256i b = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(KV_AT(a0 + 16), w0), _mm256_mullo_epi16(KV_AT(a1 + 16), w1)), 7);
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 3 * x),
                        _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(bytes, pack), join));
  }
  return x;
}
#endif

#if KV_X86
// Columns without weights take their pixel as it is: eight gathered per step.
__attribute__((target("avx2"))) int GatherRowAvx2(const BYTE* pRow, const int32_t* cols, int nWidth,
                                                  BYTE* out, bool bEveryOther) {
  int k = 0;
  if (bEveryOther) {
    // Columns 0, 2, 4, ...: the even pixels of two registers, no gather needed.
    const __m256i even = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    for (; k + 8 <= nWidth; k += 8) {
      const __m256i a = _mm256_permutevar8x32_epi32(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pRow + 8 * k)), even);
      const __m256i b = _mm256_permutevar8x32_epi32(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pRow + 8 * k + 32)), even);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * k), _mm256_permute2x128_si256(a, b, 0x20));
    }
    return k;
  }
  for (; k + 8 <= nWidth; k += 8) {
    const __m256i idx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols + k));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * k),
                        _mm256_i32gather_epi32(reinterpret_cast<const int*>(pRow), idx, 4));
  }
  return k;
}

__attribute__((target("avx2"))) int GatherRow16Avx2(const BYTE* pRow, const int32_t* cols, int nWidth,
                                                    uint16_t* out) {
  int k = 0;
  for (; k + 8 <= nWidth; k += 8) {
    const __m256i idx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols + k));
    const __m256i px = _mm256_i32gather_epi32(reinterpret_cast<const int*>(pRow), idx, 4);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * k),
                        _mm256_cvtepu8_epi16(_mm256_castsi256_si128(px)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * k + 16),
                        _mm256_cvtepu8_epi16(_mm256_extracti128_si256(px, 1)));
  }
  return k;
}
#endif

void GatherRow(const BYTE* pRow, const int32_t* cols, int nWidth, BYTE* out, bool bEveryOther) {
  int k = 0;
#if KV_X86
  if (HasAvx2()) k = GatherRowAvx2(pRow, cols, nWidth, out, bEveryOther);
#endif
  for (; k < nWidth; ++k) std::memcpy(out + 4 * k, pRow + 4 * cols[k], 4);
}

void GatherRow16(const BYTE* pRow, const int32_t* cols, int nWidth, uint16_t* out) {
  int k = 0;
#if KV_X86
  if (HasAvx2()) k = GatherRow16Avx2(pRow, cols, nWidth, out);
#endif
  for (; k < nWidth; ++k)
    for (int ch = 0; ch < 4; ++ch) out[4 * k + ch] = pRow[4 * cols[k] + ch];
}

// The four bytes of a pixel in four 16-bit lanes: a weight times a lane stays below 2^16, so
// one 64-bit multiply weighs all channels at once.
inline uint64_t Spread(uint32_t p) {
  uint64_t v = p;
  v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
  return (v | (v << 8)) & 0x00FF00FF00FF00FFull;
}

// A source pixel as B, G, R, A from the lowest byte; a 24-bit one with alpha 255.
inline uint32_t PixelAt(const BYTE* pRow, int c, int nBytes) {
  uint32_t p = 0xFF000000u;
  // Sizes the compiler knows, for plain moves instead of a call.
  if (nBytes == 4)
    std::memcpy(&p, pRow + 4 * c, 4);
  else
    std::memcpy(&p, pRow + 3 * c, 3);
  return p;
}

void HorizontalRow(const BYTE* pRow, const CKVBilinearScaler::ColumnTables& t, int nWidth, bool bNarrow,
                   uint16_t* out) {
  const int nBytes = t.nBytes;
  int k = 0;
#if KV_X86
  if (!bNarrow && HasAvx2()) {
    k = nBytes == 4 ? HorizontalWindowsAvx2<4>(pRow, t.Groups.data(), t.Palette.data(), t.Weights.data(),
                                               t.nWindowed, out)
                    : HorizontalWindowsAvx2<3>(pRow, t.Groups.data(), t.Palette.data(), t.Weights.data(),
                                               t.nWindowed, out);
    k += nBytes == 4 ? HorizontalRowAvx2<4>(pRow, t.Offsets.data() + k, t.Spread.data() + 4 * k,
                                            t.nVector - k, out + 4 * k)
                     : HorizontalRowAvx2<3>(pRow, t.Offsets.data() + k, t.Spread.data() + 4 * k,
                                            t.nVector - k, out + 4 * k);
  }
#endif
  for (; k < nWidth; ++k) {
    const int c = t.Columns[k];
    const uint64_t wx = static_cast<uint64_t>(t.Weights[k] >> 16);
    const uint32_t p0 = PixelAt(pRow, c, nBytes), p1 = PixelAt(pRow, bNarrow ? c : c + 1, nBytes);
    const uint64_t h = ((Spread(p0) * (128 - wx) + Spread(p1) * wx) >> 7) & 0x00FF00FF00FF00FFull;
    std::memcpy(out + 4 * k, &h, 8);
  }
}

void VerticalRow(const uint16_t* h0, const uint16_t* h1, int wy, int n, BYTE* out) {
  int i = 0;
#if KV_X86
  if (HasAvx2()) i = VerticalRowAvx2(h0, h1, wy, n, out);
#endif
  const int w0 = 128 - wy;
  for (; i < n; ++i) out[i] = static_cast<BYTE>((w0 * h0[i] + wy * h1[i]) >> 7);
}

// Into a 24-bit row: the alpha channel is left out.
void VerticalRow24(const uint16_t* h0, const uint16_t* h1, int wy, int nPixels, BYTE* out) {
  int x = 0;
#if KV_X86
  if (HasAvx2()) x = VerticalRow24Avx2(h0, h1, wy, nPixels, out);
#endif
  const int w0 = 128 - wy;
  for (; x < nPixels; ++x)
    for (int c = 0; c < 3; ++c)
      out[3 * x + c] = static_cast<BYTE>((w0 * h0[4 * x + c] + wy * h1[4 * x + c]) >> 7);
}

KV_ROW_BODY void NarrowRow(const uint16_t* __restrict h, int n, BYTE* __restrict out) {
  for (int i = 0; i < n; ++i) out[i] = static_cast<BYTE>(h[i]);
}

}  // namespace

namespace {

void BuildVectorTables(CKVBilinearScaler::ColumnTables& t, int nBytes, int nSourceWidth) {
  const int n = static_cast<int>(t.Columns.size());
  t.Offsets.resize(t.Columns.size());
  for (int k = 0; k < n; ++k) t.Offsets[k] = nBytes * t.Columns[k];
  // A pair's 8-byte load at column c stays inside the row while bytes x c + 8 <= bytes x width.
  t.nVector = 0;
  while (t.nVector < n && nBytes * t.Columns[t.nVector] + 8 <= nBytes * nSourceWidth) ++t.nVector;
  t.Groups.clear();
  t.Palette.clear();
  t.nWindowed = 0;
  std::map<std::array<BYTE, 64>, int32_t> known;
  for (int k = 0; k + 4 <= n; k += 4) {
    const int base[2] = {t.Columns[k], t.Columns[k + 2]};
    bool fits = nBytes * base[1] + 16 <= nBytes * nSourceWidth;
    for (int i = 0; i < 4; ++i) fits = fits && (t.Columns[k + i] + 2 - base[i / 2]) * nBytes <= 16;
    if (!fits) break;
    // Shuffle one takes pixels k and k + 2 into its halves, shuffle two k + 1 and k + 3: the
    // weights' order. Each channel becomes two 16-bit values, of column c and of c + 1.
    std::array<BYTE, 64> shuffles;
    BYTE* to = shuffles.data();
    for (int i : {0, 2, 1, 3}) {
      const int at = nBytes * (t.Columns[k + i] - base[i / 2]);
      for (int ch = 0; ch < 4; ++ch)
        for (int side = 0; side < 2; ++side) {
          *to++ = ch == 3 && nBytes == 3 ? 0x80 : static_cast<BYTE>(at + nBytes * side + ch);
          *to++ = 0x80;
        }
    }
    auto [it, bNew] = known.emplace(shuffles, static_cast<int32_t>(t.Palette.size()));
    if (bNew) t.Palette.insert(t.Palette.end(), shuffles.begin(), shuffles.end());
    t.Groups.insert(t.Groups.end(), {nBytes * base[0], nBytes * base[1], it->second});
    t.nWindowed = k + 4;
  }
  t.nBytes = nBytes;
}

}  // namespace

const BYTE* CKVBilinearScaler::Wide(const BYTE* pRow, int nWidth) {
  if (m_nSourceBytes == 4) return pRow;
  if (m_Wide.size() < 4 * static_cast<size_t>(nWidth)) m_Wide.resize(4 * static_cast<size_t>(nWidth));
  ConvertRGB24ToRGB32(nWidth, 1, 0, pRow, 0, m_Wide.data(), 255);
  return m_Wide.data();
}

const uint16_t* CKVBilinearScaler::Horizontal(const BYTE* pRow, int nRow, int nTargetWidth, bool bNarrow,
                                              int nKeep) {
  for (int b = 0; b < 2; ++b)
    if (m_nRowOf[b] == nRow) return m_Rows[b].data();
  // Fill the buffer that does not hold the row still needed.
  const int b = m_nRowOf[0] == nKeep ? 1 : 0;
  if (m_Rows[b].size() < 4 * static_cast<size_t>(nTargetWidth))
    m_Rows[b].resize(4 * static_cast<size_t>(nTargetWidth));
  if (m_bNoColumnWeights)
    GatherRow16(Wide(pRow, m_nColumnSource), m_Tables.Columns.data(), nTargetWidth, m_Rows[b].data());
  else
    HorizontalRow(pRow, m_Tables, nTargetWidth, bNarrow, m_Rows[b].data());
  m_nRowOf[b] = nRow;
  return m_Rows[b].data();
}

int CKVBilinearScaler::Scale(const BYTE* pSource, int nSourceX, int nSourceY, int nSourceWidth,
                             int nSourceHeight, int nSourceStride, BYTE* pTarget, int nTargetX, int nTargetY,
                             int nTargetWidth, int nTargetHeight, int nTargetStride) {
  if (!pSource || !pTarget) return 0;
  return ScaleDepths(pSource + static_cast<ptrdiff_t>(nSourceY) * nSourceStride + 4 * nSourceX, nSourceWidth,
                     nSourceHeight, 4, nSourceStride,
                     pTarget + static_cast<ptrdiff_t>(nTargetY) * nTargetStride + 4 * nTargetX, nTargetWidth,
                     nTargetHeight, 4, nTargetStride);
}

int CKVBilinearScaler::ScaleDepths(const BYTE* pSource, int nSourceWidth, int nSourceHeight,
                                   int nSourceBytesPerPixel, int nSourceStride, BYTE* pTarget,
                                   int nTargetWidth, int nTargetHeight, int nTargetBytesPerPixel,
                                   int nTargetStride) {
  if (!pSource || !pTarget || nSourceWidth <= 0 || nSourceHeight <= 0 || nTargetWidth <= 0 ||
      nTargetHeight <= 0)
    return 0;
  if ((nSourceBytesPerPixel != 3 && nSourceBytesPerPixel != 4) ||
      (nTargetBytesPerPixel != 3 && nTargetBytesPerPixel != 4))
    return 0;
  BuildBilinearTable(m_pColumnTable, m_pColumnBlock, m_nColumnCapacity, m_nColumnSource, m_nColumnTarget,
                     nSourceWidth, nTargetWidth);
  BuildBilinearTable(m_pRowTable, m_pRowBlock, m_nRowCapacity, m_nRowSource, m_nRowTarget, nSourceHeight,
                     nTargetHeight);
  if (!m_pColumnTable || !m_pRowTable) return 0;
  const BYTE* pSrc = pSource;
  m_nSourceBytes = nSourceBytesPerPixel;
  if (nTargetBytesPerPixel == 3 && m_Narrow.size() < 4 * static_cast<size_t>(nTargetWidth))
    m_Narrow.resize(4 * static_cast<size_t>(nTargetWidth));
  const bool bNarrow = nSourceWidth < 2;
  if (m_nDerivedSource != nSourceWidth || m_nDerivedTarget != nTargetWidth) {
    ColumnTables& t = m_Tables;
    t.Columns.resize(static_cast<size_t>(nTargetWidth));
    t.Weights.resize(static_cast<size_t>(nTargetWidth));
    int c = 0;
    for (int k = 0; k < nTargetWidth; ++k) {
      c += StepOf(m_pColumnTable[k]);
      const int w = WeightOf(m_pColumnTable[k]);
      t.Columns[k] = c;
      t.Weights[k] = (w << 16) | (128 - w);
    }
    m_bEveryOtherColumn = true;
    for (int k = 0; k < nTargetWidth; ++k) m_bEveryOtherColumn = m_bEveryOtherColumn && t.Columns[k] == 2 * k;
    m_bNoColumnWeights = std::all_of(t.Weights.begin(), t.Weights.end(), [](int32_t w) { return w == 128; });
    t.Spread.assign(4 * (static_cast<size_t>(nTargetWidth) + 3), 0);
    for (int k = 0; k < nTargetWidth; ++k) {
      static constexpr int kSlot[4] = {0, 2, 1, 3};
      int32_t* to = &t.Spread[4 * (static_cast<size_t>(k & ~3) + kSlot[k & 3])];
      std::fill(to, to + 4, t.Weights[k]);
    }
    m_nDerivedSource = nSourceWidth;
    m_nDerivedTarget = nTargetWidth;
    t.nBytes = 0;
  }
  if (m_Tables.nBytes != nSourceBytesPerPixel)
    BuildVectorTables(m_Tables, nSourceBytesPerPixel, nSourceWidth);
  // Rows kept from an earlier call may hold other pixels.
  m_nRowOf[0] = m_nRowOf[1] = -1;
  int m = 0;
  for (int j = 0; j < nTargetHeight; ++j) {
    m += StepOf(m_pRowTable[j]);
    const int wy = WeightOf(m_pRowTable[j]);
    const BYTE* r0 = pSrc + static_cast<ptrdiff_t>(m) * nSourceStride;
    BYTE* pRowOut = pTarget + static_cast<ptrdiff_t>(j) * nTargetStride;
    if (wy == 0 && m_bNoColumnWeights) {
      // Weight 0 on both axes: (128 * P) >> 7 is the pixel itself.
      BYTE* out = nTargetBytesPerPixel == 4 ? pRowOut : m_Narrow.data();
      GatherRow(Wide(r0, nSourceWidth), m_Tables.Columns.data(), nTargetWidth, out, m_bEveryOtherColumn);
      if (nTargetBytesPerPixel == 3) ConvertRGB32ToRGB24(nTargetWidth, 1, 0, out, 0, pRowOut);
      continue;
    }
    const uint16_t* h0 = Horizontal(r0, m, nTargetWidth, bNarrow, m + 1);
    // Weight 0 weighs h0 by 128 alone, which gives h0 back.
    const uint16_t* h1 = wy == 0 ? h0 : Horizontal(r0 + nSourceStride, m + 1, nTargetWidth, bNarrow, m);
    if (nTargetBytesPerPixel == 3)
      VerticalRow24(h0, h1, wy, nTargetWidth, pRowOut);
    else if (wy == 0)
      kvcpu::Row<NarrowRow>::Run(h0, 4 * nTargetWidth, pRowOut);
    else
      VerticalRow(h0, h1, wy, 4 * nTargetWidth, pRowOut);
  }
  return 0;
}
