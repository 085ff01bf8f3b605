/*
 * Shows the browser's photos and videos one at a time in a dialog with a file list, player
 * controls and a volume slider. A click in the list, previous, next or a deletion sets m_nCurSel
 * and m_pCurItem together, and SelectCurrent then opens that file in the player. m_dwPlayState
 * decides what stopping and closing have to do, and a 100 ms timer moves the time and the seek
 * slider during play. The items belong to the browser view, so pointers to them end with its
 * deletions. Mixer changes arrive as posted messages.
 */
#include "Program/CPlaybackDlg.h"

#include <algorithm>
#include <cmath>

#include "Program/CDragEffectListCtrl.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Component/CListViewAnimDecorator.h"
#include "Program/Component/CListViewDecorator.h"
#include "Program/Component/CSkinRegion.h"
#include "Program/Component/CThumbItem.h"
#include "Program/Component/IListView.h"
#include "Program/Definition/BrandFont.h"
#include "Program/Definition/Definition.h"
#include "Program/Definition/MediaEngine.h"
#include "Program/FileKind.h"
#include "Program/Helper/CAudioMixer.h"
#include "Program/Helper/CVistaAudioMixer.h"
#include "Program/Helper/SystemUtility.h"
#include "Program/IFileBrowserView.h"
#include "Program/Resource.h"
#include "platform/kernel/kernel.h"
#include "platform/shell/path.h"

static const char* const s_szTraceSource = "./CPlaybackDlg";

namespace {

// The player's times count units of 100 ns.
constexpr LONGLONG kTicksPerSecond = 10000000;
// One step of the seek slider is 0.1 s.
constexpr LONGLONG kTicksPerSeekStep = 1000000;
constexpr UINT kPlaybackTimerMs = 100;
constexpr UINT kDeleteQuestion = 261;
constexpr UINT kFileGone = 264;
constexpr UINT kCloseText = 134;
constexpr UINT kDeleteText = 1047;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kScrollBarWidth = 20;

#define PLAYBACK_TRACE(...)    \
  do {                         \
    DUMP_MSG_HEADER(s_szTraceSource); \
    DumpMsgA(__VA_ARGS__);     \
  } while (0)

// The pictures of the two layouts.
struct LayoutTags {
  LPCWSTR szBackground;
  LPCWSTR szPreview;
  LPCWSTR szWindow;
  LPCWSTR szRoom;
  LPCWSTR szRoomBackground;
  LPCWSTR szDeleteIcon;
};
// Indexed by the layout number: 0 is the small layout, 1 the large one.
constexpr LayoutTags kLayouts[2] = {
    {u"IDP_PLAYBACK_BACKGROUND_320x240", u"PLAYBACK_PREVIEW_WINDOW_320x240", u"IDR_WND_POS_320x240",
     u"IDR_PLAYBACK_FILEBROWSER_320x240_ROOM", u"IDP_PLAYBACK_ROOM_FILEBROWSER_320x240_BK",
     u"IDP_DELETE_FILE_ICON_SMALL"},
    {u"IDP_PLAYBACK_BACKGROUND_640x480", u"PLAYBACK_PREVIEW_WINDOW_640x480", u"IDR_WND_POS_640x480",
     u"IDR_PLAYBACK_FILEBROWSER_640x480_ROOM", u"IDP_PLAYBACK_ROOM_FILEBROWSER_640x480_BK",
     u"IDP_DELETE_FILE_ICON"},
};

// Turns a volume of 0 to 1 into the slider's 0 to 100000, so 0.5 gives 50000. OnVolumeScroll goes
// the other way.
int VolumeThumb(float fVolume) {
  return static_cast<int>(std::lround(fVolume * 100.0 * 1000.0));
}

}  // namespace

BEGIN_MESSAGE_MAP(CPlaybackDlg, CGBaseDialog)
ON_BN_CLICKED(IDC_BUTTON_PLAY, OnPlay)
ON_BN_CLICKED(IDC_BUTTON_PAUSE, OnPause)
ON_BN_CLICKED(IDC_BUTTON_STOP, OnStop)
ON_BN_CLICKED(IDC_BUTTON_PREV, OnPrevious)
ON_BN_CLICKED(IDC_BUTTON_NEXT, OnNext)
ON_BN_CLICKED(IDC_BUTTON_DELETE_PLAYBACK, OnDeleteFile)
ON_BN_CLICKED(IDC_CHECKBOX_MUTE, OnMute)
ON_BN_CLICKED(IDC_BUTTON_CLOSE_PLAYBACK, OnCancel)
ON_WM_TIMER()
ON_WM_HSCROLL()
ON_WM_PAINT()
ON_WM_NCHITTEST()
ON_WM_DESTROY()
ON_NOTIFY(NM_CLICK, IDC_LIST_PLAYBACK, OnListClick)
ON_NOTIFY(LVN_GETINFOTIPW, IDC_LIST_PLAYBACK, OnListTooltip)
ON_NOTIFY(NM_LIST_MOUSE, IDC_LIST_PLAYBACK, OnListMouse)
ON_MESSAGE(WM_PLAYER_ENDED, OnPlayerEnded)
ON_MESSAGE(WM_PLAYBACK_MIXER_CHANGED, OnMixerChangedMessage)
END_MESSAGE_MAP()

CPlaybackDlg::CPlaybackDlg(CWnd* pParent, CUILayoutMgr* pLayoutManager, IFileBrowserView* pBrowserView,
                           CThumbItem* pClickedItem, int nKindFilter, BOOL bLarge)
    : CPlaybackDlg(pParent, pLayoutManager, pBrowserView, pClickedItem, nKindFilter, bLarge, nullptr) {
  // The constructor delegated to got no player, so its __PreparePlayer returned at once.
  // __CreatePlayer makes one and prepares it.
  __CreatePlayer();
}

