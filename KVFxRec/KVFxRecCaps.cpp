// Capture formats of the camera filter's output pin and still pin: the lists, the entry that
// best matches the pin's current format, and the choice applied before each graph is built.
#include <cstring>

#include "KVFxRec/KVFxRec.h"
#include "platform/dshow/formats.h"

namespace {

// Format blocks compared byte for byte by the score, and how many leading bytes count.
struct KVFormatLength {
  // Format type GUID that selects this row.
  const GUID* pFormatType;
  // Both format blocks must have at least this many bytes before they are compared. Bytes beyond
  // it do not affect the score.
  ULONG cbCompared;
};
const KVFormatLength kComparedFormats[] = {
    {&FORMAT_DvInfo, 32},
    {&FORMAT_MPEGVideo, 104},
    {&FORMAT_VideoInfo, 88},
    {&FORMAT_WaveFormatEx, 18},
};

// Guards VideoInfoOf: the type, the pointer and the length must all fit before the block may be
// read as a VIDEOINFOHEADER.
BOOL IsVideoInfo(const AM_MEDIA_TYPE* pmt) {
  return pmt && pmt->formattype == FORMAT_VideoInfo && pmt->pbFormat &&
         pmt->cbFormat >= sizeof(VIDEOINFOHEADER);
}

// Does no checks of its own, so the caller must know that IsVideoInfo holds. Entries of the two
// format lists qualify, because __EnumCaps stores no others.
VIDEOINFOHEADER* VideoInfoOf(const AM_MEDIA_TYPE* pmt) {
  return reinterpret_cast<VIDEOINFOHEADER*>(pmt->pbFormat);
}

// 100 ns units per frame, truncated; a rate too small for the range gives the longest duration.
REFERENCE_TIME FrameDuration(float fFrameRate) {
  // At 30 frames per second this is 10000000 / 30 = 333333.33, which becomes 333333.
  const double dDuration = 10000000.0 / static_cast<double>(fFrameRate);
  // Converting a double beyond the 64-bit range is undefined, so the value is capped just below
  // that range, before the cast.
  if (dDuration >= 9.0e18) return static_cast<REFERENCE_TIME>(9.0e18);
  return static_cast<REFERENCE_TIME>(dDuration);
}

}  // namespace

// The lists own their media types. DeleteMediaType frees both the format block and the structure,
// so pointers taken from the list are invalid afterwards.
void KVFxRec::__ClearCaps(std::vector<AM_MEDIA_TYPE*>* pCaps) {
  for (AM_MEDIA_TYPE* pmt : *pCaps) DeleteMediaType(pmt);
  pCaps->clear();
}

// Needs the capture interface of the camera filter. Success codes of __EnumCaps are reduced to
// S_OK.
HRESULT KVFxRec::EnumVideoCap() {
  Log(u"EnumVideoCap begin");
  if (!m_pIKVWebCamVCap) return E_FAIL;
  HRESULT hr = __EnumCaps(FALSE);
  Log(u"EnumVideoCap end");
  return FAILED(hr) ? hr : S_OK;
}

HRESULT KVFxRec::EnumStillCap() {
  Log(u"EnumStillCap begin");
  if (!m_pIKVWebCamStillStream) return E_FAIL;
  BYTE bSupported = 0;
  // Having the interface is not enough: the filter must also report that it supports a still
  // stream. On this path the old still list is left as it was.
  if (FAILED(m_pIKVWebCamStillStream->IsStillStreamSupported(&bSupported)) || !bSupported) return E_FAIL;
  HRESULT hr = __EnumCaps(TRUE);
  Log(u"EnumStillCap end");
  return FAILED(hr) ? hr : S_OK;
}

