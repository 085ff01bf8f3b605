// The main window's effect rooms: the effect decoder and the avatar models that fill the lists,
// the tabs and icon sizes, applying and clearing the clicked effect, emotions for their duration,
// the avatar's checks, deleting downloaded effects, and the lists' tips and mouse reports.
#include <algorithm>
#include <memory>

#include "Interfaces/IKVAvatarEffectsEnum.h"
#include "Interfaces/IOmbrelHost.h"
#include "Program/CAvatarWarningDlg.h"
#include "Program/CFileItem.h"
#include "Program/CFxRecWrapper.h"
#include "Program/CIMMode.h"
#include "Program/CMainFrame.h"
#include "Program/CFileBrowser.h"
#include "Program/CSettingSheetDlg.h"
#include "Program/CStandAloneMode.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Common/PathAux.h"
#include "Program/Component/CHyperLinkStatic.h"
#include "Program/Component/CListViewBase.h"
#include "Program/Component/CListViewDecorator.h"
#include "Program/Component/IListView.h"
#include "Program/OnlineEffectsPage.h"
#include "Program/Helper/ImageHelper.h"
#include "Program/Resource.h"
#include "Program/ThumbListResources.h"
#include "Program/UserEffectSet.h"
#include "outside/CtrlFactory/CGButton.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"
#include "platform/kernel/module.h"
#include "platform/shell/path.h"
#include "platform/mfc/menu.h"
#include "platform/user/controls_listview.h"
#include "platform/user/controls_menu.h"

namespace {

// Fills the effect lists, turns clicks on their tiles into applied effects and deletes downloaded
// effects. The decoder and the avatar enumerator both feed one user effect set. The lists hold
// pointers into that set, so they are rebuilt from it, and an item must leave its list before it
// leaves the set. Notifications are mapped from control id to list and end in ApplyEffectItem or
// the emotion path, which drive the IM or the stand-alone mode. The lasting effect is remembered
// as one list and index pair, while an emotion has its own highlight that ends with a timer.
constexpr UINT kLowDiskAvatar = 1264;
constexpr UINT kAvatarNeedsLargerSize = 1019;
constexpr UINT kEffectFileGone = 1421;
constexpr UINT kEffectsPageNotOpened = 1423;
constexpr UINT kMoreEffectsTip = 1424;
constexpr UINT kEmotionMenu = 240;
constexpr UINT kFrameMenu = 1401;
constexpr WCHAR kDecoderFile[] = u"KVFxDec.ax";
constexpr char kDecoderEntry[] = "KVFxDecCreateInstance";

struct ListClass {
  int nList;
  LPCWSTR szClassId;
};
// Only these five lists are filled from the effect set. The file and on-hold lists have no class
// here, so ResetEffectLists leaves them alone.
constexpr ListClass kListClasses[] = {{CMainFrame::kListEmotion, u"CLASSID_EMOTION"},
                                      {CMainFrame::kListAvatar, u"CLASSID_AVATAR"},
                                      {CMainFrame::kListFrame, u"CLASSID_FRAME"},
                                      {CMainFrame::kListEffect, u"CLASSID_GENERAL"},
                                      {CMainFrame::kListDistortion, u"CLASSID_DISTORTION"}};

// The comparison ignores case. An unknown class gives -1, which callers must test before using the
// result as an index into m_lists.
int ListOfClass(const CString& strClassId) {
  for (const ListClass& entry : kListClasses) {
    if (strClassId.CompareNoCase(entry.szClassId) == 0) return entry.nList;
  }
  return -1;
}


// An avatar record as the registration entry the effect set takes.
class CAvatarEntry : public IKVFxEffectEntry {
 public:
  // The record holds three texts at byte offsets 0, 520 and 1040. A 520-byte slot has room for 260
  // UTF-16 units; the last slot takes whatever remains of the record.
  explicit CAvatarEntry(const BYTE* pRecord) {
    // Each text ends within its slot: the record comes from another library.
    auto text = [pRecord](size_t nOffset, size_t nSize) {
      const auto* p = reinterpret_cast<const WCHAR*>(pRecord + nOffset);
      // The scan stops at the terminator or at the slot's end, whichever comes first. A slot
      // filled completely, with no terminator, yields 260 units and does not run on into the next
      // text.
      size_t n = 0;
      while (n < nSize / sizeof(WCHAR) && p[n]) ++n;
      return CString(p, static_cast<int>(n));
    };
    m_strGroup = text(0, 520);
    m_strThumbnail = text(520, 520);
    m_strPath = text(1040, KV_AVATAR_RECORD_SIZE - 1040);
  }
  // The returned pointers belong to this entry's own strings, so they are valid only as long as
  // the entry lives.
  LPCWSTR GetPath() override { return m_strPath; }
  LPCWSTR GetGroup() override { return m_strGroup; }
  LPCWSTR GetThumbnailPath() override { return m_strThumbnail; }
  LPCWSTR GetExtraText() override { return u""; }
  LPCWSTR GetClassId() override { return u"CLASSID_AVATAR"; }
  LONGLONG GetValue() override { return 0; }
  LONGLONG Unused6() override { return 0; }
  LONGLONG Unused7() override { return 0; }
  INT GetState() override { return KVFX_ENTRY_USABLE; }