CPlaybackDlg::CPlaybackDlg(CWnd* pParent, CUILayoutMgr* pLayoutManager, IFileBrowserView* pBrowserView,
                           CThumbItem* pClickedItem, int nKindFilter, BOOL bLarge, IKVPlayerEngine* pPlayer)
    : CGBaseDialog(pParent, IDD_PLAYBACK, pLayoutManager, u"skin_Playback.xml", nullptr),
      m_pPlayer(pPlayer),
      m_bLarge(bLarge),
      m_pCurItem(pClickedItem),
      m_pBrowserView(pBrowserView),
      m_nKindFilter(nKindFilter) {
  __PreparePlayer();
}

// The window goes first, because OnDestroy still closes the file through m_pPlayer. A player
// handed to the constructor is released here too, so the dialog takes over the caller's reference.
CPlaybackDlg::~CPlaybackDlg() {
  if (m_hWnd) DestroyWindow();
  if (m_pPlayer) m_pPlayer->Release();
  m_pPlayer = nullptr;
  // Its library waits for a notice under way, which posts to a window that is gone by now.
  delete m_pAudioMixer;
  m_pAudioMixer = nullptr;
}

void CPlaybackDlg::__CreatePlayer() {
  IUnknown* pCreated = CreatePlayerEngine();
  if (!pCreated) {
    PLAYBACK_TRACE("CPlaybackDlg : the player component could not be created\n");
    // The dialog works on without a player. The methods that use m_pPlayer test it for null.
    return;
  }
  m_pPlayer = static_cast<IKVPlayerEngine*>(pCreated);
  __PreparePlayer();
}

void CPlaybackDlg::__PreparePlayer() {
  if (!m_pPlayer) return;
  m_pPlayer->SetMode(2);
  IKVPlayerProperties* pProperties = nullptr;
  if (SUCCEEDED(m_pPlayer->QueryInterface(IID_PlayerEngineProperties, reinterpret_cast<void**>(&pProperties))) &&
      pProperties) {
    INT nZero = 0;
    pProperties->SetProperty(5, &nZero);
    pProperties->Release();
  }
}

// Cuts to whole seconds: 754321234 gives 75 s and "01:15". From 100 minutes on there are three
// digits, so 6000 s gives "100:00". Negative times show as "00:00".
CString CPlaybackDlg::FormatPlayTime(LONGLONG llTime) {
  const ULONGLONG llSeconds = llTime > 0 ? static_cast<ULONGLONG>(llTime / kTicksPerSecond) : 0;
  const auto nMinutes = static_cast<unsigned>(llSeconds / 60 % 1000000);
  const auto nSeconds = static_cast<unsigned>(llSeconds % 60);
  CString strTime;
  if (nMinutes < 100) {
    strTime.Format(u"%02u:%02u", nMinutes, nSeconds);
  } else {
    strTime.Format(u"%03u:%02u", nMinutes % 1000, nSeconds);
  }
  return strTime;
}

// ---- Controls ----

CGButton* CPlaybackDlg::Button(UINT nId) const {
  // Null before the window exists and when the control is of another class, so callers have to
  // test the result.
  return m_hWnd ? dynamic_cast<CGButton*>(GetDlgItem(nId)) : nullptr;
}

CGSelectSlider* CPlaybackDlg::SeekSlider() const {
  // The dialog holds a slider for each layout. The choice by m_bLarge keeps callers from touching
  // the hidden one.
  return m_hWnd ? dynamic_cast<CGSelectSlider*>(GetDlgItem(m_bLarge ? IDC_SLIDER_SEEK_LARGE : IDC_SLIDER_SEEK_SMALL))
                : nullptr;
}

CGSelectSlider* CPlaybackDlg::VolumeSlider() const {
  return m_hWnd ? dynamic_cast<CGSelectSlider*>(
                      GetDlgItem(m_bLarge ? IDC_SLIDER_VOLUME_LARGE : IDC_SLIDER_VOLUME_SMALL))
                : nullptr;
}

CGEdit* CPlaybackDlg::TimeField(UINT nId) const {
  return m_hWnd ? dynamic_cast<CGEdit*>(GetDlgItem(nId)) : nullptr;
}

void CPlaybackDlg::ShowItem(UINT nId, BOOL bShow) {
  if (CWnd* pItem = m_hWnd ? GetDlgItem(nId) : nullptr) pItem->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
}

void CPlaybackDlg::EnableItem(UINT nId, BOOL bEnable) {
  if (CWnd* pItem = m_hWnd ? GetDlgItem(nId) : nullptr) pItem->EnableWindow(bEnable);
}

void CPlaybackDlg::SetText(UINT nId, LPCWSTR szText) {
  if (CGEdit* pField = TimeField(nId)) {
    pField->SetWindowTextW(szText);
  } else if (CWnd* pItem = m_hWnd ? GetDlgItem(nId) : nullptr) {
    pItem->SetWindowText(szText);
  }
}

void CPlaybackDlg::ShowCurrentTime(LONGLONG llTime) {
  SetText(IDC_EDIT_CURRENT_TIME, FormatPlayTime(llTime));
}

// The position counts steps of 0.1 s. The selection is drawn from 0 to the thumb, so both have to
// move together.
void CPlaybackDlg::MoveSeekSlider(int nPosition) {
  CGSelectSlider* pSlider = SeekSlider();
  if (!pSlider) return;
  pSlider->SetIndexThumbPos(nPosition);
  pSlider->SetSelRPos(0, nPosition);
}

void CPlaybackDlg::WriteCounter() {
  if (!m_pListView) return;
  CString strCounter;
  // Rows count from 0 and the text from 1. With no row selected (-1) it reads "0 / n".
  strCounter.Format(u"%d / %d", m_nCurSel + 1, m_pListView->GetItemCount());
  SetText(IDS_PLAYBACK_COUNTER, strCounter);
}

