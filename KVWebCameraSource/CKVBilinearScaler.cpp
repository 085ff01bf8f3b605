#include "KVWebCameraSource/CKVBilinearScaler.h"

#include <algorithm>
#include <cstdint>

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
  m_pColumnBlock = m_pRowBlock = m_pOwnerBlock = nullptr;
  m_cbOwnerBlock = 0;
  m_nColumnCapacity = m_nRowCapacity = 0;
  m_nColumnSource = m_nColumnTarget = m_nRowSource = m_nRowTarget = 0;
}

namespace {

// One target row: columns interpolated from source row r0 and, when wy is not 0, blended with r1.
void ScaleRow(const BYTE* r0, const BYTE* r1, int wy, const uint32_t* columns, int nWidth, bool bNarrow,
              BYTE* out) {
  int c = 0;
  for (int k = 0; k < nWidth; ++k) {
    c += CKVBilinearScaler::StepOf(columns[k]);
    const int wx = CKVBilinearScaler::WeightOf(columns[k]);
    const BYTE* p0 = r0 + 4 * c;
    const BYTE* p1 = bNarrow ? p0 : p0 + 4;
    BYTE* d = out + 4 * k;
    if (wy == 0) {
      for (int ch = 0; ch < 4; ++ch) d[ch] = static_cast<BYTE>(((128 - wx) * p0[ch] + wx * p1[ch]) >> 7);
    } else {
      const BYTE* q0 = r1 + 4 * c;
      const BYTE* q1 = bNarrow ? q0 : q0 + 4;
      for (int ch = 0; ch < 4; ++ch) {
        const int h0 = ((128 - wx) * p0[ch] + wx * p1[ch]) >> 7;
        const int h1 = ((128 - wx) * q0[ch] + wx * q1[ch]) >> 7;
        d[ch] = static_cast<BYTE>(((128 - wy) * h0 + wy * h1) >> 7);
      }
    }
  }
}

}  // namespace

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
  int m = 0;
  for (int j = 0; j < nTargetHeight; ++j) {
    m += StepOf(m_pRowTable[j]);
    const int wy = WeightOf(m_pRowTable[j]);
    const BYTE* r0 = pSrc + static_cast<ptrdiff_t>(m) * nSourceStride;
    ScaleRow(r0, r0 + nSourceStride, wy, m_pColumnTable, nTargetWidth, bNarrow,
             pDst + static_cast<ptrdiff_t>(j) * nTargetStride);
  }
  return 0;
}