// Fills either the video or the still list, with references picking the list and its index so that
// both share one path. Positions in the list can differ from the filter's capability numbers,
// because failed and foreign entries are left out.
HRESULT KVFxRec::__EnumCaps(BOOL bStill) {
  std::vector<AM_MEDIA_TYPE*>& caps = bStill ? m_StillCaps : m_VideoCaps;
  int& nCurrent = bStill ? m_nCurStillCapIdx : m_nCurVideoCapIdx;
  // Cleared before the first call that can fail, so an error never leaves entries or a selection
  // from an earlier enumeration.
  __ClearCaps(&caps);
  nCurrent = -1;

  int nCount = 0, nSize = 0;
  HRESULT hr = bStill ? m_pIKVWebCamStillStream->GetStillNumberOfCapabilities(&nCount, &nSize)
                      : m_pIKVWebCamVCap->GetNumberOfCapabilities(&nCount, &nSize);
  if (FAILED(hr)) {
    Log(u"%s Failed with code 0x%x", bStill ? u"GetStillNumberOfCapabilities" : u"GetNumberOfCapabilities",
        hr);
    return hr;
  }
  // The filter writes a structure of its reported size into scc below, so a different size could
  // overrun that variable.
  if (nSize != static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS))) {
    Log(u"The result structure size is not equal to the size of VIDEO_STREAM_CONFIG_CAPS");
    return E_UNEXPECTED;
  }
  for (int i = 0; i < nCount; ++i) {
    VIDEO_STREAM_CONFIG_CAPS scc = {};
    AM_MEDIA_TYPE* pmt = nullptr;
    BYTE* pCaps = reinterpret_cast<BYTE*>(&scc);
    hr = bStill ? m_pIKVWebCamStillStream->GetStillStreamCaps(i, &pmt, pCaps)
                : m_pIKVWebCamVCap->GetStreamCaps(i, &pmt, pCaps);
    if (FAILED(hr)) {
      Log(u"%s Failed with code 0x%x",
          bStill ? u"GetStillStreamCaps from IStillStreamConfig interface"
                 : u"GetStreamCaps from IAMStreamConfig interface",
          hr);
      // One unreadable capability is dropped, and the rest are still listed.
      continue;
    }
    if (!pmt) {
      Log(u"%s is NULL, return 0x%x", u"pmt", E_UNEXPECTED);
      // Entries collected so far stay in the list, but the selection remains -1.
      return E_UNEXPECTED;
    }
    // A block too short for its format type counts as foreign.
    if (IsVideoInfo(pmt))
      caps.push_back(pmt);
    else
      DeleteMediaType(pmt);
  }
  int nBest = -1;
  // The entry closest to the pin's present format becomes the selection. If that format cannot be
  // read, the list is still usable, so the enumeration succeeds with no selection.
  nCurrent = SUCCEEDED(__GetBestCap(bStill, &nBest)) ? nBest : -1;
  return S_OK;
}

HRESULT KVFxRec::GetVideoCapCount(int* pnCount) {
  if (!pnCount) return E_POINTER;
  *pnCount = static_cast<int>(m_VideoCaps.size());
  return S_OK;
}

HRESULT KVFxRec::GetStillCapCount(int* pnCount) {
  if (!pnCount) return E_POINTER;
  *pnCount = static_cast<int>(m_StillCaps.size());
  return S_OK;
}

HRESULT KVFxRec::GetVideoCapInfo(int nIndex, int nCapInfoID, int* pnInfo) {
  return __GetCapInfo(m_VideoCaps, nIndex, nCapInfoID, pnInfo);
}

HRESULT KVFxRec::GetStillCapInfo(int nIndex, int nCapInfoID, int* pnInfo) {
  return __GetCapInfo(m_StillCaps, nIndex, nCapInfoID, pnInfo);
}

// Shared by the video and still queries. The index is checked before the pointer, so a bad index
// gives E_INVALIDARG even when pnInfo is null.
HRESULT KVFxRec::__GetCapInfo(const std::vector<AM_MEDIA_TYPE*>& caps, int nIndex, int nCapInfoID,
                              int* pnInfo) {
  if (nIndex < 0 || nIndex >= static_cast<int>(caps.size())) return E_INVALIDARG;
  if (!pnInfo) return E_POINTER;
  const AM_MEDIA_TYPE* pmt = caps[static_cast<size_t>(nIndex)];
  if (!IsVideoInfo(pmt)) {
    Log(u"The formattype of the result mediatype should be FORMAT_VideoInfo");
    return E_UNEXPECTED;
  }
  const BITMAPINFOHEADER& bih = VideoInfoOf(pmt)->bmiHeader;
  switch (nCapInfoID) {
    // This query writes two integers, so the caller's buffer must have room for both. The other
    // one writes a single integer.
    case KVFXREC_CAPINFO_SIZE:
      pnInfo[0] = bih.biWidth;
      pnInfo[1] = bih.biHeight;
      return S_OK;
    case KVFXREC_CAPINFO_COMPRESSION:
      pnInfo[0] = static_cast<int>(bih.biCompression);
      return S_OK;
    default:
      Log(u"The nCapInfoID (0x%08x) has not been implemented", nCapInfoID);
      return E_NOTIMPL;
  }
}