// For a photo the sliders, mute box and times are hidden, while play and pause are only disabled.
void CPlaybackDlg::ShowVideoControls(BOOL bVideo) {
  for (UINT nId : {static_cast<UINT>(m_bLarge ? IDC_SLIDER_SEEK_LARGE : IDC_SLIDER_SEEK_SMALL),
                   static_cast<UINT>(m_bLarge ? IDC_SLIDER_VOLUME_LARGE : IDC_SLIDER_VOLUME_SMALL),
                   static_cast<UINT>(IDC_CHECKBOX_MUTE), static_cast<UINT>(IDC_EDIT_TOTAL_TIME),
                   static_cast<UINT>(IDC_EDIT_CURRENT_TIME)}) {
    ShowItem(nId, bVideo);
  }
  EnableItem(IDC_BUTTON_PLAY, bVideo);
  EnableItem(IDC_BUTTON_PAUSE, bVideo);
}

// ---- Initialisation and layout ----

BOOL CPlaybackDlg::OnInitDialog() {
  CGBaseDialog::OnInitDialog();
  // Set before the mixer is made below, because OnMixerChanged posts to this window.
  m_hNotifyWnd = m_hWnd;
  __CreateFileList();

  CFont* pFont = GetBrandFont1();
  if (CGButton* pClose = Button(IDC_BUTTON_CLOSE_PLAYBACK)) {
    if (pFont) pClose->SetFont(pFont);
    pClose->SetWindowTextW(kCloseText);
  }
  if (CGButton* pDelete = Button(IDC_BUTTON_DELETE_PLAYBACK)) {
    if (pFont) pDelete->SetFont(pFont);
    pDelete->SetWindowTextW(kDeleteText);
  }
  if (auto* pAll = dynamic_cast<CGStatic*>(GetDlgItem(IDS_PLAYBACK_ALL_FILES))) {
    if (pFont) pAll->SetFont(pFont);
    pAll->SetTextColor(kWhite);
    pAll->SetWindowTextW(IDS_PLAYBACK_ALL_FILES_TEXT);
  }
  ShowItem(IDS_PLAYBACK_COUNTER, FALSE);
  ShowItem(IDC_BUTTON_STOP, FALSE);
  ShowItem(IDC_BUTTON_PAUSE, FALSE);
  ModifyStyle(WS_CAPTION, WS_CLIPCHILDREN);
  for (UINT nId : {IDC_BUTTON_PLAY, IDC_BUTTON_PAUSE, IDC_BUTTON_PREV, IDC_BUTTON_NEXT}) {
    CString strTip;
    if (CGButton* pButton = Button(nId); pButton && strTip.LoadString(nId)) pButton->SetTooltip(strTip);
  }

  if (GetOSVersionCode() == 8) {
    m_pAudioMixer = new CVistaAudioMixer(this);
  } else {
    m_pAudioMixer = new CAudioMixer(this);
  }

  // Only the layout's own pair of sliders is shown.
  ShowItem(m_bLarge ? IDC_SLIDER_SEEK_SMALL : IDC_SLIDER_SEEK_LARGE, FALSE);
  ShowItem(m_bLarge ? IDC_SLIDER_VOLUME_SMALL : IDC_SLIDER_VOLUME_LARGE, FALSE);
  for (CGSelectSlider* pSlider : {SeekSlider(), VolumeSlider()}) {
    if (!pSlider) continue;
    pSlider->EnableIndexThumb(TRUE);
    pSlider->EnableMagnifyThumb(FALSE);
    pSlider->DrawMarkInOutLine(FALSE);
    pSlider->EnableMarkInOutThumb(FALSE);
    pSlider->EnableMove(FALSE);
    pSlider->SetSelNum(1);
  }
  if (CGSelectSlider* pVolume = VolumeSlider()) {
    // The range matches VolumeThumb: 1000 slider steps are one percent.
    pVolume->SetRange(0, 100000);
    const int nThumb = VolumeThumb(m_pAudioMixer->GetVolume());
    pVolume->SetSelPos(0, 0, nThumb);
    pVolume->SetIndexThumbPos(nThumb);
  }
  if (auto* pMute = Button(IDC_CHECKBOX_MUTE)) pMute->SetCheck(m_pAudioMixer->IsVolumeMute() ? 1 : 0);

  for (UINT nId : {IDC_EDIT_TOTAL_TIME, IDC_EDIT_CURRENT_TIME}) {
    if (CGEdit* pField = TimeField(nId)) {
      pField->SetReadOnly(TRUE);
      pField->SetTextColor(kWhite);
      pField->SetWindowTextW(u"00:00");
    }
  }

  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  LockWindowUpdate();
  // Has to come before SelectCurrent: it fills the list, finds the clicked item's row and sets the
  // preview rectangle that the opened file is fitted into.
  ApplyLayout(m_bLarge ? 1 : 0);
  if (m_pPlayer) m_pPlayer->ShowPicture(TRUE);
  Sleep(100);
  SelectCurrent();
  UnlockWindowUpdate();
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  // The clicked video starts by itself. Files chosen later are only opened and wait for the play
  // button.
  if (m_pCurItem && m_pCurItem->GetKind() == FILE_KIND_VIDEO) OnPlay();
  return TRUE;
}

void CPlaybackDlg::__CreateFileList() {
  std::unique_ptr<IListView> pList = std::make_unique<CDragEffectListCtrl>(this, 0, FALSE, 1);
  const RECT rcTrack = {0, 0, 18, 208};
  const RECT rcThumb = {0, 0, 20, 756};
  m_pListView = std::make_unique<CListViewAnimDecorator>(this, pList, &rcTrack, &rcThumb, FALSE);
  if (!m_pListView->Create(0x50000114, this, IDC_LIST_PLAYBACK, FALSE)) {
    PLAYBACK_TRACE("CPlaybackDlg : the file list could not be created\n");
    // With no list the dialog still opens the clicked file, but previous, next and delete do
    // nothing.
    m_pListView.reset();
    return;
  }
  m_pListView->Setup(LVS_EX_INFOTIP, &CPlaybackDlg::ListItemPicture, TRUE, FALSE);
}

