// Seamless, interval and direct recording, and the profile and sizes they write with.
#include <cstring>

#include "KVFxRec/KVFxRec.h"
#include "platform/base/wstr.h"

namespace {

// The smallest split size taken: a smaller one would split before the first megabyte is written.
constexpr LONGLONG kMinSplitSize = 10000000;

}  // namespace

HRESULT KVFxRec::SetProfile(const KVWMVDumpProfile* pProfile) {
  if (!pProfile) return E_POINTER;
  lstrcpynW(m_Profile.wszOutputFileName, pProfile->wszOutputFileName, 260);
  lstrcpynW(m_szCurrentOutputFile, pProfile->wszOutputFileName, 260);
  m_Profile.dwProfileKind = pProfile->dwProfileKind;
  m_Profile.dwProfileFlag = pProfile->dwProfileFlag;
  m_Profile.nOutputWidth = pProfile->nOutputWidth;
  m_Profile.nOutputHeight = pProfile->nOutputHeight;
  if (pProfile->dwProfileKind == 1) {
    m_Profile.dwVBitrate = pProfile->dwVBitrate;
    m_Profile.dwVFrameRate = pProfile->dwVFrameRate;
    m_Profile.dwVQualityLevel = pProfile->dwVQualityLevel;
    m_Profile.dwABitrate = pProfile->dwABitrate;
    m_Profile.dwASampleRate = pProfile->dwASampleRate;
    m_Profile.dwAChannels = pProfile->dwAChannels;
  }
  if (m_pIKVWMVDump) m_pIKVWMVDump->SetProfile(pProfile);
  return S_OK;
}

HRESULT KVFxRec::SetBoundarySize(LONGLONG llBytes) {
  if (llBytes < 0) return E_INVALIDARG;
  m_llBoundarySize = llBytes;
  return S_OK;
}

HRESULT KVFxRec::SetSplitSize(LONGLONG llBytes) {
  if (llBytes < kMinSplitSize) return E_INVALIDARG;
  m_llSplitSize = llBytes;
  return S_OK;
}

HRESULT KVFxRec::StartSeamlessRecord(DWORD dwRecFlags) {
  return __StartWriterRecord(dwRecFlags, FALSE);
}

HRESULT KVFxRec::StartIntervalRecord(DWORD dwRecFlags) {
  return __StartWriterRecord(dwRecFlags, TRUE);
}

HRESULT KVFxRec::__StartWriterRecord(DWORD dwRecFlags, BOOL bInterval) {
  if (m_nStatus == 2) {
    Log(u"Record is already started");
    return S_FALSE;
  }
  if (m_nStatus != 1 || m_nMode != 2) {
    Log(u"Can not start record when KVFxRec is not doing seamless previewing( %d, %d )", m_nStatus, m_nMode);
    return E_UNEXPECTED;
  }
  return E_NOTIMPL;
}

HRESULT KVFxRec::StopSeamlessRecord() {
  if (m_nStatus == 0 || (m_nStatus == 1 && m_nMode == 2)) {
    Log(u"Record is already stopped");
    return S_FALSE;
  }
  if (m_nStatus == 1) {
    Log(u"Can not stop record because record is not started and KVFxRec is doing other task( %d )",
        m_nStatus);
    return E_UNEXPECTED;
  }
  return E_NOTIMPL;
}

HRESULT KVFxRec::StopIntervalRecord() {
  return StopSeamlessRecord();
}

HRESULT KVFxRec::StartRecord(DWORD dwFlags) {
  if (m_nStatus == 2) {
    Log(u"Record is already started");
    return S_FALSE;
  }
  if (m_nStatus == 1) {
    Log(u"Can not start record when KVFxRec is doing other task( %d )", m_nStatus);
    return E_UNEXPECTED;
  }
  if (m_Profile.dwProfileKind != 1) return E_FAIL;
  return E_NOTIMPL;
}

HRESULT KVFxRec::StopRecord() {
  if (m_nStatus == 0) {
    Log(u"Record is already stopped");
    return S_FALSE;
  }
  if (m_nStatus == 1) {
    Log(u"Can not stop record because record is not started and KVFxRec is doing other task( %d )",
        m_nStatus);
    return E_UNEXPECTED;
  }
  return E_NOTIMPL;
}
