/*
 * Lists the picture sizes of the current camera and keeps three things in step: that list, the
 * size stored in the settings and the format set in the engine. EnumSizes fills the set through
 * AddSize, and the finders then search it by size, index or text. The methods that apply, select
 * or change a size translate an entry into an engine index and store its text. A stored still size
 * takes precedence over the stored video size.
 */
#include "Program/Setting/Functions/VideoSizeHandler.h"

#include <cstdio>

#include "Interfaces/IKVFxRec.h"
#include "Program/CFxRecWrapper.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Common/RegSetting.h"
#include "Program/Definition/Definition.h"
#include "Program/Setting/Functions/SettingsPolicy.h"
#include "outside/CtrlFactory/CGComboBox.h"
#include "platform/base/wstr.h"

namespace {

constexpr DWORD kRuleSize = 0;
constexpr DWORD kRuleIndex = 1;
constexpr DWORD kNoRule = 2;

// The finders return a reference to this one object when nothing matches, so callers holding a
// reference can compare addresses. A copied entry loses that identity and has to be compared by
// value.
const VideoSize kEmptyEntry = {0, 0, -1, kNoRule, FALSE};
// The size the large stand-alone window raises smaller ones to.
constexpr UINT kRaisedWidth = 640;
constexpr UINT kRaisedHeight = 480;

// "%u x %u"; fields that do not parse stay 0.
void ParseSizeText(const CString& strText, UINT* pnWidth, UINT* pnHeight) {
  *pnWidth = 0;
  *pnHeight = 0;
  const std::string text = tx::ToUtf8(strText.str());
  // "640 x 480" gives 640 and 480, while "640" alone gives 640 and 0.
  std::sscanf(text.c_str(), "%u x %u", pnWidth, pnHeight);
}

BOOL Matches(const VideoSize& entry, const VideoSize& probe) {
  // The size rule ignores the index and the still flag, so a size is found whichever pin offers
  // it.
  if (probe.m_dwColorSpace == kRuleSize) return entry.m_nWidth == probe.m_nWidth && entry.m_nHeight == probe.m_nHeight;
  if (probe.m_dwColorSpace == kRuleIndex) {
    // The still flag is part of the key because the two pins number their formats separately:
    // video format 3 and still format 3 are different entries.
    return entry.m_nFormatIndex == probe.m_nFormatIndex && (entry.m_bStill != FALSE) == (probe.m_bStill != FALSE);
  }
  return FALSE;
}

}  // namespace

CVideoSizeHandler::CVideoSizeHandler(txapp::CFxRecWrapper* pFxRecWrapper) : m_pFxRecWrapper(pFxRecWrapper) {}

const VideoSize& CVideoSizeHandler::GetEmptyEntry() { return kEmptyEntry; }

void CVideoSizeHandler::Clear() {
  m_sizes.clear();
  m_bHasStillSizes = FALSE;
  m_bStillMode = FALSE;
}

// The reference returned for a match points into m_sizes and holds until Clear; later insertions
// into a std::set do not move it.
const VideoSize& CVideoSizeHandler::__Find(const VideoSize& probe) const {
  for (const VideoSize& entry : m_sizes) {
    if (Matches(entry, probe)) return entry;
  }
  return kEmptyEntry;
}

const VideoSize& CVideoSizeHandler::FindByIndex(int nIndex, BOOL bStill) const {
  return __Find({0, 0, nIndex, kRuleIndex, bStill});
}

const VideoSize& CVideoSizeHandler::FindBySize(UINT nWidth, UINT nHeight) const {
  return __Find({nWidth, nHeight, -1, kRuleSize, FALSE});
}

const VideoSize& CVideoSizeHandler::FindByText(const CString& strText) const {
  if (strText.IsEmpty()) return kEmptyEntry;
  UINT nWidth = 0;
  UINT nHeight = 0;
  ParseSizeText(strText, &nWidth, &nHeight);
  return FindBySize(nWidth, nHeight);
}

