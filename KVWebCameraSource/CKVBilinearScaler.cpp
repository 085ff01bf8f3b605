#include "KVWebCameraSource/CKVBilinearScaler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "platform/gdi/pagememory.h"

namespace {

size_t TableBlockBytes(int32_t nCapacity) {
  return 4 * static_cast<size_t>(nCapacity - 1) + 36;
}

}  // namespace

void BuildBilinearTable(uint32_t*& pTable, void*& pBlock, int32_t& nCapacity, int32_t& nBuiltSource,
                        int32_t& nBuiltTarget, int s, int t) {
  if (pTable && nBuiltSource == s && nBuiltTarget == t) return;
  if (nCapacity < t + 1) {
    if (pBlock) tx::ReleasePages(pBlock, TableBlockBytes(nCapacity));
    pTable = nullptr;
    nCapacity = 0;
    pBlock = tx::ReservePages(4 * static_cast<size_t>(t) + 36);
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
      m_nRowTarget(0),
      m_pOwnerBlock(nullptr),
      m_cbOwnerBlock(0) {}

CKVBilinearScaler::~CKVBilinearScaler() {
  Release();
}

void CKVBilinearScaler::AttachOwnerBlock(void* pBlock, size_t cbBlock) {
  if (m_pOwnerBlock) tx::ReleasePages(m_pOwnerBlock, m_cbOwnerBlock);
  m_pOwnerBlock = pBlock;
  m_cbOwnerBlock = cbBlock;
}

void CKVBilinearScaler::Release() {
  if (m_pColumnBlock) tx::ReleasePages(m_pColumnBlock, TableBlockBytes(m_nColumnCapacity));
  if (m_pRowBlock) tx::ReleasePages(m_pRowBlock, TableBlockBytes(m_nRowCapacity));
  if (m_pOwnerBlock) tx::ReleasePages(m_pOwnerBlock, m_cbOwnerBlock);
  m_pColumnTable = m_pRowTable = nullptr;
  m_Rows[0] = {};
  m_Rows[1] = {};
  m_nRowOf[0] = m_nRowOf[1] = -1;
  m_pColumnBlock = m_pRowBlock = m_pOwnerBlock = nullptr;
  m_cbOwnerBlock = 0;
  m_nColumnCapacity = m_nRowCapacity = 0;
  m_nColumnSource = m_nColumnTarget = m_nRowSource = m_nRowTarget = 0;
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
#define KV_ROW __attribute__((target_clones("avx2", "default"), noinline))
#else
#define KV_ROW
#endif

#if defined(__x86_64__) && defined(__GNUC__)
bool HasAvx2();
int HorizontalRowAvx2(const BYTE* pRow, const uint32_t* columns, int nWidth, uint16_t* out, int& c);
#endif

// The four bytes of a pixel in four 16-bit lanes: a weight times a lane stays below 2^16, so
// one 64-bit multiply weighs all channels at once.
inline uint64_t Spread(uint32_t p) {
  uint64_t v = p;
  v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
  return (v | (v << 8)) & 0x00FF00FF00FF00FFull;
}

void HorizontalRow(const BYTE* pRow, const uint32_t* columns, int nWidth, bool bNarrow, uint16_t* out) {
  const uint32_t* px = reinterpret_cast<const uint32_t*>(pRow);
  int c = 0;
  int k = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (!bNarrow && HasAvx2()) k = HorizontalRowAvx2(pRow, columns, nWidth, out, c);
#endif
  for (; k < nWidth; ++k) {
    c += CKVBilinearScaler::StepOf(columns[k]);
    const uint64_t wx = static_cast<uint64_t>(CKVBilinearScaler::WeightOf(columns[k]));
    uint32_t p0, p1;
    std::memcpy(&p0, px + c, 4);
    std::memcpy(&p1, px + (bNarrow ? c : c + 1), 4);
    const uint64_t h = ((Spread(p0) * (128 - wx) + Spread(p1) * wx) >> 7) & 0x00FF00FF00FF00FFull;
    std::memcpy(out + 4 * k, &h, 8);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// Four target pixels per step: both source pixels of a column come in one 8-byte load, their
// channels are interleaved and madd weighs each pair exactly in 32 bits.
__attribute__((target("avx2"))) int HorizontalRowAvx2(const BYTE* pRow, const uint32_t* columns, int nWidth,
                                                      uint16_t* out, int& c) {
  const __m128i interleave = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  int k = 0;
  for (; k + 4 <= nWidth; k += 4) {
    int col[4];
    int32_t weight[4];
    for (int i = 0; i < 4; ++i) {
      c += CKVBilinearScaler::StepOf(columns[k + i]);
      const int wx = CKVBilinearScaler::WeightOf(columns[k + i]);
      col[i] = c;
      weight[i] = (wx << 16) | (128 - wx);
    }
#define KV_TWO(i)                                                                                           \
  _mm256_srli_epi32(                                                                                        \
      _mm256_madd_epi16(                                                                                    \
          _mm256_cvtepu8_epi16(_mm_shuffle_epi8(                                                            \
              _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pRow + 4 * col[i])),      \
                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pRow + 4 * col[i + 1]))), \
              interleave)),                                                                                 \
          _mm256_set_m128i(_mm_set1_epi32(weight[i + 1]), _mm_set1_epi32(weight[i]))),                      \
      7)
    const __m256i lo = KV_TWO(0), hi = KV_TWO(2);
#undef KV_TWO
    // packus interleaves by 128-bit lane: put the pixels back in order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * k), packed);
  }
  return k;
}
#endif