 private:
  // These are copies because the enumeration loop reuses one record buffer for every model.
  CString m_strPath;
  CString m_strGroup;
  CString m_strThumbnail;
};

// Callback for the decoder's enumeration. The context is the frame that __InitKVFxDec passed, and
// it must be a CMainFrame pointer since the cast is unchecked.
void AddFoundEffect(IKVFxEffectEntry* pEntry, LPVOID pContext) {
  AddUserEffectItem(pEntry, static_cast<CMainFrame*>(pContext)->IsDuringInitialize());
}

// Scrolls back to the start by the negated position: at 150 the list is scrolled by -150 and ends
// at 0. A null list is accepted, so callers may pass an empty m_lists slot.
void RefreshList(IListView* pList) {
  if (!pList) return;
  const SIZE origin = {-pList->GetScrollPos(SB_HORZ), -pList->GetScrollPos(SB_VERT)};
  pList->Scroll(&origin);
  pList->Invalidate(TRUE);
}

}  // namespace

// ---- Decoder and avatar models ----

BOOL CMainFrame::__InitKVFxDec(BOOL bLoad) {
  if (!bLoad) {
    // The order matters: the shared pointer is withdrawn first, then the decoder is released, and
    // only then is its library freed, since the object's code lives in that library.
    GetThumbListResources().pEffectDecoder = nullptr;
    if (m_pEffectDecoder) m_pEffectDecoder->Release();
    m_pEffectDecoder = nullptr;
    if (m_hEffectDecoder) FreeLibrary(m_hEffectDecoder);
    m_hEffectDecoder = nullptr;
    return TRUE;
  }
  // A second load request changes nothing, so the folders are not enumerated twice.
  if (m_pEffectDecoder) return TRUE;
  DumpMsgW(u"__InitKVFxDec\n");
  m_hEffectDecoder = LoadLibraryW(GetProgramFolder() + kDecoderFile);
  if (!m_hEffectDecoder) return FALSE;
  auto pfnCreate = reinterpret_cast<PFN_KVFxDecCreateInstance>(GetProcAddress(m_hEffectDecoder, kDecoderEntry));
  if (!pfnCreate || FAILED(pfnCreate(IID_IKVFxDec, reinterpret_cast<void**>(&m_pEffectDecoder))) ||
      !m_pEffectDecoder) {
    // On failure both members go back to null, so a later call tries again from the beginning.
    m_pEffectDecoder = nullptr;
    FreeLibrary(m_hEffectDecoder);
    m_hEffectDecoder = nullptr;
    return FALSE;
  }
  // The decoder is published and given its icon style before the enumeration, which calls back
  // into AddFoundEffect for the entries found.
  GetThumbListResources().pEffectDecoder = m_pEffectDecoder;
  __SetIconStyle(u"NormalIcon");
  for (const CString& strFolder : {GetProgramFolder(), GetEmotionEffectsFolder(), GetFrameEffectsFolder()}) {
    m_pEffectDecoder->EnumEffects(strFolder, &AddFoundEffect, this, nullptr);
  }
  return TRUE;
}

void CMainFrame::__SetIconStyle(LPCWSTR szStyle) {
  // Does nothing until both the decoder and the Frame list exist.
  if (!m_pEffectDecoder || !m_lists[kListFrame]) return;
  static constexpr KVFxIconStyle kStyles[] = {
      {u"NormalIcon", 80, 60}, {u"SmallIcon", 53, 39}, {u"SmallIM_Icon", 62, 46}, {u"KVIconStyle1", 92, 69}};
  for (const KVFxIconStyle& style : kStyles) {
    // The style is picked by an exact name match; a name not in the table leaves the decoder's
    // style as it was.
    if (CString(style.szName) == szStyle) m_pEffectDecoder->SetIconStyle(&style);
  }
}