// Goes through the text form, so only width and height count, not the index or the still flag.
BOOL CVideoSizeHandler::Contains(const VideoSize& entry) const {
  return &FindByText(entry.ToString()) != &kEmptyEntry;
}

const VideoSize& CVideoSizeHandler::FindByDisplayText(const CString& strText) const {
  if (strText.IsEmpty()) return kEmptyEntry;
  for (const VideoSize& entry : m_sizes) {
    if (entry.GetDisplayName().CompareNoCase(strText) == 0) return entry;
  }
  return kEmptyEntry;
}

// Takes the last video entry in the order of the set, so the result depends on how VideoSize
// sorts. With still entries only, the result is the empty entry.
const VideoSize& CVideoSizeHandler::GetLargestVideoEntry() const {
  for (auto it = m_sizes.rbegin(); it != m_sizes.rend(); ++it) {
    if (!it->m_bStill) return *it;
  }
  return kEmptyEntry;
}

const VideoSize& CVideoSizeHandler::Find320x240() const {
  for (auto it = m_sizes.rbegin(); it != m_sizes.rend(); ++it) {
    if (it->GetDisplayName().CompareNoCase(u"320 x 240") == 0) return *it;
  }
  return kEmptyEntry;
}

const VideoSize& CVideoSizeHandler::GetFirstEntry() const { return m_sizes.empty() ? kEmptyEntry : *m_sizes.begin(); }

// Although const, this corrects the settings as it reads: a stored still size that the camera does
// not offer is erased, and the video size is used instead.
const VideoSize& CVideoSizeHandler::GetSavedEntry() const {
  // Leaving before the settings are touched keeps the stored still size while no camera has been
  // listed.
  if (m_sizes.empty()) return kEmptyEntry;
  CString strText;
  if (m_bHasStillSizes) {
    GetDeviceStillResolution(&strText);
    if (&FindByText(strText) == &kEmptyEntry) {
      strText.Empty();
      SetDeviceStillResolution(CString());
    }
  } else {
    SetDeviceStillResolution(CString());
  }
  // The text is still filled here only if a still size matched; in that case the video size is not
  // consulted.
  if (strText.IsEmpty()) GetSettingsPolicy().pfnGetDeviceResolution(&strText);
  return FindByText(strText);
}

int CVideoSizeHandler::__EngineIndex(const VideoSize& entry) {
  return entry.m_nWidth == 0 || entry.m_nHeight == 0 ? -1 : entry.m_nFormatIndex;
}

int CVideoSizeHandler::__GetVideoCapIndex() const {
  int nIndex = -1;
  if (m_pFxRecWrapper && FAILED(m_pFxRecWrapper->GetVideoCapIndex(&nIndex))) nIndex = -1;
  return nIndex;
}

// Recording and preview are both stopped before the format is changed, and neither is restarted
// here.
void CVideoSizeHandler::__SetVideoFormat(const VideoSize& entry) {
  IKVFxRec* pEngine = m_pFxRecWrapper ? m_pFxRecWrapper->GetEngine() : nullptr;
  if (!pEngine) return;
  pEngine->StopSeamlessRecord();
  pEngine->StopSeamlessPreview();
  pEngine->SetVideoCap(__EngineIndex(entry));
}