BOOL CPlaybackDlg::ListItemPicture(int nItem, HBITMAP* phPicture, void* pContext) {
  if (!phPicture) return FALSE;
  *phPicture = nullptr;
  // The context is read as a CWnd pointer first and cast down from there, so a window of another
  // class gives FALSE.
  auto* pDlg = dynamic_cast<CPlaybackDlg*>(static_cast<CWnd*>(pContext));
  if (!pDlg || !pDlg->m_pListView) return FALSE;
  *phPicture = pDlg->m_pListView->RenderItemBitmap(nItem);
  return *phPicture != nullptr;
}

void CPlaybackDlg::ApplyLayout(int nLayout) {
  // A layout already applied is not applied again. The range test also guards the index into
  // kLayouts.
  if (nLayout == m_nLayout || nLayout < 0 || nLayout > 1 || !m_pUILayoutMgr) return;
  // Set before MoveControls is called, which shows the video controls only once a layout is known.
  m_nLayout = nLayout;
  m_nViewState = nLayout;
  const LayoutTags& tags = kLayouts[nLayout];

  CSkinRegion region;
  region.LoadFromTag(m_pUILayoutMgr, tags.szBackground);
  // The window gets a copy, because the system owns a region after SetWindowRgn while the local
  // object keeps its own.
  if (HRGN hRegion = region.CopyRegion()) SetWindowRgn(hRegion, FALSE);

  m_rcWindow = m_pUILayoutMgr->GetRectTag(tags.szWindow);
  MoveControls(CRect(0, 0, m_rcWindow.Width(), m_rcWindow.Height()));
  if (m_pListView) {
    const CRect rcRoom = m_pUILayoutMgr->GetRectTag(tags.szRoom);
    HBITMAP hRoom = nullptr;
    m_pUILayoutMgr->LoadImageTag(tags.szRoomBackground, hRoom);
    // The bar takes the room's right edge; the rows keep clear of it.
    CRect rcList = rcRoom;
    rcList.right -= kScrollBarWidth;
    m_pListView->InitLayout(u"KVIconStyle1", &rcList, 0, hRoom, 0, 6, 10);
    const RECT rcTrack = {0, 0, kScrollBarWidth, rcRoom.Height()};
    const RECT rcThumb = {0, 0, 18, 116};
    // The bar starts where the narrowed list ends, 20 pixels left of the room's right edge.
    const POINT ptOrigin = {rcList.right, rcRoom.top};
    if (auto* pDecorated = dynamic_cast<CListViewDecorator*>(m_pListView.get())) {
      pDecorated->SetScrollBarSkin(TRUE, u"MainFrame/Small/STD_R_ScrollBg.png", u"MainFrame/Small/STD_ScrollVThumb.png",
                                   &rcTrack, &rcThumb, &ptOrigin);
    }
  }
  if (CGButton* pDelete = Button(IDC_BUTTON_DELETE_PLAYBACK)) {
    HBITMAP hIcon = nullptr;
    if (m_pUILayoutMgr->LoadImageTag(tags.szDeleteIcon, hIcon) && hIcon) {
      BITMAP info = {};
      GetObjectW(hIcon, sizeof info, &info);
      CRect rcButton;
      pDelete->GetClientRect(&rcButton);
      // Centres the icon by height: a 24 pixel icon in a 40 pixel button starts at 8.
      pDelete->SetButtonIcon(hIcon, 10, (rcButton.Height() - std::abs(info.bmHeight)) / 2);
    }
  }
  // FitPicture starts from this rectangle, so it is set first.
  m_rcPreview = m_pUILayoutMgr->GetRectTag(tags.szPreview);
  FitPicture();
  // FALSE, because filling the list for a layout is no change to the files.
  RefreshFileList(FALSE);
  CGBaseDialog::RefreshLayout(nullptr, nullptr, nullptr, nullptr);

  CRect rcMoved = m_rcWindow;
  if (m_pOwnerWnd && m_pOwnerWnd != this && m_pOwnerWnd->GetSafeHwnd()) {
    CRect rcOwner;
    m_pOwnerWnd->GetWindowRect(&rcOwner);
    // The layout's rectangle counts from the owner's corner. With the owner at (100, 50), a
    // rectangle at (10, 10) lands at (110, 60).
    rcMoved.OffsetRect(rcOwner.left, rcOwner.top);
  }
  MoveWindow(rcMoved.left, rcMoved.top, rcMoved.Width(), rcMoved.Height(), TRUE);
}

void CPlaybackDlg::MoveControls(const RECT& rcClient) {
  CGBaseDialog::MoveControls(rcClient);
  // The factory shows every control it places: the ones this dialog keeps hidden stay so.
  if (!m_hWnd) return;
  ShowItem(IDS_PLAYBACK_COUNTER, FALSE);
  ShowItem(m_bLarge ? IDC_SLIDER_SEEK_SMALL : IDC_SLIDER_SEEK_LARGE, FALSE);
  ShowItem(m_bLarge ? IDC_SLIDER_VOLUME_SMALL : IDC_SLIDER_VOLUME_LARGE, FALSE);
  const BOOL bPlaying = m_dwPlayState == PLAY_STATE_PLAYING;
  ShowItem(IDC_BUTTON_PLAY, !bPlaying);
  ShowItem(IDC_BUTTON_PAUSE, bPlaying);
  if (m_nLayout >= 0) ShowVideoControls(m_pCurItem && m_pCurItem->GetKind() == FILE_KIND_VIDEO);
}