BOOL CMainFrame::LoadAvatarModels(BOOL bLoad) {
  if (!bLoad) {
    if (m_pAvatarEnumerator) m_pAvatarEnumerator->Release();
    m_pAvatarEnumerator = nullptr;
    return TRUE;
  }
  if (m_bAvatarModelsLoaded) return TRUE;
  // Set before the attempt, so the enumeration runs at most once even though OnTabButton asks for
  // it on each avatar tab click.
  m_bAvatarModelsLoaded = TRUE;
  ShowWaitCursor();
  // Holds back repainting of the frame while the list is filled. Only one window can be locked at
  // a time, and the call with nullptr below unlocks it on the success and the failure path alike.
  LockWindowUpdate();
  IKVAvatarEffectsEnum* pEnum = nullptr;
  if (FAILED(CoCreateInstance(CLSID_KVAvatarEffectsEnumerator, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IKVAvatarEffectsEnum, reinterpret_cast<void**>(&pEnum))) ||
      !pEnum) {
    DumpMsgW(u"CoCreateInstance : CLSID_KVAvatarEffectsEnumerator ERROR!!!!!\n");
  } else {
    m_pAvatarEnumerator = pEnum;
    if (FAILED(pEnum->SetPath(GetProgramFolder() + u"Avatar_Models/"))) {
      DumpMsgW(u"Failed to set the avatar effects path.\n");
    }
    pEnum->Reset();
    std::unique_ptr<BYTE[]> record(new BYTE[KV_AVATAR_RECORD_SIZE]);
    ULONG nFetched = 0;
    // Fetches one record at a time into the same buffer. The loop ends on any result but S_OK or
    // when no record was delivered.
    while (pEnum->Next(1, record.get(), &nFetched) == S_OK && nFetched == 1) {
      CAvatarEntry entry(record.get());
      AddUserEffectItem(&entry, TRUE);
    }
    // The Avatar list is rebuilt from the whole set, not just from the new records, so avatars
    // already in the set are shown as well. Its tiles point at the set's items, not at the
    // temporary entries above.
    if (IListView* pList = m_lists[kListAvatar]) {
      pList->DeleteAllItems();
      for (const CEffectItem& item : GetUserEffectSet()) {
        if (ListOfClass(item.GetClassId()) == kListAvatar)
          pList->InsertItem(reinterpret_cast<DWORD_PTR>(&item), -1, FALSE);
      }
      RefreshList(pList);
    }
  }
  ::LockWindowUpdate(nullptr);
  ShowArrowCursor();
  return m_pAvatarEnumerator != nullptr;
}

// Empties the five effect lists and fills them again in the order of the set. Callers use it after
// a change of icon style, and the selected effect is marked again at the end because emptying a
// list loses its marks.
void CMainFrame::ResetEffectLists() {
  DumpMsgW(u"__ResetEffectListCtrl with effect size:%u\n", static_cast<unsigned>(GetUserEffectSet().size()));
  // The Emotion and Frame lists begin with the item that leads to the online effects page.
  if (!m_pMoreEmotions) {
    HBITMAP hThumb = nullptr;
    if (m_pUILayoutMgr && m_pUILayoutMgr->LoadImageTag(u"IDP_MORE_EFFECT_THUMB", hThumb) && hThumb)
      m_hMoreEffectsThumb = CopyBitmap(hThumb, FALSE);
    m_pMoreEmotions = std::make_unique<CEffectItem>(m_hMoreEffectsThumb, u"More emotions");
    m_pMoreFrames = std::make_unique<CEffectItem>(m_hMoreEffectsThumb, u"More frames");
  }
  for (const ListClass& entry : kListClasses) {
    IListView* pList = m_lists[entry.nList];
    if (!pList) continue;
    pList->DeleteAllItems();
    // The link tile goes in while the list is still empty, so it has index 0 and the first real
    // emotion or frame has index 1.
    if (entry.nList == kListEmotion) pList->InsertItem(reinterpret_cast<DWORD_PTR>(m_pMoreEmotions.get()), -1, FALSE);
    if (entry.nList == kListFrame) pList->InsertItem(reinterpret_cast<DWORD_PTR>(m_pMoreFrames.get()), -1, FALSE);
  }
  for (const CEffectItem& item : GetUserEffectSet()) {
    const int nList = ListOfClass(item.GetClassId());
    // Items of an unknown class, or of a class whose list does not exist, are skipped.
    if (nList >= 0 && m_lists[nList]) m_lists[nList]->InsertItem(reinterpret_cast<DWORD_PTR>(&item), -1, FALSE);
  }
  for (const ListClass& entry : kListClasses) RefreshList(m_lists[entry.nList]);
  __MarkSelectedEffect();
}

// Returns nullptr for a bad list number, an absent list, a negative index or an index the list
// does not know, so callers can pass on a click's index unchecked. Not for the on-hold list, whose
// tiles are file items.
const CEffectItem* CMainFrame::GetListItem(int nList, int nIndex) const {
  if (nList < 0 || nList >= kListCount || !m_lists[nList] || nIndex < 0) return nullptr;
  DWORD_PTR dwData = 0;
  if (!m_lists[nList]->GetItemData(nIndex, &dwData)) return nullptr;
  return reinterpret_cast<const CEffectItem*>(dwData);
}

const CFileItem* CMainFrame::__GetOnHoldItem(int nIndex) const {
  IListView* pList = m_lists[kListOnHold];
  DWORD_PTR dwData = 0;
  if (!pList || nIndex < 0 || !pList->GetItemData(nIndex, &dwData)) return nullptr;
  // The stored value is read as the common tile base and then checked at run time; a tile that is
  // not a file item gives nullptr.
  return dynamic_cast<const CFileItem*>(reinterpret_cast<const CThumbItem*>(dwData));
}