void CVideoSizeHandler::EnumSizes() {
  IKVFxRec* pEngine = m_pFxRecWrapper ? m_pFxRecWrapper->GetEngine() : nullptr;
  // A filled set is left alone, so Clear has to come first when the camera changes.
  if (!m_sizes.empty() || !pEngine) return;
  int nCount = 0;
  if (FAILED(pEngine->GetVideoCapCount(&nCount))) nCount = 0;
  for (int i = 0; i < nCount; ++i) {
    int size[2] = {};
    int nCompression = 0;
    // Negative sizes are rejected before the cast to unsigned, which would turn them into huge
    // values.
    if (SUCCEEDED(pEngine->GetVideoCapInfo(i, KVFXREC_CAPINFO_SIZE, size)) &&
        SUCCEEDED(pEngine->GetVideoCapInfo(i, KVFXREC_CAPINFO_COMPRESSION, &nCompression)) && size[0] >= 0 &&
        size[1] >= 0 && static_cast<UINT>(size[0]) <= kLargestVideoWidth) {
      AddSize(i, FALSE, static_cast<UINT>(size[0]), static_cast<UINT>(size[1]), static_cast<DWORD>(nCompression));
    }
  }
  // A camera without still support also loses the stored still size, so that GetSavedEntry settles
  // on a video size.
  if (!m_pFxRecWrapper->IsStillSupported()) {
    SetDeviceStillResolution(CString());
    return;
  }
  if (FAILED(pEngine->GetStillCapCount(&nCount))) return;
  for (int i = 0; i < nCount; ++i) {
    int size[2] = {};
    int nCompression = 0;
    // Only widths above 640 are taken from the still pin. A 640 x 480 still format is therefore
    // skipped, and video and still entries never share a size.
    if (SUCCEEDED(pEngine->GetStillCapInfo(i, KVFXREC_CAPINFO_SIZE, size)) &&
        SUCCEEDED(pEngine->GetStillCapInfo(i, KVFXREC_CAPINFO_COMPRESSION, &nCompression)) && size[1] >= 0 &&
        size[0] > static_cast<int>(kLargestVideoWidth)) {
      AddSize(i, TRUE, static_cast<UINT>(size[0]), static_cast<UINT>(size[1]), static_cast<DWORD>(nCompression));
    }
  }
}

void CVideoSizeHandler::AddSize(int nIndex, BOOL bStill, UINT nWidth, UINT nHeight, DWORD dwCompression) {
  const VideoSize& existing = FindBySize(nWidth, nHeight);
  if (&existing != &kEmptyEntry) {
    // The first format of a size wins.
    DumpMsgW(u"%s: <Hardware Index:%d>\n", existing.ToString().GetString(), existing.m_nFormatIndex);
    return;
  }
  // Formats with another compression are dropped. If format 0 is 640 x 480 in such a compression
  // and format 1 is 640 x 480 in kYUY2, the entry gets index 1.
  if (dwCompression != kYUY2 && dwCompression != 0) return;
  // The fourth word is stored as 0 for every entry; the compression only reaches the log.
  const VideoSize entry = {nWidth, nHeight, nIndex, 0, bStill};
  m_sizes.insert(entry);
  DumpMsgW(u"Color space:%d  %s: <Hardware Index:%d>\n", static_cast<int>(dwCompression), entry.ToString().GetString(),
           __EngineIndex(entry));
  if (bStill) m_bHasStillSizes = TRUE;
}

// Brings the engine in line with the saved size, or the saved size in line with the engine when
// nothing usable is stored. With 320 x 240 running and 640 x 480 saved, the engine is given the
// index of 640 x 480 and the changed flag is raised. The flag is only ever raised here, never
// lowered.
void CVideoSizeHandler::ApplySavedSize() {
  if (!m_pFxRecWrapper) return;
  const VideoSize cur = FindByIndex(__GetVideoCapIndex(), FALSE);
  VideoSize saved = GetSavedEntry();
  if (saved.m_bStill) {
    m_bStillMode = TRUE;
    // In still mode a preview already at 640 x 480 is left running; another size is replaced by
    // the largest video size.
    if (cur.m_nWidth != 640 || cur.m_nHeight != 480) {
      const VideoSize largest = GetLargestVideoEntry();
      __SetVideoFormat(largest);
      GetSettingsPolicy().pfnSetDeviceResolution(largest.ToString());
      m_bFormatChanged = TRUE;
    }
    int nStill = -1;
    if (SUCCEEDED(m_pFxRecWrapper->GetStillCapIndex(&nStill))) {
      const VideoSize still = FindByIndex(nStill, TRUE);
      if (saved != still) {
        if (saved != kEmptyEntry && Contains(saved)) {
          m_pFxRecWrapper->SetStillCapIndex(saved.m_nFormatIndex);
          m_bFormatChanged = TRUE;
        } else {
          SetDeviceStillResolution(still.ToString());
        }
      }
      return;
    }
    // Without a still format to compare with, the saved still size goes and the video size rules.
    SetDeviceStillResolution(CString());
    // With the still size erased, this second read can only yield a video size or the empty entry.
    saved = GetSavedEntry();
  }
  m_bStillMode = FALSE;
  if (saved == cur) return;
  if (saved == kEmptyEntry || !Contains(saved)) {
    GetSettingsPolicy().pfnSetDeviceResolution(cur.ToString());
  } else {
    m_pFxRecWrapper->SetVideoFormatIndex(__EngineIndex(saved));
    m_bFormatChanged = TRUE;
  }
}

