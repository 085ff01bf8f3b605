#include "tools/TXVideoChat/CChatRenderer.h"

#include <algorithm>
#include <cstring>

#include "platform/dshow/formats.h"
#include "platform/kernel/kernel.h"

CChatRenderer::CChatRenderer(HRESULT* phr)
    : CBaseRenderer(CLSID_TXChatRenderer, u"TX chat renderer", nullptr, phr) {}

HRESULT CChatRenderer::CheckMediaType(const CMediaType* pmt) {
  if (*pmt->Type() != MEDIATYPE_Video || *pmt->Subtype() != MEDIASUBTYPE_RGB24) return E_FAIL;
  if (*pmt->FormatType() != FORMAT_VideoInfo || pmt->FormatLength() < sizeof(VIDEOINFOHEADER)) return E_FAIL;
  return S_OK;
}

HRESULT CChatRenderer::SetMediaType(const CMediaType* pmt) {
  const auto* pvih = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->Format());
  std::lock_guard<std::mutex> hold(m_lock);
  m_nWidth = pvih->bmiHeader.biWidth;
  m_nHeight = pvih->bmiHeader.biHeight;
  m_nBitCount = pvih->bmiHeader.biBitCount;
  return S_OK;
}

HRESULT CChatRenderer::DoRenderSample(IMediaSample* pSample) {
  BYTE* pData = nullptr;
  if (FAILED(pSample->GetPointer(&pData))) return S_OK;
  REFERENCE_TIME tStart = 0;
  REFERENCE_TIME tStop = 0;
  bool bTimed = SUCCEEDED(pSample->GetTime(&tStart, &tStop));
  std::lock_guard<std::mutex> hold(m_lock);
  LONGLONG llNow = static_cast<LONGLONG>(GetTickCount64());
  if (m_nFrames == 0) m_llFirstTick = llNow;
  m_llLastTick = llNow;
  if (bTimed && m_tLastStop >= 0 && tStart != m_tLastStop) ++m_nGaps;
  if (bTimed) m_tLastStop = tStop;
  for (LONG nKey : {m_nFrames, kLatest}) {
    if (std::find(m_Wanted.begin(), m_Wanted.end(), nKey) == m_Wanted.end()) continue;
    TXChatFrame& frame = m_Kept[nKey];
    frame.pixels.assign(pData, pData + pSample->GetActualDataLength());
    frame.tStart = tStart;
  }
  ++m_nFrames;
  return S_OK;
}

LONG CChatRenderer::GetFrameCount() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_nFrames;
}

LONG CChatRenderer::WaitForFrames(LONG nFrames, DWORD ms) {
  ULONGLONG ullEnd = GetTickCount64() + ms;
  for (;;) {
    LONG n = GetFrameCount();
    if (n >= nFrames || GetTickCount64() >= ullEnd) return n;
    Sleep(5);
  }
}

bool CChatRenderer::GetKeptFrame(LONG nFrame, TXChatFrame* pFrame) {
  std::lock_guard<std::mutex> hold(m_lock);
  auto it = m_Kept.find(nFrame);
  if (it == m_Kept.end()) return false;
  *pFrame = it->second;
  return true;
}

double CChatRenderer::GetFrameRate() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_nFrames < 2 || m_llLastTick <= m_llFirstTick) return 0;
  return (m_nFrames - 1) * 1000.0 / static_cast<double>(m_llLastTick - m_llFirstTick);
}

void CChatRenderer::GetFormat(LONG* pnWidth, LONG* pnHeight, WORD* pnBitCount) {
  std::lock_guard<std::mutex> hold(m_lock);
  *pnWidth = m_nWidth;
  *pnHeight = m_nHeight;
  *pnBitCount = m_nBitCount;
}