// Mirrors the on-hold browser's items into the on-hold list, then marks the selection again, since
// refilling removed the mark.
void CMainFrame::__RefillOnHoldList() {
  IListView* pList = m_lists[kListOnHold];
  if (!m_pOnHoldList || !pList) return;
  pList->DeleteAllItems();
  const IFileBrowserView* pView = m_pOnHoldList;
  for (int i = 0, nCount = pView->GetItemCount(); i < nCount; ++i)
    pList->InsertItem(reinterpret_cast<DWORD_PTR>(pView->GetItem(i)), -1, FALSE);
  RefreshList(pList);
  __MarkSelectedEffect();
}

void CMainFrame::OnThumbClickOnHoldPic(int nIndex) {
  // On-hold pictures can be applied in IM modes only. Kind 1 is the picture-sharing kind in
  // ApplyEffectItem.
  if (IsIMMode(m_eCurMode) && nIndex != -1) ApplyEffectItem(nIndex, kListOnHold, 1);
}

// ---- Tabs and icon sizes ----

void CMainFrame::OnAvatarTab() {
  OnTabButton(IDC_BUTTON_TAB_AVATAR);
}
void CMainFrame::OnFrameTab() {
  OnTabButton(IDC_BUTTON_TAB_FRAME);
}
void CMainFrame::OnEffectTab() {
  OnTabButton(IDC_BUTTON_TAB_EFFECT);
}
void CMainFrame::OnDistortionTab() {
  OnTabButton(IDC_BUTTON_TAB_DISTORTION);
}

void CMainFrame::SetEmotionIconsNormal() {
  // The button for the size now in use is hidden and the other one shown, so the visible button
  // always offers the change.
  __ShowControl(IDC_BUTTON_EMOTION_NORMAL_ICON, FALSE);
  __ShowControl(IDC_BUTTON_EMOTION_SMALL_ICON, TRUE);
  if (IsIMMode(m_eCurMode)) {
    // In IM modes the Emotion buttons size every list and change the form with them.
    __SetIMEffectIconStyle(FALSE);
    RelayoutIM(GetIMLayoutAfterCommand(IDC_BUTTON_EMOTION_NORMAL_ICON, m_eCurMode));
  } else if (IListView* pList = m_lists[kListEmotion]) {
    const BOOL bSmall = m_eCurMode == kModeStandAloneSmall;
    pList->SetItemStyle(u"NormalIcon", 3, bSmall ? 7 : 10, 0);
  }
  ResetEffectLists();
}

void CMainFrame::SetEmotionIconsSmall() {
  __ShowControl(IDC_BUTTON_EMOTION_NORMAL_ICON, TRUE);
  __ShowControl(IDC_BUTTON_EMOTION_SMALL_ICON, FALSE);
  if (IsIMMode(m_eCurMode)) {
    __SetIMEffectIconStyle(TRUE);
    RelayoutIM(GetIMLayoutAfterCommand(IDC_BUTTON_EMOTION_SMALL_ICON, m_eCurMode));
  } else if (IListView* pList = m_lists[kListEmotion]) {
    const BOOL bSmall = m_eCurMode == kModeStandAloneSmall;
    pList->SetItemStyle(u"SmallIcon", bSmall ? 1 : 3, bSmall ? 4 : 6, 0);
  }
  ResetEffectLists();
}

// Styles the four lists of lasting effects; the Emotion list is not among them.
void CMainFrame::__SetIMEffectIconStyle(BOOL bSmall) {
  for (int nList : {kListAvatar, kListFrame, kListEffect, kListDistortion}) {
    if (!m_lists[nList]) continue;
    if (bSmall) {
      m_lists[nList]->SetItemStyle(u"SmallIM_Icon", 3, 4, 0);
    } else {
      m_lists[nList]->SetItemStyle(u"NormalIcon", 8, 7, 0);
    }
  }
}

void CMainFrame::SetEffectIconsNormal() {
  // IM modes use their own list styles, and they leave the decoder's style and the two size
  // buttons untouched.
  if (IsIMMode(m_eCurMode)) {
    __SetIMEffectIconStyle(FALSE);
    ResetEffectLists();
    return;
  }
  if (m_pEffectDecoder) m_pEffectDecoder->Reset();
  __SetIconStyle(u"NormalIcon");
  __ShowControl(IDC_BUTTON_LIST_NORMAL_ICON, FALSE);
  __ShowControl(IDC_BUTTON_LIST_SMALL_ICON, TRUE);
  // The same style takes different spacing values by form: 9 in the small stand-alone form and 6
  // in the others.
  const BOOL bSmall = m_eCurMode == kModeStandAloneSmall;
  for (int nList : {kListAvatar, kListFrame, kListEffect, kListDistortion}) {
    if (m_lists[nList]) m_lists[nList]->SetItemStyle(u"NormalIcon", bSmall ? 9 : 6, 4, 0);
  }
  ResetEffectLists();
}