// The engine may run a format that AddSize left out. If formats 2 and 5 are both 320 x 240, only 2
// is listed; with 5 running, the index search fails and the search by size returns entry 2. After
// that come 320 x 240 and the first entry.
VideoSize CVideoSizeHandler::GetCurrentSize() const {
  const int nIndex = __GetVideoCapIndex();
  const VideoSize& entry = FindByIndex(nIndex, FALSE);
  if (entry != kEmptyEntry) return entry;
  IKVFxRec* pEngine = m_pFxRecWrapper ? m_pFxRecWrapper->GetEngine() : nullptr;
  if (!m_sizes.empty() && nIndex != -1 && pEngine) {
    int size[2] = {};
    const VideoSize* pFound = &kEmptyEntry;
    if (SUCCEEDED(pEngine->GetVideoCapInfo(nIndex, KVFXREC_CAPINFO_SIZE, size)) && size[0] >= 0 && size[1] >= 0 &&
        static_cast<UINT>(size[0]) <= kLargestVideoWidth) {
      pFound = &FindBySize(static_cast<UINT>(size[0]), static_cast<UINT>(size[1]));
    }
    if (pFound == &kEmptyEntry) pFound = &Find320x240();
    if (pFound == &kEmptyEntry) pFound = &GetFirstEntry();
    return *pFound;
  }
  // This entry is a temporary, which is why the method returns by value.
  return {320, 240, nIndex, kNoRule, FALSE};
}

// Call it after EnumSizes: with an empty list no stored size matches, and the stored value is
// replaced. Despite being const, it writes the size it falls back to into the settings.
void CVideoSizeHandler::GetCaptureSize(BOOL bHasDevices, UINT* pnWidth, UINT* pnHeight) const {
  CString strText;
  GetSettingsPolicy().pfnGetDeviceResolution(&strText);
  if (!strText.IsEmpty()) {
    ParseSizeText(strText, pnWidth, pnHeight);
    if (&FindBySize(*pnWidth, *pnHeight) != &kEmptyEntry) return;
  }
  if (bHasDevices) {
    const VideoSize entry = GetCurrentSize();
    GetSettingsPolicy().pfnSetDeviceResolution(entry.ToString());
    *pnWidth = entry.m_nWidth;
    *pnHeight = entry.m_nHeight;
    return;
  }
  *pnWidth = 320;
  *pnHeight = 240;
  GetSettingsPolicy().pfnSetDeviceResolution(u"320 x 240");
}

BOOL CVideoSizeHandler::IsKeptByLayout(const VideoSize& entry) const {
  if (!IsHighResolutionScreen() || entry.m_bStill) return TRUE;
  // One side is enough: 640 x 360 stays because of its width, while 320 x 240 goes if 640 x 480 is
  // offered.
  if (entry.m_nWidth >= kRaisedWidth || entry.m_nHeight >= kRaisedHeight) return TRUE;
  return &FindBySize(kRaisedWidth, kRaisedHeight) == &kEmptyEntry;
}

void CVideoSizeHandler::FillComboBox(CGComboBox* pCombo) const {
  int nPosition = 0;
  for (const VideoSize& entry : m_sizes) {
    // The position advances only for kept entries, so a combo position is no index into the set.
    // ApplyComboSelection therefore looks the choice up by its text.
    if (IsKeptByLayout(entry)) pCombo->InsertString(nPosition++, entry.GetDisplayName());
  }
}