// Fits the picture into the preview without changing its shape, centred on the side with room to
// spare. In a 300 x 300 preview a 400 x 200 picture gets 300 x 150 and moves down by 75, and a 100
// x 200 one gets 150 x 300 and moves right by 75. If the player gives no size, the whole preview
// is used.
void CPlaybackDlg::FitPicture() {
  CRect rcFit = m_rcPreview;
  if (!m_pPlayer) return;
  LONG nWidth = 0, nHeight = 0;
  if (SUCCEEDED(m_pPlayer->GetNativeSize(&nWidth, &nHeight)) && nWidth > 0 && nHeight != 0 && !rcFit.IsRectEmpty()) {
    const double dAspect = static_cast<double>(nWidth) / nHeight;
    if (static_cast<double>(rcFit.Width()) / rcFit.Height() > dAspect) {
      const int nFitWidth = static_cast<int>(dAspect * rcFit.Height());
      rcFit.left += (rcFit.Width() - nFitWidth) / 2;
      rcFit.right = rcFit.left + nFitWidth;
    } else {
      const int nFitHeight = static_cast<int>(rcFit.Width() / dAspect);
      rcFit.top += (rcFit.Height() - nFitHeight) / 2;
      rcFit.bottom = rcFit.top + nFitHeight;
    }
  }
  m_pPlayer->SetVideoRect(m_hWnd, rcFit.left, rcFit.top, rcFit.right, rcFit.bottom);
}

// ---- The list ----

CThumbItem* CPlaybackDlg::ItemAt(int nRow) const {
  // The row's data is the CThumbItem pointer stored by FillFileList. It stays valid only until the
  // browser deletes the item, so rows must be refilled after a deletion.
  DWORD_PTR dwData = 0;
  if (!m_pListView || nRow < 0 || !m_pListView->GetItemData(nRow, &dwData)) return nullptr;
  return reinterpret_cast<CThumbItem*>(dwData);
}

void CPlaybackDlg::FillFileList() {
  if (!m_pListView) return;
  m_pListView->DeleteAllItems();
  if (m_pBrowserView) {
    for (int i = 0; i < m_pBrowserView->GetItemCount(); ++i) {
      CThumbItem* pItem = m_pBrowserView->GetItem(i);
      if (pItem && IsKindInFilter(pItem->GetKind(), m_nKindFilter))
        m_pListView->InsertItem(reinterpret_cast<DWORD_PTR>(pItem), -1, FALSE);
    }
  }
  // Scrolls by the negative of the present position, which brings the refilled list back to its
  // start.
  const SIZE origin = {-m_pListView->GetScrollPos(SB_HORZ), -m_pListView->GetScrollPos(SB_VERT)};
  m_pListView->Scroll(&origin);
  m_pListView->Invalidate(TRUE);
}

void CPlaybackDlg::RefreshFileList(BOOL bSetChangedFlag) {
  // The flag is only raised here. FALSE leaves an earlier change standing.
  if (!m_bListChanged && bSetChangedFlag) m_bListChanged = TRUE;
  if (!m_pListView) return;
  FillFileList();
  // Rows may have shifted, so the selection is found again by the item's pointer. It stays -1 when
  // the item is no longer listed.
  m_nCurSel = -1;
  for (int nRow = 0; m_pCurItem && nRow < m_pListView->GetItemCount(); ++nRow) {
    if (ItemAt(nRow) == m_pCurItem) {
      m_nCurSel = nRow;
      m_pListView->SetItemState(nRow, LVIS_SELECTED, LVIS_SELECTED);
      m_pListView->EnsureVisible(nRow, FALSE);
      break;
    }
  }
  WriteCounter();
}

void CPlaybackDlg::OnListClick(NMHDR*, LRESULT* pResult) {
  *pResult = 0;
  if (!m_pListView) return;
  const int nRow = m_pListView->GetNextSelected(-1, nullptr);
  if (nRow < 0 || nRow >= m_pListView->GetItemCount()) return;
  m_nCurSel = nRow;
  m_pCurItem = ItemAt(nRow);
  WriteCounter();
  SelectCurrent();
}

void CPlaybackDlg::OnListTooltip(NMHDR* pNotify, LRESULT* pResult) {
  *pResult = 0;
  auto* pTip = reinterpret_cast<NMLVGETINFOTIPW*>(pNotify);
  const CThumbItem* pItem = ItemAt(pTip->iItem);
  if (!pItem || !pTip->pszText || pTip->cchTextMax <= 0) return;
  CString strName = pItem->GetPath();
  const int nSlash = strName.ReverseFind(u'/');
  if (nSlash >= 0) strName = strName.Mid(nSlash + 1);
  // cchTextMax includes the closing null: a buffer of 5 takes "phot" from "photo.jpg".
  const int nLength = std::min(strName.GetLength(), pTip->cchTextMax - 1);
  std::copy_n(strName.GetString(), nLength, pTip->pszText);
  pTip->pszText[nLength] = 0;
}

void CPlaybackDlg::OnListMouse(NMHDR* pNotify, LRESULT* pResult) {
  *pResult = 0;
  const auto* pMouse = reinterpret_cast<const NMLISTMOUSE*>(pNotify);
  if (pMouse->nMessage != WM_MOUSEMOVE && pMouse->nMessage != WM_LBUTTONDOWN && pMouse->nMessage != WM_LBUTTONUP)
    return;
  // The scroll bar is drawn by the decorator, so moves and left button events of the list are
  // passed on to it.
  if (auto* pDecorated = dynamic_cast<CListViewDecorator*>(m_pListView.get())) {
    const POINT point = {pMouse->x, pMouse->y};
    pDecorated->OnListMouse(pMouse->nFlags, &point, pMouse->nMessage);
  }
}

// ---- Opening and playing ----