void CMainFrame::SetEffectIconsSmall() {
  if (IsIMMode(m_eCurMode)) {
    __SetIMEffectIconStyle(TRUE);
    ResetEffectLists();
    return;
  }
  if (m_pEffectDecoder) m_pEffectDecoder->Reset();
  __SetIconStyle(u"SmallIcon");
  __ShowControl(IDC_BUTTON_LIST_NORMAL_ICON, TRUE);
  __ShowControl(IDC_BUTTON_LIST_SMALL_ICON, FALSE);
  const BOOL bSmall = m_eCurMode == kModeStandAloneSmall;
  for (int nList : {kListAvatar, kListFrame, kListEffect, kListDistortion}) {
    if (m_lists[nList]) m_lists[nList]->SetItemStyle(u"SmallIcon", bSmall ? 14 : 10, bSmall ? 2 : 4, 0);
  }
  ResetEffectLists();
}

// ---- Applying effects ----

void CMainFrame::__UnmarkItem(int nList, int nIndex) {
  if (nList >= 0 && nList < kListCount && m_lists[nList] && nIndex >= 0)
    m_lists[nList]->SetItemState(nIndex, 0, LVIS_SELECTED);
}

void CMainFrame::__MarkSelectedEffect() {
  if (m_nSelectedList >= 0 && m_lists[m_nSelectedList] && m_nSelectedIndex >= 0)
    m_lists[m_nSelectedList]->SetItemState(m_nSelectedIndex, LVIS_SELECTED, LVIS_SELECTED);
}

// Applies a tile's effect, or switches it off when the tile is the one already selected. nKind is
// 0 for frames, effects and distortions, 1 for an on-hold picture and 2 for an avatar. The
// selection is recorded only at the end, after the effect has been handed to the running mode.
void CMainFrame::ApplyEffectItem(int nIndex, int nList, int nKind) {
  if (m_pSettingSheet->GetStillModeFlag()) {
    MessageBoxId(kStillModeEffect, MB_OK, 0);
    return;
  }
  // The on-hold list holds file items, every other list effect items.
  CString strPath;
  int nFileKind = FILE_KIND_UNKNOWN;
  if (nList == kListOnHold) {
    const CFileItem* pPicture = __GetOnHoldItem(nIndex);
    if (!pPicture) return;
    strPath = pPicture->GetFullPath();
    nFileKind = pPicture->GetKind();
  } else {
    const CEffectItem* pItem = GetListItem(nList, nIndex);
    if (!pItem) return;
    strPath = pItem->GetPath();
  }
  // Taken now because the selection is cleared further down, before the answer is used.
  const BOOL bSelected = nList == m_nSelectedList && nIndex == m_nSelectedIndex;
  DumpMsgW(u"ApplyEffectItem list:%d index:%d kind:%d selected:%d,%d\n", nList, nIndex, nKind, m_nSelectedList,
           m_nSelectedIndex);
  // An effect file that went since the list was filled changes nothing: the effect that is on
  // stays on and marked, so that the lists keep saying what the picture shows.
  if (!bSelected && !__IsEffectFileThere(strPath)) {
    __UnmarkItem(nList, nIndex);
    __MarkSelectedEffect();
    return;
  }
  // Only one lasting effect is on at a time, whichever list it came from, so the old mark goes
  // before a new one is set.
  if (m_nSelectedList >= 0) {
    __UnmarkItem(m_nSelectedList, m_nSelectedIndex);
    m_nSelectedList = -1;
    m_nSelectedIndex = -1;
  }
  const BOOL bIM = IsIMMode(m_eCurMode) && m_pIMModeInstance;
  if (!bIM && (!IsStandAloneMode(m_eCurMode) || !m_pStandAloneModeInstance)) return;
  // Second click on the same tile: sharing is switched off for a picture; for any other kind the
  // effect is cleared and the avatar stopped. The selection stays at -1.
  if (bSelected) {
    if (bIM && nKind == 1) {
      m_pIMModeInstance->SetEffectKind(1);
      m_pIMModeInstance->EnableFileSharing(FALSE);
    } else if (bIM) {
      m_pIMModeInstance->SelectEffectIndex(0);
      m_pIMModeInstance->StopAvatar();
    } else {
      m_pStandAloneModeInstance->ClearEffect(0);
      m_pFxRecWrapper->StopAvatar();
    }
    return;
  }
  if (bIM) {
    m_pIMModeInstance->SetEffectKind(nKind);
    if (nKind == 0) {
      m_pIMModeInstance->ApplyEffect(strPath, 1, 0);
    } else if (nKind == 1 && nFileKind == FILE_KIND_PHOTO) {
      m_pIMModeInstance->SetEffectKind(1);
      m_pIMModeInstance->SendFileSharingPicture(strPath);
      m_pIMModeInstance->EnableFileSharing(TRUE);
    } else if (nKind == 1) {
      // A picture the filter cannot share: only the kind changed, and nothing is chosen.
      __UnmarkItem(nList, nIndex);
      return;
    } else if (nKind == 2) {
      m_pIMModeInstance->StartAvatar(strPath);
    }
  } else {
    m_pFxRecWrapper->SetEffectKind(nKind);
    if (nKind == 0) {
      m_pStandAloneModeInstance->ApplyEffect(strPath, 1, 0);
    } else if (nKind == 2) {
      m_pFxRecWrapper->StartAvatar(strPath);
    }
  }
  m_nSelectedList = nList;
  m_nSelectedIndex = nIndex;
  __MarkSelectedEffect();
}