// Compares the list with the pin's current format on each call. The result can therefore differ
// from the index last given to SetVideoCap, which is neither read nor changed here.
HRESULT KVFxRec::GetVideoCap(int* pnIndex) {
  return __GetBestCap(FALSE, pnIndex);
}

HRESULT KVFxRec::GetStillCap(int* pnIndex) {
  return __GetBestCap(TRUE, pnIndex);
}

// Reads the pin's format and scores each list entry against it. The call succeeds with index -1
// when the list is empty or nothing scores above 0, so callers must check the index as well as the
// code.
HRESULT KVFxRec::__GetBestCap(BOOL bStill, int* pnIndex) {
  if (!pnIndex) return E_POINTER;
  if (bStill ? !m_pIKVWebCamStillStream : !m_pIKVWebCamVCap) return E_FAIL;
  AM_MEDIA_TYPE* pmt = nullptr;
  HRESULT hr =
      bStill ? m_pIKVWebCamStillStream->GetStillStreamFormat(&pmt) : m_pIKVWebCamVCap->GetFormat(&pmt);
  if (FAILED(hr)) {
    Log(u"%s Failed with code 0x%x",
        bStill ? u"m_pIKVWebCamStillStream->GetStillStreamFormat" : u"m_pIKVWebCamVCap->GetFormat", hr);
    return hr;
  }
  if (!pmt) {
    Log(u"%s is NULL, return 0x%x", u"AM_MEDIA_TYPE *pmt", E_FAIL);
    return E_FAIL;
  }
  const std::vector<AM_MEDIA_TYPE*>& caps = bStill ? m_StillCaps : m_VideoCaps;
  int nMaxScore = 0;
  int nMaxIndex = -1;
  for (size_t i = 0; i < caps.size(); ++i) {
    const int nScore = ScoreMediaType(caps[i], pmt);
    // The strict comparison keeps the earliest of several equal entries.
    if (nScore > nMaxScore) {
      nMaxScore = nScore;
      nMaxIndex = static_cast<int>(i);
      // 100 is the highest possible score, so no later entry can do better.
      if (nScore == 100) break;
    }
  }
  // The pin's format was allocated for this call and must be freed here, unlike the list entries,
  // which stay owned by the list.
  DeleteMediaType(pmt);
  Log(bStill ? u"[GetStillCap] Max Score is %d, Max Score Index is %d"
             : u"[GetVideoCap] Max Score is %d, Max Score Index is %d",
      nMaxScore, nMaxIndex);
  *pnIndex = nMaxIndex;
  if (nMaxIndex >= 0) TraceMediaType(caps[static_cast<size_t>(nMaxIndex)]);
  return S_OK;
}

// Gives up to 8 points, one for each of six fields and two for the format block, and scales them
// to 0..100. If only the frame duration inside a video block differs, 7 points give 700 / 8 = 87.
int KVFxRec::ScoreMediaType(const AM_MEDIA_TYPE* pmtA, const AM_MEDIA_TYPE* pmtB) {
  if (!pmtA || !pmtB) return 0;
  int nPoints = 0;
  if (pmtA->majortype == pmtB->majortype) ++nPoints;
  if (pmtA->subtype == pmtB->subtype) ++nPoints;
  // Flags are compared as true or false, because two different nonzero values mean the same.
  if ((pmtA->bFixedSizeSamples != 0) == (pmtB->bFixedSizeSamples != 0)) ++nPoints;
  if ((pmtA->bTemporalCompression != 0) == (pmtB->bTemporalCompression != 0)) ++nPoints;
  if (pmtA->lSampleSize == pmtB->lSampleSize) ++nPoints;
  if (pmtA->cbFormat == pmtB->cbFormat) ++nPoints;
  if (pmtA->formattype == pmtB->formattype) {
    // These types carry no block to compare, so equal types earn both format points at once.
    if (pmtA->formattype == FORMAT_None || pmtA->formattype == GUID_NULL) {
      nPoints += 2;
    } else {
      // An equal type alone earns one point, and equal leading bytes earn the second. A type that
      // is not in the table stays at one, so even identical media types of that kind reach only
      // 87.
      int nFormatPoints = 1;
      for (const KVFormatLength& format : kComparedFormats) {
        if (pmtA->formattype != *format.pFormatType) continue;
        const ULONG cb = format.cbCompared;
        if (pmtA->pbFormat && pmtB->pbFormat && pmtA->cbFormat >= cb && pmtB->cbFormat >= cb &&
            std::memcmp(pmtA->pbFormat, pmtB->pbFormat, cb) == 0)
          nFormatPoints = 2;
      }
      nPoints += nFormatPoints;
    }
  }
  return nPoints * 100 / 8;
}