void CPlaybackDlg::OpenFile(LPCWSTR szPath) {
  if (!m_pPlayer) return;
  // Ends play, timer and slider of the old file while the player still has it open.
  StopPlayback();
  m_pPlayer->Close();
  if (FAILED(m_pPlayer->Open(szPath, 0, 0, 0, 0, 0))) {
    DumpMsgW(u"CPlaybackDlg : cannot open %s\n", szPath);
  } else {
    DumpMsgW(u"CPlaybackDlg : shows %s\n", szPath);
  }
  // Cleared first, so that a photo, or a video whose length is not given, does not keep the last
  // file's duration.
  m_llDuration = 0;
  if (m_pCurItem && m_pCurItem->GetKind() == FILE_KIND_VIDEO) {
    m_pPlayer->Seek(0, 0, 0);
    LONGLONG llDuration = 0;
    if (SUCCEEDED(m_pPlayer->GetDuration(&llDuration)) && llDuration > 0) m_llDuration = llDuration;
    SetText(IDC_EDIT_TOTAL_TIME, FormatPlayTime(m_llDuration));
    ShowCurrentTime(0);
  }
  // Each file gets the picture's own shape within the preview.
  FitPicture();
  m_pPlayer->ShowPicture(TRUE);
  Sleep(100);
  // In this state StopPlayback only seeks to the start, and ClosePlayback has a file to close.
  m_dwPlayState = PLAY_STATE_OPENED;
}

void CPlaybackDlg::SelectCurrent() {
  // May replace both m_nCurSel and m_pCurItem, so row, kind and path are read only after it.
  __DropGoneFiles();
  if (m_nCurSel >= 0 && m_pListView) {
    m_pListView->SetItemState(m_nCurSel, LVIS_SELECTED, LVIS_SELECTED);
    m_pListView->EnsureVisible(m_nCurSel, FALSE);
  }
  if (!m_pCurItem) {
    ShowVideoControls(FALSE);
    return;
  }
  const BOOL bVideo = m_pCurItem->GetKind() == FILE_KIND_VIDEO;
  OpenFile(m_pCurItem->GetPath());
  if (bVideo) {
    if (CGSelectSlider* pSeek = SeekSlider()) {
      // A video of 12.3 s has 123 steps, so the slider runs from 0 to 122. Below 0.2 s, or with
      // the duration unknown, the maximum is 0.
      pSeek->SetRange(0, static_cast<int>(std::max<LONGLONG>(m_llDuration / kTicksPerSeekStep - 1, 0)));
      pSeek->SetSelPos(0, 0, 0);
      pSeek->SetIndexThumbPos(0);
      pSeek->EnableWindow(TRUE);
    }
  }
  ShowVideoControls(bVideo);
}

void CPlaybackDlg::OnPlay() {
  if (!m_pPlayer) return;
  // The player may still hold a file deleted since it was opened: it is not played.
  if (__DropGoneFiles()) {
    // Opens the file that took the place of the gone one, but does not start it.
    SelectCurrent();
    return;
  }
  // On failure the state, the timer and the buttons stay as they were.
  if (FAILED(m_pPlayer->Play(1.0f))) {
    PLAYBACK_TRACE("CPlaybackDlg : nothing to play\n");
    return;
  }
  PLAYBACK_TRACE("CPlaybackDlg : plays\n");
  // The timer only refreshes the time and the slider. The end of the file is reported by
  // WM_PLAYER_ENDED.
  m_nTimerId = SetTimer(kPlaybackTimerId, kPlaybackTimerMs, nullptr);
  m_dwPlayState = PLAY_STATE_PLAYING;
  ShowItem(IDC_BUTTON_PLAY, FALSE);
  ShowItem(IDC_BUTTON_PAUSE, TRUE);
}

// Serves the pause button and also OnSeekScroll, which sets m_bResumeAfterSeek after the call when
// play is to go on.
void CPlaybackDlg::OnPause() {
  PLAYBACK_TRACE("pause click\n");
  m_dwPlayState = PLAY_STATE_PAUSED;
  if (m_pPlayer) m_pPlayer->Pause();
  if (m_nTimerId) KillTimer(kPlaybackTimerId);
  m_nTimerId = 0;
  ShowItem(IDC_BUTTON_PAUSE, FALSE);
  ShowItem(IDC_BUTTON_PLAY, TRUE);
}

void CPlaybackDlg::OnStop() {
  StopPlayback();
}

// Brings the player, slider and buttons back to the start from whatever state they are in. Only a
// playing or paused file is stopped and becomes PLAY_STATE_STOPPED. In the other states the player
// is just sent to time 0.
void CPlaybackDlg::StopPlayback() {
  if (m_dwPlayState == PLAY_STATE_PLAYING || m_dwPlayState == PLAY_STATE_PAUSED) {
    if (m_pPlayer) {
      m_pPlayer->Stop();
      m_pPlayer->Seek(0, 0, 0);
    }
    m_dwPlayState = PLAY_STATE_STOPPED;
    if (m_nTimerId) KillTimer(kPlaybackTimerId);
    m_nTimerId = 0;
  } else if (m_pPlayer) {
    m_pPlayer->Seek(0, 0, 0);
  }
  // A slider drag still under way must not start play again when it ends.
  m_bResumeAfterSeek = FALSE;
  MoveSeekSlider(0);
  ShowItem(IDC_BUTTON_PLAY, TRUE);
  ShowItem(IDC_BUTTON_PAUSE, FALSE);
}

void CPlaybackDlg::ClosePlayback() {
  // A second call does nothing. This matters because the last row's removal closes the file and
  // OnDestroy calls here again.
  if (m_dwPlayState == PLAY_STATE_NONE) return;
  if (m_nTimerId && m_hWnd) KillTimer(kPlaybackTimerId);
  m_nTimerId = 0;
  MoveSeekSlider(0);
  if (m_pPlayer) {
    m_pPlayer->ShowPicture(FALSE);
    m_pPlayer->Close();
  }
  m_dwPlayState = PLAY_STATE_NONE;
}