void CMainFrame::__TellEffectsPageNotOpened() {
  CString strFormat;
  strFormat.LoadString(kEffectsPageNotOpened);
  CString strText;
  strText.Format(strFormat, GetOnlineEffectsLink().GetURL().GetString());
  MessageBoxText(strText, MB_OK, 0);
}

BOOL CMainFrame::__IsEffectFileThere(const CString& strPath) {
  if (PathFileExistsW(strPath)) return TRUE;
  DumpMsgW(u"Effect file gone: %s\n", strPath.GetString());
  MessageBoxId(kEffectFileGone, MB_OK, 0);
  return FALSE;
}

// As the emotion timer's tick does.
void CMainFrame::__EndEmotionHighlight() {
  // The timer may already have ended, in which case its id is 0. Both the id and the index are
  // reset, so a repeated call does nothing.
  if (m_nEmotionTimer) KillTimer(kTimerEmotion);
  m_nEmotionTimer = 0;
  __UnmarkItem(kListEmotion, m_nHighlightedEmotion);
  m_nHighlightedEmotion = -1;
}

// An emotion is applied for a time and leaves m_nSelectedList alone, so a frame or other lasting
// effect stays selected beneath it.
void CMainFrame::__OnEmotionClick(int nIndex) {
  const CEffectItem* pItem = GetListItem(kListEmotion, nIndex);
  if (!pItem) return;
  // The link tile opens a web page and is no effect, so it is handled before the still-mode test
  // and loses its mark at once.
  if (pItem->IsFunctionItem()) {
    if (!OpenEmotionEffectsPage()) __TellEffectsPageNotOpened();
    __UnmarkItem(kListEmotion, nIndex);
    m_nHighlightedEmotion = -1;
    return;
  }
  if (m_pSettingSheet->GetStillModeFlag()) {
    MessageBoxId(kStillModeEffect, MB_OK, 0);
    return;
  }
  CModeBase* pMode = IsIMMode(m_eCurMode) ? static_cast<CModeBase*>(m_pIMModeInstance)
                                            : static_cast<CModeBase*>(m_pStandAloneModeInstance);
  if (!pMode) return;
  if (!__IsEffectFileThere(pItem->GetPath())) {
    __UnmarkItem(kListEmotion, nIndex);
    return;
  }
  pMode->ApplyEffect(pItem->GetPath(), 0, 1);
  m_nHighlightedEmotion = nIndex;
  // The duration passed to the timer is at least 1: a value of 3 stays 3, while 0 or a negative
  // value becomes 1 and is never cast to a huge unsigned number.
  StartEmotionTimer(pItem->GetValue() > 0 ? static_cast<ULONGLONG>(pItem->GetValue()) : 1);
}

// Runs the checks that only avatars need and then hands over to ApplyEffectItem. Each refusal
// after the disk or size check removes the mark the click left on the tile.
void CMainFrame::__OnAvatarClick(int nIndex) {
  if (GetFreeDiskSpace(m_pSettingSheet->GetCaptureFolder(FALSE)) < kMinimumFreeSpace) {
    MessageBoxId(kLowDiskAvatar, MB_OK, 0);
    __UnmarkItem(kListAvatar, nIndex);
    return;
  }
  // IM modes skip the video size checks below; still mode is tested inside ApplyEffectItem.
  if (IsIMMode(m_eCurMode)) {
    ApplyEffectItem(nIndex, kListAvatar, 2);
    return;
  }
  // Tested here as well as in ApplyEffectItem, so that in still mode the user is not first asked
  // about the video size.
  if (m_pSettingSheet->GetStillModeFlag()) {
    MessageBoxId(kStillModeEffect, MB_OK, 0);
    return;
  }
  if (!m_pSettingSheet->IsLargerThanQVGA()) {
    MessageBoxId(kAvatarNeedsLargerSize, MB_OK, 0);
    __UnmarkItem(kListAvatar, nIndex);
    return;
  }
  // On this combination the avatar is not started directly. If the user agrees, the video drops to
  // 320 x 240 and the avatar waits until the preview has been restarted.
  if (m_bAvatarBlackListed && m_eCurMode == kModeStandAloneLarge) {
    BeginModal();
    CAvatarWarningDlg dialog(this);
    const INT_PTR nAnswer = dialog.DoModal();
    EndModal();
    if (nAnswer == IDOK) {
      m_pSettingSheet->ChangeVideoSize(320, 240);
      PostMessage(WM_START_STANDALONE_PREVIEW);
      // Setting the index after posting is in time: the posted message is handled only once
      // control is back in a message loop.
      m_nPendingAvatar = nIndex;
    } else {
      __UnmarkItem(kListAvatar, nIndex);
    }
    return;
  }
  ApplyEffectItem(nIndex, kListAvatar, 2);
}

