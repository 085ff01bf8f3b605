// The chat window's renderer: takes RGB24 frames at their presentation times, counts them and
// keeps a copy of the frames it was asked to keep.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "platform/dshow/renderer.h"

// {6B1E4D52-73A0-4C8E-9E51-2A57C3D1F0B4}
TX_GUID(CLSID_TXChatRenderer, 0x6B1E4D52, 0x73A0, 0x4C8E, 0x9E, 0x51, 0x2A, 0x57, 0xC3, 0xD1, 0xF0, 0xB4);

struct TXChatFrame {
  std::vector<BYTE> pixels;  // bottom-up RGB24 rows as delivered
  REFERENCE_TIME tStart;
};

class CChatRenderer : public CBaseRenderer {
 public:
  CChatRenderer(HRESULT* phr);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT DoRenderSample(IMediaSample* pSample) override;

  // Frames by number (from 0) to keep a copy of; kLatest keeps the one that came last.
  static constexpr LONG kLatest = -1;
  void KeepFrame(LONG nFrame) { m_Wanted.push_back(nFrame); }
  LONG GetFrameCount();
  // Waits until nFrames frames arrived or ms passed; the count reached.
  LONG WaitForFrames(LONG nFrames, DWORD ms);
  bool GetKeptFrame(LONG nFrame, TXChatFrame* pFrame);
  // The wall-clock rate between the first and the last frame.
  double GetFrameRate();
  void GetFormat(LONG* pnWidth, LONG* pnHeight, WORD* pnBitCount);
  // Frames whose start time did not follow the one before by the frame duration.
  LONG GetTimeStampGaps() { return m_nGaps; }

 private:
  std::mutex m_lock;
  std::vector<LONG> m_Wanted;
  std::map<LONG, TXChatFrame> m_Kept;
  LONG m_nFrames = 0;
  LONG m_nGaps = 0;
  REFERENCE_TIME m_tLastStop = -1;
  LONGLONG m_llFirstTick = 0;
  LONGLONG m_llLastTick = 0;
  LONG m_nWidth = 0;
  LONG m_nHeight = 0;
  WORD m_nBitCount = 0;
};