LRESULT CPlaybackDlg::OnPlayerEnded(WPARAM, LPARAM) {
  PLAYBACK_TRACE("CPlaybackDlg : played to the end\n");
  StopPlayback();
  // StopPlayback resets the slider but not the time text, so that is set here.
  ShowCurrentTime(0);
  return 0;
}

void CPlaybackDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != kPlaybackTimerId || !m_pPlayer) return;
  LONGLONG llPosition = 0;
  if (FAILED(m_pPlayer->GetPosition(&llPosition))) return;
  ShowCurrentTime(llPosition);
  // 35000000 units are 3.5 s and give slider step 35.
  MoveSeekSlider(static_cast<int>(llPosition / kTicksPerSeekStep));
}

// ---- Sliders and mute ----

void CPlaybackDlg::OnHScroll(UINT nSBCode, UINT, CScrollBar* pScrollBar) {
  // Without a scroll bar the id is 0, which is meant to match neither slider.
  const int nId = pScrollBar ? pScrollBar->GetDlgCtrlID() : 0;
  if (nId == IDC_SLIDER_SEEK_LARGE || nId == IDC_SLIDER_SEEK_SMALL) {
    OnSeekScroll(nSBCode);
  } else if (nId == IDC_SLIDER_VOLUME_LARGE || nId == IDC_SLIDER_VOLUME_SMALL) {
    OnVolumeScroll();
  }
}

void CPlaybackDlg::OnSeekScroll(UINT nSBCode) {
  CGSelectSlider* pSeek = SeekSlider();
  if (!pSeek) return;
  // The first drag message pauses a playing video and notes that it shall go on. Further ones find
  // it paused and only seek. The end of the scroll then resumes it, while a video the user had
  // paused stays paused.
  if (m_dwPlayState == PLAY_STATE_PLAYING && nSBCode == SB_THUMBTRACK) {
    OnPause();
    m_bResumeAfterSeek = TRUE;
  }
  const int nPosition = pSeek->GetIndexThumbPos();
  pSeek->SetSelRPos(0, nPosition);
  const LONGLONG llTime = static_cast<LONGLONG>(nPosition) * kTicksPerSeekStep;
  if (m_pPlayer) m_pPlayer->Seek(llTime, 0, 0);
  ShowCurrentTime(llTime);
  if (nSBCode == SB_ENDSCROLL) DumpMsgW(u"CPlaybackDlg : seek to %s\n", FormatPlayTime(llTime).GetString());
  if (m_dwPlayState == PLAY_STATE_PAUSED && nSBCode == SB_ENDSCROLL && m_bResumeAfterSeek) {
    m_bResumeAfterSeek = FALSE;
    OnPlay();
  }
}

void CPlaybackDlg::OnVolumeScroll() {
  CGSelectSlider* pVolume = VolumeSlider();
  if (!pVolume || !m_pAudioMixer) return;
  const int nPosition = pVolume->GetIndexThumbPos();
  pVolume->SetSelRPos(0, nPosition);
  // The integer division drops parts of a percent: position 56789 gives 56 and a volume of 0.56.
  const float fVolume = static_cast<float>(nPosition / 1000) * 0.01f;
  PLAYBACK_TRACE("Volume:%f\n", fVolume);
  m_pAudioMixer->SetVolume(fVolume);
  // Moving the volume slider also ends the mute, in the check box and in the mixer.
  if (CGButton* pMute = Button(IDC_CHECKBOX_MUTE); pMute && pMute->GetCheck()) {
    pMute->SetCheck(0);
    m_pAudioMixer->SetVolumeMute(FALSE);
  }
}

void CPlaybackDlg::OnMute() {
  CGButton* pMute = Button(IDC_CHECKBOX_MUTE);
  if (!pMute || !m_pAudioMixer) return;
  m_pAudioMixer->SetVolumeMute(pMute->GetCheck() ? TRUE : FALSE);
  PLAYBACK_TRACE("CPlaybackDlg : mute %d\n", m_pAudioMixer->IsVolumeMute() ? 1 : 0);
}

void CPlaybackDlg::OnMixerChanged() {
  // Only posts, so the controls are changed later on the window's own thread. The handle is null
  // before OnInitDialog and from OnDestroy on, and the notice is then dropped.
  if (HWND hWnd = m_hNotifyWnd.load()) ::PostMessageW(hWnd, WM_PLAYBACK_MIXER_CHANGED, 0, 0);
}

LRESULT CPlaybackDlg::OnMixerChangedMessage(WPARAM, LPARAM) {
  if (!m_pAudioMixer) return 0;
  // The value is read from the mixer, not from the message, so several waiting notices all end at
  // the present volume.
  if (CGSelectSlider* pVolume = VolumeSlider()) {
    const int nThumb = VolumeThumb(m_pAudioMixer->GetVolume());
    pVolume->SetIndexThumbPos(nThumb);
    pVolume->SetSelRPos(0, nThumb);
  }
  if (CGButton* pMute = Button(IDC_CHECKBOX_MUTE)) pMute->SetCheck(m_pAudioMixer->IsVolumeMute() ? 1 : 0);
  return 0;
}

// ---- Previous, next and delete ----

void CPlaybackDlg::OnPrevious() {
  // Covers the first row and also -1, when no row is selected.
  if (!m_pListView || m_nCurSel <= 0) return;
  --m_nCurSel;
  m_pCurItem = ItemAt(m_nCurSel);
  WriteCounter();
  SelectCurrent();
}

void CPlaybackDlg::OnNext() {
  // With no row selected, -1 moves on to row 0 if the list has rows.
  if (!m_pListView || m_nCurSel >= m_pListView->GetItemCount() - 1) return;
  ++m_nCurSel;
  m_pCurItem = ItemAt(m_nCurSel);
  WriteCounter();
  SelectCurrent();
}

