// Bilinear scaling of 32-bit pictures through per-axis tables of 7-bit weights and 8-bit steps,
// rebuilt only when the sizes change.
#pragma once

#include <vector>

#include "platform/base/base.h"

class CKVBilinearScaler {
 public:
  CKVBilinearScaler();
  ~CKVBilinearScaler();
  CKVBilinearScaler(const CKVBilinearScaler&) = delete;
  CKVBilinearScaler& operator=(const CKVBilinearScaler&) = delete;

  int Scale(const BYTE* pSource, int nSourceX, int nSourceY, int nSourceWidth, int nSourceHeight,
            int nSourceStride, BYTE* pTarget, int nTargetX, int nTargetY, int nTargetWidth, int nTargetHeight,
            int nTargetStride);
  // Scale from and to rows of 3 or 4 bytes per pixel, origins (0, 0): a 24-bit source row is
  // widened (alpha 255) as it is first read and a 24-bit target row narrowed as it is done, so
  // the bytes are those of the 32-bit scale without a frame-sized copy on either side.
  int ScaleDepths(const BYTE* pSource, int nSourceWidth, int nSourceHeight, int nSourceBytesPerPixel,
                  int nSourceStride, BYTE* pTarget, int nTargetWidth, int nTargetHeight,
                  int nTargetBytesPerPixel, int nTargetStride);
  // Frees the tables and the owner's block.
  void Release();
  // A page block of the owner's, freed by Release.

  // Entry bits 0-6: weight of the next source pixel in 1/128; bits 16-23: step in source pixels.
  static uint32_t Entry(int nWeight, int nStep) {
    return static_cast<uint32_t>(nWeight) | (static_cast<uint32_t>(nStep) << 16);
  }
  static int WeightOf(uint32_t entry) { return entry & 0x7F; }
  static int StepOf(uint32_t entry) { return (entry >> 16) & 0xFF; }

  uint32_t* m_pColumnTable;
  uint32_t* m_pRowTable;
  void* m_pColumnBlock;
  void* m_pRowBlock;
  int32_t m_nColumnCapacity;
  int32_t m_nRowCapacity;
  int32_t m_nColumnSource;
  int32_t m_nColumnTarget;
  int32_t m_nRowSource;
  int32_t m_nRowTarget;

 public:
  // The column table walked once for the sizes it was built for, and what the vector builds of
  // the horizontal pass read for sources of nBytes per pixel.
  struct ColumnTables {
    // Absolute columns and (128 - w, w) weight pairs.
    std::vector<int32_t> Columns;
    std::vector<int32_t> Weights;
    // The weights four times each, in the order the vector builds leave the pixels.
    std::vector<int32_t> Spread;
    int nBytes = 0;
    // The columns in bytes, and how many lead columns a pair's 8-byte load stays inside the row.
    std::vector<int32_t> Offsets;
    int nVector = 0;
    // Per four columns: two 16-byte windows of the row, in bytes, and where in the palette the
    // 64 bytes of shuffles taking the pairs from them start; for the nWindowed lead columns
    // whose pairs the windows hold.
    std::vector<int32_t> Groups;
    std::vector<BYTE> Palette;
    int nWindowed = 0;
  };

 private:
  // A source row interpolated across the target's columns, 16 bits per channel.
  const uint16_t* Horizontal(const BYTE* pRow, int nRow, int nTargetWidth, bool bNarrow, int nKeep);
  // The source row as 32-bit pixels: itself, or widened into m_Wide.
  const BYTE* Wide(const BYTE* pRow, int nWidth);

  // Bytes per pixel of the source being scaled.
  int m_nSourceBytes = 4;

  // Two interpolated rows kept between target rows; they grow with the target width only.
  std::vector<uint16_t> m_Rows[2];
  // One 24-bit source row widened, and one gathered target row before it is narrowed to 24 bits.
  std::vector<BYTE> m_Wide;
  std::vector<BYTE> m_Narrow;
  int m_nRowOf[2] = {-1, -1};
  ColumnTables m_Tables;
  int m_nDerivedSource = -1;
  int m_nDerivedTarget = -1;
  bool m_bNoColumnWeights = false;
  bool m_bEveryOtherColumn = false;
};

// Builds (or keeps) one axis table from s to t source and target pixels.
void BuildBilinearTable(uint32_t*& pTable, void*& pBlock, int32_t& nCapacity, int32_t& nBuiltSource,
                        int32_t& nBuiltTarget, int s, int t);