void CMainFrame::OnListItemClick(int nList, int nIndex) {
  switch (nList) {
    case kListEmotion:
      __OnEmotionClick(nIndex);
      break;
    case kListAvatar:
      __OnAvatarClick(nIndex);
      break;
    case kListFrame:
      // The link tile must not reach ApplyEffectItem, which would take it for an effect file. The
      // click moved the mark to it, so the mark is put back on the effect that is still on.
      if (const CEffectItem* pItem = GetListItem(kListFrame, nIndex); pItem && pItem->IsFunctionItem()) {
        if (!OpenFrameEffectsPage()) __TellEffectsPageNotOpened();
        __UnmarkItem(kListFrame, nIndex);
        __MarkSelectedEffect();
        break;
      }
      ApplyEffectItem(nIndex, kListFrame, 0);
      break;
    case kListEffect:
    case kListDistortion:
      ApplyEffectItem(nIndex, nList, 0);
      break;
    case kListOnHold:
      OnThumbClickOnHoldPic(nIndex);
      break;
    default:
      break;
  }
}

// Switches off everything at once: effect, avatar, shared picture, drawing, emotion highlight and
// selection. It passes -1 where switching off a single tile in ApplyEffectItem passes 0.
void CMainFrame::ResetEffects() {
  if (!m_pSettingSheet || !m_pSettingSheet->HasCaptureDevice()) return;
  DumpMsgW(u"ResetEffects\n");
  if (IsStandAloneMode(m_eCurMode) && m_pStandAloneModeInstance) {
    m_pStandAloneModeInstance->ClearEffect(-1);
    m_pFxRecWrapper->StopAvatar();
    m_pFxRecWrapper->ClearCanvas();
    // The open panel keeps drawing on a clean canvas.
    if (!IsDrawPanelVisible()) m_pFxRecWrapper->ShowFreeHandCanvas(FALSE);
  } else if (IsIMMode(m_eCurMode) && m_pIMModeInstance) {
    m_pIMModeInstance->SelectEffectIndex(-1);
    m_pIMModeInstance->StopAvatar();
    m_pIMModeInstance->EnableFileSharing(FALSE);
    m_pIMModeInstance->ClearCanvas();
    if (!IsDrawDialogVisible()) m_pIMModeInstance->ShowFreeHandCanvas(FALSE);
  }
  __EndEmotionHighlight();
  // The old mark is removed while the list and index are still known; they are reset only
  // afterwards.
  __UnmarkItem(m_nSelectedList, m_nSelectedIndex);
  m_nSelectedList = -1;
  m_nSelectedIndex = -1;
}

// ---- Deleting downloaded effects ----

void CMainFrame::OnListItemRightClick(int nList, int nIndex) {
  if (nList == kListFiles) {
    SetForegroundWindow();
    return;
  }
  if (nList != kListEmotion && nList != kListFrame) return;
  const CEffectItem* pItem = GetListItem(nList, nIndex);
  // Only items from the effect folder can be deleted, so other tiles and the link tile get no
  // menu.
  if (!pItem || pItem->IsFunctionItem() || !pItem->IsInEffectFolder()) return;
  // Windows closes a popup menu on a click elsewhere only if its owner is the foreground window.
  SetForegroundWindow();
  CMenu menu;
  if (!menu.LoadMenu(nList == kListEmotion ? kEmotionMenu : kFrameMenu)) return;
  POINT point = {};
  GetCursorPos(&point);
  ::TrackPopupMenu(::GetSubMenu(menu.GetSafeHmenu(), 0), TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, 0,
                   GetSafeHwnd(), nullptr);
}

void CMainFrame::OnDeleteEffectCommand() {
  // Slot 0 stands for the Emotion list and slot 1 for the Frame list. The flag is set here and
  // cleared by the handler of the posted message, so it covers the whole wait until the deletion
  // is done.
  m_bListBusy[0] = TRUE;
  PostMessage(WM_DELETE_EFFECT_ITEM);
}

void CMainFrame::OnDeleteDragEffectCommand() {
  m_bListBusy[1] = TRUE;
  PostMessage(WM_DELETE_DRAG_EFFECT_ITEM);
}