void CPlaybackDlg::OnDeleteFile() {
  if (!m_pListView || m_pListView->GetItemCount() <= 0 || !m_pBrowserView) return;
  CThumbItem* pItem = ItemAt(m_nCurSel);
  // A row that stands for a command is no file to delete.
  if (!pItem || pItem->IsFunctionItem()) return;
  CString strText;
  if (!strText.LoadString(kDeleteQuestion)) strText.Format(u"%u", kDeleteQuestion);
  if (MessageBoxW(m_hWnd, strText, GetAppTitle(), MB_OKCANCEL) != IDOK) return;

  LockWindowUpdate();
  StopPlayback();
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  // Noted before the removal, since pItem must not be used after __RemoveCurrentRow.
  const BOOL bGone = !PathFileExistsW(pItem->GetPath());
  DumpMsgW(bGone ? u"CPlaybackDlg : %s was gone already\n" : u"CPlaybackDlg : deleted %s\n",
           pItem->GetPath().GetString());
  // __RemoveCurrentRow takes the path from m_pCurItem, so it has to be the item of the selected
  // row.
  m_pCurItem = pItem;
  __RemoveCurrentRow();
  SelectCurrent();
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  UnlockWindowUpdate();
  // The message waits until the window is unlocked and shows the next file.
  if (bGone) __TellFileGone();
}

// Deletes the current file through the browser and selects a neighbour without opening it; the
// caller runs SelectCurrent. Callers must have checked the list and the browser view, which are
// used here untested.
void CPlaybackDlg::__RemoveCurrentRow() {
  const int nDeleted = m_nCurSel;
  const BOOL bWasLast = nDeleted == m_pListView->GetItemCount() - 1;
  // A copy of the path, because the item it comes from is deleted during DeleteFile.
  const CString strPath = m_pCurItem ? m_pCurItem->GetPath() : CString();
  // The browser deletes the item with its file: nothing may point at it once it is gone.
  m_pCurItem = nullptr;
  m_pBrowserView->DeleteFile(strPath);
  FillFileList();
  const int nRows = m_pListView->GetItemCount();
  if (nRows == 0) {
    ClosePlayback();
    m_nCurSel = -1;
  } else {
    // The following file moves into the freed row: of five rows, deleting row 2 selects row 2
    // again, and deleting the last row 4 selects row 3. A single row that the browser kept would
    // give -1, which the next line raises to 0.
    m_nCurSel = bWasLast ? nDeleted - 1 : std::min(nDeleted, nRows - 1);
    if (m_nCurSel < 0) m_nCurSel = 0;
    m_pCurItem = ItemAt(m_nCurSel);
  }
  // Set directly, since FillFileList does not touch the flag.
  m_bListChanged = TRUE;
  WriteCounter();
}

BOOL CPlaybackDlg::__DropGoneFiles() {
  if (!m_pListView || !m_pBrowserView) return FALSE;
  BOOL bDropped = FALSE;
  // Bounded by the rows: a browser that kept a gone row would otherwise hand it back for ever.
  for (int nLeft = m_pListView->GetItemCount(); nLeft > 0 && m_pCurItem && !m_pCurItem->IsFunctionItem() &&
                                                 !PathFileExistsW(m_pCurItem->GetPath());
       --nLeft) {
    DumpMsgW(u"CPlaybackDlg : %s is gone\n", m_pCurItem->GetPath().GetString());
    // Selects a neighbour, which the loop then tests in turn, so several gone files in a row are
    // dropped in one call.
    __RemoveCurrentRow();
    bDropped = TRUE;
  }
  // One message, however many rows were dropped.
  if (bDropped) __TellFileGone();
  return bDropped;
}

void CPlaybackDlg::__TellFileGone() {
  CString strText;
  if (!strText.LoadString(kFileGone)) strText.Format(u"%u", kFileGone);
  MessageBoxW(m_hWnd, strText, GetAppTitle(), MB_OK);
}

// ---- Window ----

void CPlaybackDlg::OnOK() {
  // Enter ends the dialog with the same result as the close button.
  EndDialog(IDCANCEL);
}

void CPlaybackDlg::OnCancel() {
  EndDialog(IDCANCEL);
}

LRESULT CPlaybackDlg::OnNcHitTest(CPoint) {
  // The whole window counts as client area, so the mouse finds no caption or border to move or
  // size it by.
  return HTCLIENT;
}

void CPlaybackDlg::OnPaint() {
  CPaintDC dc(this);
  if (!m_pUILayoutMgr) return;
  CRect rcLayout = LayoutRect();
  int nChanged = 0;
  const long lResult = m_pUILayoutMgr->SDPaintView(&dc, &rcLayout, m_nViewState, nullptr, &nChanged, 0);
  // The rest runs only when painting reported a change and a layout has been applied, so an
  // ordinary repaint ends here.
  if (lResult < 0 || !nChanged || m_nLayout < 0) return;
  MoveControls(CRect(0, 0, m_rcWindow.Width(), m_rcWindow.Height()));
  CSkinRegion region;
  region.LoadFromTag(m_pUILayoutMgr, kLayouts[m_nLayout].szBackground);
  if (HRGN hRegion = region.CopyRegion()) SetWindowRgn(hRegion, FALSE);
  Invalidate(FALSE);
  // Read before StopPlayback changes the state. A video that was playing starts again from its
  // beginning, since stopping seeks to 0.
  const BOOL bWasPlaying = m_dwPlayState == PLAY_STATE_PLAYING;
  StopPlayback();
  if (bWasPlaying) OnPlay();
}

void CPlaybackDlg::OnDestroy() {
  // Cleared first, so that mixer notices arriving during the teardown are no longer posted.
  m_hNotifyWnd = nullptr;
  if (m_nTimerId) KillTimer(kPlaybackTimerId);
  m_nTimerId = 0;
  if (m_pListView) {
    m_pListView->DestroyWindow();
    m_pListView.reset();
  }
  // Runs while the window still exists, after the timer is gone, so no tick asks a closed player
  // for its position.
  ClosePlayback();
  CGBaseDialog::OnDestroy();
}