// Only records the choice; ApplyCaptureFormats passes it to the pin later. An index outside the
// list is accepted and means that no entry is selected.
HRESULT KVFxRec::SetVideoCap(int nIndex) {
  if (!m_pIKVWebCamVCap) return E_FAIL;
  m_nCurVideoCapIdx = nIndex;
  Log(u"[SetVideoCap] VideoCap Index set to %d", nIndex);
  if (nIndex >= 0 && nIndex < static_cast<int>(m_VideoCaps.size()))
    TraceMediaType(m_VideoCaps[static_cast<size_t>(nIndex)]);
  return S_OK;
}

// Unlike SetVideoCap, this passes a valid entry to the filter at once and returns the filter's
// code. ApplyCaptureFormats sets it again later.
HRESULT KVFxRec::SetStillCap(int nIndex) {
  if (!m_pIKVWebCamStillStream) return E_FAIL;
  m_nCurStillCapIdx = nIndex;
  Log(u"[SetStillCap] StillCap Index set to %d", nIndex);
  if (nIndex < 0 || nIndex >= static_cast<int>(m_StillCaps.size())) return S_OK;
  AM_MEDIA_TYPE* pmt = m_StillCaps[static_cast<size_t>(nIndex)];
  TraceMediaType(pmt);
  return m_pIKVWebCamStillStream->SetStillStreamFormat(pmt);
}

// Sets the video format first and the still format second. S_FALSE means that nothing was set;
// otherwise the result is the code of the last format call made.
HRESULT KVFxRec::ApplyCaptureFormats() {
  // While the device is kept open, its formats are left as they are.
  if (m_bKeepDeviceOpen) return S_FALSE;
  HRESULT hr = S_FALSE;
  if (m_pIKVWebCamVCap && m_nCurVideoCapIdx >= 0 &&
      m_nCurVideoCapIdx < static_cast<int>(m_VideoCaps.size())) {
    // The list entry keeps the frame rate, so the next build asks for it again.
    AM_MEDIA_TYPE* pmt = m_VideoCaps[static_cast<size_t>(m_nCurVideoCapIdx)];
    // A rate of 25 writes 400000 into the entry. With a rate of 0 or less the entry keeps the
    // duration it already has.
    if (m_fPreferredFrameRate > 0) VideoInfoOf(pmt)->AvgTimePerFrame = FrameDuration(m_fPreferredFrameRate);
    hr = m_pIKVWebCamVCap->SetFormat(pmt);
    Log(u"[StartPreview] Current VideoCap Index is %d", m_nCurVideoCapIdx);
    TraceMediaType(pmt);
    Log(u"m_pIKVWebCamVCap->SetFormat got return code 0x%x", hr);
  } else if (m_pIKVWebCamVCap && m_fPreferredFrameRate > 0) {
    AM_MEDIA_TYPE* pmt = nullptr;
    // With no selected entry, the pin's own format is fetched and only its frame duration changed.
    // A separate result variable keeps a failed fetch from replacing hr.
    HRESULT hrFormat = m_pIKVWebCamVCap->GetFormat(&pmt);
    if (SUCCEEDED(hrFormat) && IsVideoInfo(pmt)) {
      VideoInfoOf(pmt)->AvgTimePerFrame = FrameDuration(m_fPreferredFrameRate);
      hr = m_pIKVWebCamVCap->SetFormat(pmt);
      Log(u"[StartPreview] m_fPreferredFrameRate is %f", static_cast<double>(m_fPreferredFrameRate));
      TraceMediaType(pmt);
      Log(u"m_pIKVWebCamVCap->SetFormat got return code 0x%x", hr);
    }
    // Outside the test above, so that a fetched format that is not video info is freed too.
    if (pmt) DeleteMediaType(pmt);
  }
  if (m_pIKVWebCamStillStream && m_nCurStillCapIdx >= 0 &&
      m_nCurStillCapIdx < static_cast<int>(m_StillCaps.size()))
    hr = m_pIKVWebCamStillStream->SetStillStreamFormat(m_StillCaps[static_cast<size_t>(m_nCurStillCapIdx)]);
  return hr;
}