void CMainFrame::__DeleteEffectItem(int nList) {
  IListView* pList = m_lists[nList];
  // The tile deleted is the first selected one, not one remembered from the right click. With
  // nothing selected the index is -1 and GetListItem returns nullptr.
  const int nIndex = pList ? pList->GetNextSelected(-1, nullptr) : -1;
  const CEffectItem* pItem = GetListItem(nList, nIndex);
  if (!pItem || pItem->IsFunctionItem() || !pItem->IsInEffectFolder()) return;
  // The set owns the item: what is needed of it is copied before it goes.
  const CEffectItem item(*pItem);
  // An effect in use is switched off first, while the index still names this tile and before its
  // files are deleted.
  if (m_nSelectedList == nList && m_nSelectedIndex == nIndex) ResetEffects();
  if (m_nHighlightedEmotion == nIndex && nList == kListEmotion) __EndEmotionHighlight();
  // The tile goes before the item, because the list would otherwise keep a pointer to an item the
  // set has dropped.
  pList->DeleteItem(nIndex);
  RefreshList(pList);
  DeleteUserEffectFiles(item);
  RemoveUserEffectItem(item);
}

LRESULT CMainFrame::OnDeleteEffectItem(WPARAM, LPARAM) {
  __DeleteEffectItem(kListEmotion);
  // Cleared even when nothing was deleted, so the flag cannot stay set after a refused item.
  m_bListBusy[0] = FALSE;
  return 0;
}

LRESULT CMainFrame::OnDeleteDragEffectItem(WPARAM, LPARAM) {
  __DeleteEffectItem(kListFrame);
  m_bListBusy[1] = FALSE;
  return 0;
}

// Finds the list whose window has the given control id, or -1. List slots that are empty are
// passed over.
int CMainFrame::__ListOfControl(UINT nId) const {
  for (int nList = 0; nList < kListCount; ++nList) {
    if (m_lists[nList] && ::GetDlgCtrlID(m_lists[nList]->GetSafeHwnd()) == static_cast<int>(nId)) return nList;
  }
  return -1;
}

void CMainFrame::OnListClick(UINT nId, NMHDR* pNotify, LRESULT* pResult) {
  *pResult = 0;
  const int nList = __ListOfControl(nId);
  if (nList < 0) return;
  // A click beside the tiles arrives with index -1, which the item lookups turn into nullptr.
  const int nIndex = reinterpret_cast<NMITEMACTIVATE*>(pNotify)->iItem;
  // Any code other than NM_CLICK that is routed here counts as a right click, so the message map
  // must send nothing else.
  if (pNotify->code == NM_CLICK) {
    OnListItemClick(nList, nIndex);
  } else {
    OnListItemRightClick(nList, nIndex);
  }
}

// The list's own press, moves and release come back to its scrolling.
void CMainFrame::OnListMouse(UINT nId, NMHDR* pNotify, LRESULT* pResult) {
  *pResult = 0;
  const auto* pMouse = reinterpret_cast<const NMLISTMOUSE*>(pNotify);
  if (pMouse->nMessage != WM_MOUSEMOVE && pMouse->nMessage != WM_LBUTTONDOWN && pMouse->nMessage != WM_LBUTTONUP)
    return;
  const int nList = __ListOfControl(nId);
  // Only decorated lists scroll by dragging; for a plain or absent list the cast gives nullptr and
  // the report is dropped.
  auto* pDecorated = nList < 0 ? nullptr : dynamic_cast<CListViewDecorator*>(m_lists[nList]);
  if (!pDecorated) return;
  const POINT point = {pMouse->x, pMouse->y};
  pDecorated->OnListMouse(pMouse->nFlags, &point, pMouse->nMessage);
}

void CMainFrame::OnListTooltip(UINT nId, NMHDR* pNotify, LRESULT* pResult) {
  *pResult = 0;
  auto* pTip = reinterpret_cast<NMLVGETINFOTIPW*>(pNotify);
  const int nList = __ListOfControl(nId);
  // Without a buffer there is nowhere to write, and a size of 0 would make the length below -1.
  if (nList < 0 || !pTip->pszText || pTip->cchTextMax <= 0) return;
  DWORD_PTR dwData = 0;
  if (!m_lists[nList]->GetItemData(pTip->iItem, &dwData) || !dwData) return;
  const auto* pThumb = reinterpret_cast<const CThumbItem*>(dwData);
  CString strTip;
  if (nList == kListFiles) {
    const auto* pItem = dynamic_cast<const CFileItem*>(pThumb);
    if (!pItem) return;
    strTip = pItem->GetFileName();
  } else if (nList == kListOnHold) {
    return;
  } else {
    // Every effect tile is named; the more-effects tile says where it leads and what it needs.
    const auto* pItem = dynamic_cast<const CEffectItem*>(pThumb);
    if (!pItem) return;
    strTip = pItem->GetName();
    if (pItem->IsFunctionItem()) {
      CString strFormat;
      strFormat.LoadString(kMoreEffectsTip);
      // The item's name fills the placeholder in the text loaded from the resources.
      strTip.Format(strFormat, pItem->GetName());
    }
  }
  // A longer tip is cut to the buffer.
  const int nLength = std::min(strTip.GetLength(), pTip->cchTextMax - 1);
  std::copy_n(strTip.GetString(), nLength, pTip->pszText);
  pTip->pszText[nLength] = 0;
}