// Selects the saved size, then the current one, then 320 x 240, then the first item, storing the
// size it falls back to. FALSE means that neither the saved nor the current size was in the list,
// or that there was nothing to fill.
BOOL CVideoSizeHandler::InitComboBox(CGComboBox* pCombo) {
  if (m_sizes.empty() || !pCombo) return FALSE;
  FillComboBox(pCombo);
  const VideoSize saved = GetSavedEntry();
  const VideoSize cur = FindByIndex(__GetVideoCapIndex(), FALSE);
  if (!saved.m_bStill) {
    if (saved != cur) GetSettingsPolicy().pfnSetDeviceResolution(cur.ToString());
    DumpMsgW(u"Curent using %s: <Hardware Index:%d>\n", cur.ToString().GetString(), cur.m_nFormatIndex);
  }
  BOOL bFound = TRUE;
  int nItem = pCombo->FindString(-1, saved.ToString());
  if (nItem == CB_ERR) {
    nItem = pCombo->FindString(-1, cur.ToString());
    if (nItem != CB_ERR) {
      GetSettingsPolicy().pfnSetDeviceResolution(cur.ToString());
    } else {
      bFound = FALSE;
      nItem = pCombo->FindString(-1, u"320 x 240");
      if (nItem != CB_ERR) {
        GetSettingsPolicy().pfnSetDeviceResolution(u"320 x 240");
      } else {
        nItem = 0;
        CString strItem;
        // Item 0 exists: the set is not empty, and sizes are left out only when 640 x 480 is
        // offered, which is itself kept.
        pCombo->GetLBText(0, strItem);
        GetSettingsPolicy().pfnSetDeviceResolution(strItem);
      }
    }
  }
  pCombo->SetCurSel(nItem);
  return bFound;
}

void CVideoSizeHandler::ApplyComboSelection(CGComboBox* pCombo) {
  if (!pCombo || !m_pFxRecWrapper) return;
  const int nSel = pCombo->GetCurSel();
  if (nSel == CB_ERR) return;
  CString strItem;
  pCombo->GetLBText(nSel, strItem);
  VideoSize sel = FindByDisplayText(strItem);
  // The comparison has to come before the setters below, which overwrite what GetSavedEntry reads.
  m_bFormatChanged = sel != GetSavedEntry();
  if (sel.m_bStill) {
    m_bStillMode = TRUE;
    int nStill = -1;
    if (FAILED(m_pFxRecWrapper->GetStillCapIndex(&nStill)) || nStill != sel.m_nFormatIndex) {
      m_pFxRecWrapper->SetStillCapIndex(__EngineIndex(sel));
    }
    SetDeviceStillResolution(sel.ToString());
    // The still size is now dealt with; from here on the entry is the preview size. Choosing 1280
    // x 960 stores that as the still size and, for example, 640 x 480 as the video size.
    sel = GetLargestVideoEntry();
  } else {
    m_bStillMode = FALSE;
    // Without this, GetSavedEntry would go on preferring the old still size.
    SetDeviceStillResolution(CString());
  }
  // An unchanged index is not set again, which spares the stop of recording and preview.
  if (__EngineIndex(sel) != __GetVideoCapIndex()) __SetVideoFormat(sel);
  GetSettingsPolicy().pfnSetDeviceResolution(sel.ToString());
}

void CVideoSizeHandler::ChangeSize(UINT nWidth, UINT nHeight) {
  UINT nCurrentWidth = 0;
  UINT nCurrentHeight = 0;
  GetCaptureSize(TRUE, &nCurrentWidth, &nCurrentHeight);
  if (nWidth == nCurrentWidth || nHeight == nCurrentHeight) return;
  const VideoSize& entry = FindBySize(nWidth, nHeight);
  // A size the camera does not offer leaves the engine, the flag and the stored size as they are.
  if (&entry == &kEmptyEntry) return;
  const VideoSize chosen = entry;
  if (m_pFxRecWrapper) m_pFxRecWrapper->SetVideoFormatIndex(__EngineIndex(chosen));
  m_bFormatChanged = TRUE;
  GetSettingsPolicy().pfnSetDeviceResolution(chosen.ToString());
}