void KVFxRec::TraceMediaType(const AM_MEDIA_TYPE* pmt) {
  // Formatting is skipped entirely when dumping is off.
  if (!m_bDumpMsg || !pmt) return;
  const WCHAR kGuidFormat[] = u"{%0.8X-%0.4X-%0.4X-%0.2X%0.2X-%0.2X%0.2X%0.2X%0.2X%0.2X%0.2X}";
  auto traceGuid = [this, &kGuidFormat](LPCWSTR szName, const GUID& guid) {
    // The text has 32 digits, 4 hyphens and 2 braces, so 38 characters and the terminator fit into
    // 40.
    WCHAR szGuid[40];
    swprintf_s(szGuid, 40, kGuidFormat, static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3,
               guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
               guid.Data4[6], guid.Data4[7]);
    // The name serves as the format string and must contain exactly one %s.
    Log(szName, szGuid);
  };
  traceGuid(u"majortype = %s", pmt->majortype);
  traceGuid(u"subtype = %s", pmt->subtype);
  traceGuid(u"formattype = %s", pmt->formattype);
  Log(u"bFixedSizeSamples = %d", pmt->bFixedSizeSamples);
  Log(u"bTemporalCompression = %d", pmt->bTemporalCompression);
  Log(u"lSampleSize = %d", static_cast<int>(pmt->lSampleSize));
  Log(u"cbFormat = %d", static_cast<int>(pmt->cbFormat));
  // Prints only the low 32 bits of the pointer in a 64-bit build.
  Log(u"pUnk = %x", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(pmt->pUnk)));
  // The fields below may be read only when the block really is a complete VIDEOINFOHEADER.
  if (!IsVideoInfo(pmt)) {
    Log(u"The formattype is not supported currently");
    return;
  }
  const VIDEOINFOHEADER* pVih = VideoInfoOf(pmt);
  Log(u"pVih->dwBitRate = %d", static_cast<int>(pVih->dwBitRate));
  Log(u"pVih->dwBitErrorRate = %d", static_cast<int>(pVih->dwBitErrorRate));
  Log(u"pVih->AvgTimePerFrame = %I64d", static_cast<long long>(pVih->AvgTimePerFrame));
  Log(u"pVih->bmiHeader.biSize = %d", static_cast<int>(pVih->bmiHeader.biSize));
  Log(u"pVih->bmiHeader.biWidth = %d", static_cast<int>(pVih->bmiHeader.biWidth));
  Log(u"pVih->bmiHeader.biHeight = %d", static_cast<int>(pVih->bmiHeader.biHeight));
  Log(u"pVih->bmiHeader.biPlanes = %d", static_cast<int>(pVih->bmiHeader.biPlanes));
  Log(u"pVih->bmiHeader.biBitCount = %d", static_cast<int>(pVih->bmiHeader.biBitCount));
  // Four-character codes appear here as decimal numbers: MJPG is logged as 1196444237.
  Log(u"pVih->bmiHeader.biCompression = %d", static_cast<int>(pVih->bmiHeader.biCompression));
  Log(u"pVih->bmiHeader.biSizeImage = %d", static_cast<int>(pVih->bmiHeader.biSizeImage));
  Log(u"pVih->bmiHeader.biXPelsPerMeter = %d", static_cast<int>(pVih->bmiHeader.biXPelsPerMeter));
  Log(u"pVih->bmiHeader.biYPelsPerMeter = %d", static_cast<int>(pVih->bmiHeader.biYPelsPerMeter));
}

// Takes effect at the next ApplyCaptureFormats call, not on a running stream. A value of 0 or less
// turns the override off.
HRESULT KVFxRec::SetPreferredFrameRate(float fFrameRate) {
  m_fPreferredFrameRate = fFrameRate;
  return S_OK;
}