KV_ROW void VerticalRow(const uint16_t* __restrict h0, const uint16_t* __restrict h1, int wy, int n,
                        BYTE* __restrict out) {
  const int w0 = 128 - wy;
  for (int i = 0; i < n; ++i) out[i] = static_cast<BYTE>((w0 * h0[i] + wy * h1[i]) >> 7);
}

KV_ROW void NarrowRow(const uint16_t* __restrict h, int n, BYTE* __restrict out) {
  for (int i = 0; i < n; ++i) out[i] = static_cast<BYTE>(h[i]);
}

}  // namespace

const uint16_t* CKVBilinearScaler::Horizontal(const BYTE* pRow, int nRow, int nTargetWidth, bool bNarrow,
                                              int nKeep) {
  for (int b = 0; b < 2; ++b)
    if (m_nRowOf[b] == nRow) return m_Rows[b].data();
  // Fill the buffer that does not hold the row still needed.
  const int b = m_nRowOf[0] == nKeep ? 1 : 0;
  if (m_Rows[b].size() < 4 * static_cast<size_t>(nTargetWidth))
    m_Rows[b].resize(4 * static_cast<size_t>(nTargetWidth));
  HorizontalRow(pRow, m_pColumnTable, nTargetWidth, bNarrow, m_Rows[b].data());
  m_nRowOf[b] = nRow;
  return m_Rows[b].data();
}

int CKVBilinearScaler::Scale(const BYTE* pSource, int nSourceX, int nSourceY, int nSourceWidth,
                             int nSourceHeight, int nSourceStride, BYTE* pTarget, int nTargetX, int nTargetY,
                             int nTargetWidth, int nTargetHeight, int nTargetStride) {
  if (!pSource || !pTarget || nSourceWidth <= 0 || nSourceHeight <= 0 || nTargetWidth <= 0 ||
      nTargetHeight <= 0)
    return 0;
  BuildBilinearTable(m_pColumnTable, m_pColumnBlock, m_nColumnCapacity, m_nColumnSource, m_nColumnTarget,
                     nSourceWidth, nTargetWidth);
  BuildBilinearTable(m_pRowTable, m_pRowBlock, m_nRowCapacity, m_nRowSource, m_nRowTarget, nSourceHeight,
                     nTargetHeight);
  if (!m_pColumnTable || !m_pRowTable) return 0;
  const BYTE* pSrc = pSource + static_cast<ptrdiff_t>(nSourceY) * nSourceStride + 4 * nSourceX;
  BYTE* pDst = pTarget + static_cast<ptrdiff_t>(nTargetY) * nTargetStride + 4 * nTargetX;
  const bool bNarrow = nSourceWidth < 2;
  // Rows kept from an earlier call may hold other pixels.
  m_nRowOf[0] = m_nRowOf[1] = -1;
  int m = 0;
  for (int j = 0; j < nTargetHeight; ++j) {
    m += StepOf(m_pRowTable[j]);
    const int wy = WeightOf(m_pRowTable[j]);
    const BYTE* r0 = pSrc + static_cast<ptrdiff_t>(m) * nSourceStride;
    BYTE* out = pDst + static_cast<ptrdiff_t>(j) * nTargetStride;
    const uint16_t* h0 = Horizontal(r0, m, nTargetWidth, bNarrow, m + 1);
    if (wy == 0) {
      NarrowRow(h0, 4 * nTargetWidth, out);
      continue;
    }
    const uint16_t* h1 = Horizontal(r0 + nSourceStride, m + 1, nTargetWidth, bNarrow, m);
    VerticalRow(h0, h1, wy, 4 * nTargetWidth, out);
  }
  return 0;
}
