/*
 * Runs the main window, from building its skin, buttons and lists to painting, modal dialogs and
 * teardown. OnCreate sets the parts up and OnDestroy takes them down in an order that lets users
 * go before the things they point to. Painting follows m_eCurMode: OnPaint has the layout manager
 * draw the current view and, when the layout has changed, moves the controls, reshapes the window
 * and asks for another paint. Timer numbers and bitmap handles double as state: 0 or null means
 * not running or not loaded.
 */
#include "Program/CMainFrame.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "Interfaces/IKVFxRec.h"
#include "Program/CCountDown.h"
#include "Program/CEffectItem.h"
#include "Program/CFxRecWrapper.h"
#include "Program/CLumiskApp.h"
#include "Program/ThumbListResources.h"
#include "Program/CModeBase.h"
#include "Program/CFileBrowser.h"
#include "Program/CRecordedFileBrowser.h"
#include "Program/CProgramLock.h"
#include "Program/CSettingSheetDlg.h"
#include "Program/CStandAloneMode.h"
#include "Program/Common/CIniSection.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Common/PathAux.h"
#include "Program/Common/RegSetting.h"
#include "Program/Common/SkinPath.h"
#include "Program/Component/CAlphaStatic.h"
#include "Program/Component/CListViewBase.h"
#include "Program/Component/CSkinRegion.h"
#include "Program/Component/CTextStatic.h"
#include "Program/Component/CTrayIcon.h"
#include "Program/Definition/BrandFont.h"
#include "Program/Definition/Definition.h"
#include "Program/FxRecNotify.h"
#include "Program/Helper/CWmiQuery.h"
#include "Program/Helper/ImageHelper.h"
#include "Program/Helper/SystemUtility.h"
#include "Program/Resource.h"
#include "Program/UserEffectSet.h"
#include "outside/CtrlFactory/CtrlFactory.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"
#include "platform/shell/path.h"
#include "platform/user/controls_dialog.h"
#include "platform/user/desktop.h"
#include "platform/user/input.h"
#include "platform/user/paint.h"

#include "Program/CDragEffectListCtrl.h"
#include "Program/CEffectListCtrl.h"
#include "Program/Component/CListViewAnimDecorator.h"
#include "Program/Component/CListViewOrderDecorator.h"

namespace {

constexpr WCHAR kLayoutFile[] = u"skin_MainFrame.xml";
constexpr WCHAR kBlackListFile[] = u"black_list.ini";
constexpr DWORD kLargestBlackList = 256 * 1024;
constexpr WCHAR kOemLogoFile[] = u"OEM logo.png";
constexpr COLORREF kPlainFace = RGB(0x1E, 0x22, 0x2A);
constexpr UINT kTrayIconId = 153;
constexpr UINT kTrayIconNumber = 16;
constexpr UINT kStandAloneCaption = 1540;
constexpr UINT kIMCaption = 1454;
constexpr int kOemLogoTop = 7;
constexpr int kOemLogoHeight = 20;
constexpr int kOemLogoGap = 4;

// What the stand-alone window needs of the skin; without one of them it opens plain.
constexpr LPCWSTR kRequiredTags[] = {
    u"IDP_BACKGROUND_STD_SMALL", u"IDP_BACKGROUND_STD_LARGE", u"IDR_STD_SMALL_UI_CAPTION",
    u"IDR_STD_LARGE_UI_CAPTION", u"PREVIEW_WINDOW_320x240",   u"PREVIEW_WINDOW_640x480",
    u"IDP_STD_SMALL_BTN",        u"IDP_STD_LARGE_BTN",
};

// The four strip bitmaps of each list icon style and its thumbnail size.
struct IconStyle {
  LPCWSTR szPrefix;
  LPCWSTR szName;
  int nWidth;
  int nHeight;
};
// InitSkin joins each prefix with a state name, so the first row loads
// IDP_ROOM_STRIPBITMAP_SELECT, IDP_ROOM_STRIPBITMAP_NORMAL and so on. The pictures are then
// registered under szName.
constexpr IconStyle kIconStyles[] = {
    {u"IDP_ROOM_STRIPBITMAP_", u"NormalIcon", 80, 60},
    {u"IDP_ROOM_SMALL_STRIPBITMAP_", u"SmallIcon", 53, 39},
    {u"IDP_ROOM_IM_STRIPBITMAP_", u"SmallIM_Icon", 62, 46},
    {u"IDP_KVICONSTYLE1_STRIPBITMAP_", u"KVIconStyle1", 92, 69},
};

// The position in this table is the position in m_hDropDownBitmaps, so entries must not change
// places.
constexpr LPCWSTR kDropDownTags[] = {u"IDP_DROP_DOWN_ICON_CAPTURE", u"IDP_DROP_DOWN_ICON_TIMER_CAPTURE",
                                     u"IDP_DROP_DOWN_ICON_SNAPSHOT", u"IDP_DROP_DOWN_ICON_BURST"};

// One row of the table that InitControls walks through. bTooltip gives the button an empty tooltip
// to be filled later, bTextColour the common text colours, and nText is the number of the string
// for its label.
struct BoundButton {
  UINT nId;
  BOOL bTooltip;
  BOOL bTextColour;
  UINT nText;  // 0: none
};
// The buttons the frame binds by identifier after the skin made them.
constexpr BoundButton kBoundButtons[] = {
    {IDC_BUTTON_MINIMUM, TRUE, FALSE, 0},
    {IDC_BUTTON_CLOSE, TRUE, FALSE, 0},
    {IDC_BUTTON_TAB_FRAME, TRUE, TRUE, 0},
    {IDC_BUTTON_TAB_EFFECT, TRUE, TRUE, 0},
    {IDC_BUTTON_TAB_DISTORTION, TRUE, TRUE, 0},
    {IDC_BUTTON_TAB_AVATAR, TRUE, TRUE, 0},
    {IDC_BUTTON_EMOTION_NORMAL_ICON, TRUE, TRUE, 1035},
    {IDC_BUTTON_EMOTION_SMALL_ICON, TRUE, TRUE, 1036},
    {IDC_BUTTON_CLEAR_EFFECT, TRUE, FALSE, 0},
    {IDC_BUTTON_SET, TRUE, TRUE, 1046},
    {IDC_BUTTON_SNAPSHOT, TRUE, TRUE, 0},
    {IDC_BUTTON_BURST, TRUE, TRUE, 254},
    {IDC_BUTTON_CAPTURE, TRUE, TRUE, 253},
    {IDC_BUTTON_STOP_CAPTURE, TRUE, TRUE, 251},
    {IDC_BUTTON_FREE_HAND_DRAW, TRUE, FALSE, 0},
    {IDC_BUTTON_FREE_HAND_DRAW_OPEN, TRUE, TRUE, 1050},
    {IDC_BUTTON_FREE_HAND_DRAW_CLOSE, TRUE, TRUE, 1050},
    {IDC_BUTTON_DELETE_FILE, TRUE, TRUE, 1047},
};
// Hidden after creation; 356 (About) is disabled too.
constexpr UINT kHiddenControls[] = {
    IDC_BUTTON_EMOTION_NORMAL_ICON,
    IDC_BUTTON_EMOTION_SMALL_ICON,
    IDC_BUTTON_LIST_NORMAL_ICON,
    IDC_BUTTON_LIST_SMALL_ICON,
    IDC_BUTTON_COUNT_DOWN,
    IDC_BUTTON_IMPORT_EFFECT,
    IDC_BUTTON_README,
    IDC_BUTTON_TUTORIAL,
    IDC_BUTTON_MAINFRAME_ABOUT,
    IDC_BUTTON_HELP,
    IDC_BUTTON_SNAPSHOT_KIND,
    IDC_BUTTON_CAPTURE_KIND,
    IDC_BUTTON_SHARE,
    IDC_BUTTON_MAIL,
    IDC_BUTTON_PRINT,
};

// The map is made on first use and shared by all callers. It owns its regions; ReleaseModeRegions
// is what deletes them.
std::map<int, CSkinRegion*>& ModeRegions() {
  static std::map<int, CSkinRegion*> s_regions;
  return s_regions;
}

}  // namespace

const GBUTTON_TEXTCOLOR& GetDefaultButtonTextColor() {
  static const GBUTTON_TEXTCOLOR s_colours = {
      {RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(0x74, 0x78, 0x81)},
      {RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(0x74, 0x78, 0x81)}};
  return s_colours;
}

// Several routes may end in one handler: OnClose serves the close button, the tray menu and the
// window message, and DeleteSelectedFiles both a button and a menu command. The tab buttons are
// bound in several short ranges so that other control numbers between them do not reach
// OnTabButton. The list ranges rely on IDC_LIST_EMOTION being the lowest number and
// IDC_LIST_AVATAR the highest.
BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
// IM requests and effect-pack import.
ON_WM_COPYDATA()
ON_BN_CLICKED(IDC_BUTTON_IMPORT_EFFECT, ImportEffectPack)
// End of IM requests.
ON_BN_CLICKED(IDC_BUTTON_SET, OnSettingsCommand)
// Capture commands, count-down and effects.
ON_BN_CLICKED(IDC_BUTTON_BURST, OnBurstButton)
ON_BN_CLICKED(IDC_BUTTON_SNAPSHOT_KIND, ShowSnapshotMenu)
ON_COMMAND(ID_SNAPSHOT_KIND_SINGLE, SetSnapshotKindSingle)
ON_COMMAND(ID_SNAPSHOT_KIND_BURST, SetSnapshotKindBurst)
ON_BN_CLICKED(IDC_BUTTON_CAPTURE_KIND, ShowRecordMenu)
ON_COMMAND(ID_RECORD_KIND_NORMAL, StartRecordNormal)
ON_COMMAND(ID_RECORD_KIND_TIMED, StartRecordTimed)
ON_BN_CLICKED(IDC_BUTTON_COUNT_DOWN, ToggleCountDown)
ON_BN_CLICKED(IDC_BUTTON_CLEAR_EFFECT, ResetEffects)
ON_BN_CLICKED(IDC_BUTTON_EMOTION_NORMAL_ICON, SetEmotionIconsNormal)
ON_BN_CLICKED(IDC_BUTTON_EMOTION_SMALL_ICON, SetEmotionIconsSmall)
ON_BN_CLICKED(IDC_BUTTON_LIST_NORMAL_ICON, SetEffectIconsNormal)
ON_BN_CLICKED(IDC_BUTTON_LIST_SMALL_ICON, SetEffectIconsSmall)
ON_COMMAND(ID_DELETE_EMOTION, OnDeleteEffectCommand)
ON_COMMAND(ID_DELETE_FRAME, OnDeleteDragEffectCommand)
ON_MESSAGE(WM_DELETE_EFFECT_ITEM, OnDeleteEffectItem)
ON_MESSAGE(WM_DELETE_DRAG_EFFECT_ITEM, OnDeleteDragEffectItem)
ON_NOTIFY_RANGE(NM_CLICK, IDC_LIST_EMOTION, IDC_LIST_AVATAR, OnListClick)
ON_NOTIFY_RANGE(NM_RCLICK, IDC_LIST_EMOTION, IDC_LIST_AVATAR, OnListClick)
ON_NOTIFY_RANGE(NM_LIST_MOUSE, IDC_LIST_EMOTION, IDC_LIST_AVATAR, OnListMouse)
ON_NOTIFY_RANGE(LVN_GETINFOTIPW, IDC_LIST_EMOTION, IDC_LIST_AVATAR, OnListTooltip)
// End of capture commands and effects.
// Drawing windows.
ON_BN_CLICKED(IDC_BUTTON_FREE_HAND_DRAW, OpenEffectWindow)
ON_BN_CLICKED(IDC_BUTTON_FREE_HAND_DRAW_OPEN, SetDrawPanel)
ON_BN_CLICKED(IDC_BUTTON_FREE_HAND_DRAW_CLOSE, CloseDrawPanel)
// End of drawing windows.
// Shell: tray, closing, session and power, help.
ON_MESSAGE(WM_TRAYICON_NOTIFY, OnTrayIconNotify)
ON_COMMAND(ID_TRAY_RESTORE, RestoreWindow)
ON_COMMAND(ID_TRAY_HELP, OpenHelp)
ON_COMMAND(ID_TRAY_CLOSE, OnClose)
ON_BN_CLICKED(IDC_BUTTON_HELP, OpenHelp)
ON_BN_CLICKED(IDC_BUTTON_README, OpenReadme)
ON_BN_CLICKED(IDC_BUTTON_TUTORIAL, RunTutorial)
ON_BN_CLICKED(IDC_BUTTON_MAINFRAME_ABOUT, OnAboutCommand)
ON_COMMAND(ID_TRAY_ABOUT, OnAboutCommand)
ON_WM_QUERYENDSESSION()
ON_MESSAGE(WM_WTSSESSION_CHANGE, OnFastUserSwitch)
ON_WM_POWERBROADCAST()
ON_WM_DISPLAYCHANGE()
ON_WM_SETTINGCHANGE()
ON_WM_ACTIVATEAPP()
ON_WM_MOVE()
// End of shell.
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_NCHITTEST()
ON_WM_TIMER()
ON_WM_CLOSE()
ON_BN_CLICKED(IDC_BUTTON_MINIMUM, OnMinimize)
ON_BN_CLICKED(IDC_BUTTON_CLOSE, OnClose)
ON_BN_CLICKED(IDC_BUTTON_SNAPSHOT, OnSnapshotButton)
ON_BN_CLICKED(IDC_BUTTON_CAPTURE, StartRecord)
ON_BN_CLICKED(IDC_BUTTON_STOP_CAPTURE, StopRecordCommand)
ON_CONTROL_RANGE(BN_CLICKED, IDC_BUTTON_TAB_FRAME, IDC_BUTTON_TAB_FRAME, OnTabButton)
ON_CONTROL_RANGE(BN_CLICKED, IDC_BUTTON_TAB_EFFECT, IDC_BUTTON_TAB_DISTORTION, OnTabButton)
ON_CONTROL_RANGE(BN_CLICKED, IDC_BUTTON_TAB_AVATAR, IDC_BUTTON_TAB_AVATAR, OnTabButton)
ON_CONTROL_RANGE(BN_CLICKED, IDC_BUTTON_TAB_ONHOLDPIC, IDC_BUTTON_TAB_ONHOLDPIC, OnTabButton)
ON_MESSAGE(WM_CHANGE_MODE, OnChangeMode)
ON_MESSAGE(WM_START_STANDALONE_PREVIEW, OnStartStandalonePreview)
ON_MESSAGE(WM_UI_DEPENDENT_UPDATE, OnUIDependentUpdate)
ON_MESSAGE(WM_UI_INDEPENDENT_UPDATE, OnUIIndependentUpdate)
ON_MESSAGE(WM_LOAD_RECORDED_FILES, OnLoadRecordedFiles)
ON_MESSAGE(WM_FXREC_STILL_SAVED, OnStillSaved)
ON_MESSAGE(WM_KVFXREC_FILESPLIT, OnFileSplit)
ON_MESSAGE(WM_KVFXREC_LOWDISKSPACE, OnLowDiskSpace)
ON_MESSAGE(WM_LOW_DISK_STOP_RECORD, OnLowDiskStopRecord)
ON_MESSAGE(WM_KVFXREC_RECORDFAILED, OnRecordFailed)
ON_WM_ENDSESSION()
ON_BN_CLICKED(IDC_BUTTON_MAIL, MailSelectedFiles)
ON_BN_CLICKED(IDC_BUTTON_PRINT, PrintSelectedPhoto)
ON_BN_CLICKED(IDC_BUTTON_DELETE_FILE, DeleteSelectedFiles)
ON_COMMAND(ID_DELETE_RECORDED_FILES, DeleteSelectedFiles)
ON_CBN_SELCHANGE(IDC_COMBOBOX_FILE_KIND, OnFileKindChanged)
ON_MESSAGE(WM_THUMB_CLICK, OnThumbClickFilebrowser)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() {
  // Made here and not in OnCreate, so that both exist for the whole life of the object. OnCreate
  // already uses the tray icon through AddTrayIcon.
  m_pTrayIcon = new CTrayIcon;
  m_pFileBrowser = new CRecordedFileBrowser;
  // Paired with CoUninitialize in the destructor. COM counts these calls per thread, so the frame
  // has to be deleted on the thread that created it.
  CoInitialize(nullptr);
}

// The window has to be destroyed here at the latest: the object is still a CMainFrame, so its own
// OnDestroy runs. Once a base class destructor has begun, that handler is no longer reached.
CMainFrame::~CMainFrame() {
  // A frame whose window was never made or was not destroyed still gives its parts back.
  if (GetSafeHwnd()) DestroyWindow();
  if (m_hBoundProcess) CloseHandle(m_hBoundProcess);
  delete m_pTrayIcon;
  // After the window: the list views point at its items.
  delete m_pFileBrowser;
  CoUninitialize();
}

// Height in pixels of the strip at the top by which the window can be dragged. The table is
// indexed by the mode number and must keep that order: mode 1 has 49, modes 2 and 3 have none. A
// value that is not a layout mode gives 0 and never reaches the table.
int CMainFrame::GetDragStripHeight(int nMode) {
  static constexpr int kStrips[] = {64, 49, 0, 0, 71, 80};
  return IsLayoutMode(nMode) ? kStrips[nMode] : 0;
}

// Indexed by the mode number like the drag strips. Null means that the mode has no layout, and
// callers take it as having no background.
LPCWSTR CMainFrame::GetBackgroundTag(int nMode) {
  static constexpr LPCWSTR kTags[] = {u"IDP_BACKGROUND_IM_2ROW",   u"IDP_BACKGROUND_IM_2ROW_EX",
                                      u"IDP_BACKGROUND_IM_3ROW",   u"IDP_BACKGROUND_IM_3ROW_EX",
                                      u"IDP_BACKGROUND_STD_SMALL", u"IDP_BACKGROUND_STD_LARGE"};
  return IsLayoutMode(nMode) ? kTags[nMode] : nullptr;
}

// Builds the region of a mode from its background picture at the first request and keeps it for
// later ones. The map stays the owner, so callers take a copy for a window and do not delete the
// result.
CSkinRegion* CMainFrame::GetModeRegion(CUILayoutMgr* pLayout, int nMode) {
  LPCWSTR szTag = GetBackgroundTag(nMode);
  if (!szTag || !pLayout) return nullptr;
  auto& regions = ModeRegions();
  auto it = regions.find(nMode);
  if (it == regions.end()) {
    auto* pRegion = new CSkinRegion;
    pRegion->LoadFromTag(pLayout, szTag);
    it = regions.emplace(nMode, pRegion).first;
  }
  return it->second;
}

// CLumiskApp::ExitInstance calls this after the frame is destroyed. Clearing the map as well lets
// a later GetModeRegion build its regions anew.
void CMainFrame::ReleaseModeRegions() {
  for (auto& [nMode, pRegion] : ModeRegions()) delete pRegion;
  ModeRegions().clear();
}

// Compares this machine with the rows of the AVATAR section. A row is three keys with the same
// number, and it matches only when board, product and processor are all equal. A file that is
// missing, cannot be opened or is too large lists no machine.
BOOL CMainFrame::IsBlackListed(LPCWSTR szIniPath, const CString& strBaseBoard, const CString& strProduct,
                               const CString& strProcessor) {
  if (!PathFileExistsW(szIniPath)) return FALSE;
  // Each key of the section reads the file again: a list beyond any real one would hold the start.
  LARGE_INTEGER size = {};
  HANDLE hFile = CreateFileW(szIniPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
  const BOOL bSized = hFile != INVALID_HANDLE_VALUE && GetFileSizeEx(hFile, &size);
  if (hFile != INVALID_HANDLE_VALUE) CloseHandle(hFile);
  // A file of exactly 262144 bytes is still read; one byte more is refused.
  if (!bSized || size.QuadPart > kLargestBlackList) {
    DumpMsgW(u"black_list.ini is too large to read: no machine is listed\n");
    return FALSE;
  }
  CIniSection section(szIniPath, u"AVATAR", FALSE);
  // Three keys make a row, so 6 keys give the rows BLACK_0 and BLACK_1. The rows have to be
  // numbered from 0 without gaps, since the loop stops at this count.
  const int nRows = section.GetCount() / 3;
  for (int i = 0; i < nRows; ++i) {
    CString strKey;
    strKey.Format(u"BLACK_%u_BaseBoardProduct", static_cast<unsigned>(i));
    const CString strBoard = section.GetKeys().Lookup(strKey);
    strKey.Format(u"BLACK_%u_SystemProductName", static_cast<unsigned>(i));
    const CString strName = section.GetKeys().Lookup(strKey);
    strKey.Format(u"BLACK_%u_ProcessorName", static_cast<unsigned>(i));
    const CString strCpu = section.GetKeys().Lookup(strKey);
    if (strBoard == strBaseBoard && strName == strProduct && strCpu == strProcessor) return TRUE;
  }
  return FALSE;
}

// The order matters. The skin creates the controls that InitControls and InitFileKindCombo look
// up, and the settings sheet must exist before its count-down setting is read at the end.
int CMainFrame::OnCreate(LPCREATESTRUCTW lpCreateStruct) {
  (void)lpCreateStruct;
  // OnDestroy gives these two references back in the reverse order.
  CProgramLock::CaptureLock().AddRef();
  CProgramLock::ChannelLock().AddRef();
  CenterWindow();
  if (CMenu* pMenu = GetSystemMenu(FALSE)) {
    pMenu->DeleteMenu(SC_SIZE, MF_BYCOMMAND);
    pMenu->DeleteMenu(SC_MAXIMIZE, MF_BYCOMMAND);
  }
  DumpMsgW(u"CMainFrame - InitUIMgr - Begin");
  InitSkin(TRUE);
  DumpMsgW(u"CMainFrame - InitUIMgr - End");
  InitControls(TRUE);
  AddTrayIcon();
  InitFileKindCombo();
  // Returning 0 still lets the window open. The steps below are skipped in that case, so there is
  // then no settings sheet and no recorder object.
  if (!CreateEffectLists(TRUE)) return 0;
  CreateThumbListPreviews();
  __InitKVFxDec(TRUE);
  ResetEffectLists();
  RegisterSessionNotification(GetSafeHwnd(), NOTIFY_FOR_THIS_SESSION);
  SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, SPIF_SENDCHANGE);
  // ES_CONTINUOUS makes the request last until the next call with that flag, which OnDestroy makes
  // without the other two. Until then neither the system nor the display goes to sleep for
  // idleness.
  SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
  m_pSettingSheet = new CSettingSheetDlg(m_pLayoutHolder, this, 0);
  DumpMsgW(u"new CFxRecWrapper - Begin");
  m_pFxRecWrapper = new txapp::CFxRecWrapper(GetSafeHwnd());
  DumpMsgW(u"new CFxRecWrapper - End");
  __ReadAvatarBlackList();
  // Switched on from the last session: the count-down must exist for the commands to run it.
  if (m_pSettingSheet->GetCountDownEnable()) ToggleCountDown();
  return 0;
}

void CMainFrame::__ReadAvatarBlackList() {
  const CString strIni = GetProgramFolder() + kBlackListFile;
  // IsBlackListed tests for the file too. Testing here first saves the three hardware queries on a
  // machine without a list.
  if (!PathFileExistsW(strIni)) return;
  DumpMsgW(u"black_list - Begin");
  CString strBoard;
  CString strProduct;
  CString strProcessor;
  CWmiQuery::QueryBaseBoard board;
  board.GetBaseBoardProduct(&strBoard);
  CWmiQuery::QuerySystemProduct product;
  product.GetSystemProductName(&strProduct);
  CWmiQuery::QueryProcessor processor;
  processor.GetProcessorName(&strProcessor);
  m_bAvatarBlackListed = IsBlackListed(strIni, strBoard, strProduct, strProcessor);
  DumpMsgW(u"black_list - End");
}

// The three pictures sit in a shared object that outlives the frame. Setting each handle to null
// lets InitSkin call this before it fills them and OnDestroy call it again at the end.
void CMainFrame::__ReleaseThumbListPictures() {
  ThumbListResources& res = GetThumbListResources();
  for (HBITMAP* phPicture : {&res.hBlankThumbnail, &res.hVideoFileIcon, &res.hPlayThumb}) {
    if (*phPicture) DeleteObject(*phPicture);
    *phPicture = nullptr;
  }
}

// TRUE reads the skin, creates its controls and loads the shared pictures; FALSE takes the
// controls and the layout down. The copied bitmaps and the OEM logo are not part of the FALSE
// branch: OnDestroy deletes those itself.
BOOL CMainFrame::InitSkin(BOOL bCreate) {
  if (!bCreate) {
    // The factory was built on the layout manager, so the controls and the factory go before it.
    if (m_pCtrlFactory) m_pCtrlFactory->DestroyCtrl();
    delete m_pCtrlFactory;
    m_pCtrlFactory = nullptr;
    delete m_pUILayoutMgr;
    m_pUILayoutMgr = nullptr;
    return TRUE;
  }
  WCHAR szSkinFolder[MAX_PATH] = {};
  WCHAR szLayoutFolder[MAX_PATH] = {};
  WCHAR szHeader[MAX_PATH] = {};
  GetSkinFolder(szSkinFolder);
  GetSkinLayoutFolder(szLayoutFolder);
  GetResourceHeaderPath(szHeader);
  CString strLayoutFile = szSkinFolder;
  if (!strLayoutFile.IsEmpty() && strLayoutFile[strLayoutFile.GetLength() - 1] != u'/') strLayoutFile += u"/";
  strLayoutFile += kLayoutFile;
  m_rcLayout = CRect(0, 0, kLayoutWidth, kLayoutHeight);
  ViewTag* pView = m_pLayoutHolder ? m_pLayoutHolder->GetViewTag() : nullptr;
  m_pUILayoutMgr = new CUILayoutMgr(szLayoutFolder, strLayoutFile, pView, &m_rcLayout);
  m_pCtrlFactory = new CCtrlFactory(this, szLayoutFolder, m_pUILayoutMgr, pView);
  // Looked up, not loaded: the pictures of the other mode wait until it is shown.
  for (LPCWSTR szTag : kRequiredTags) {
    // The third letter tells the kind of tag: IDP_ names a picture, while IDR_ and the
    // PREVIEW_WINDOW names are rectangles. A tag of another form added to the table would be
    // looked up as a rectangle.
    const BOOL bFound = szTag[2] == u'P' ? m_pUILayoutMgr->HasImageTag(szTag) : m_pUILayoutMgr->HasRectTag(szTag);
    // A missing tag is only traced and the loop goes on, so one start reports all the gaps of a
    // skin.
    if (!bFound) {
      CString strTrace;
      strTrace.Format(u"CMainFrame: %s lacks %s: the window opens plain\n", kLayoutFile, szTag);
      OutputDebugStringW(strTrace);
    }
  }
  m_pUILayoutMgr->RefreshLayout(&m_rcLayout, nullptr, nullptr, nullptr, nullptr, 0);
  HBITMAP hBackground = nullptr;
  int nChanged = 0;
  // Before its first switch the frame has no layout of its own, and the switch gives the controls
  // the background of the one it shows: the first view's picture would be decoded for nothing.
  m_pUILayoutMgr->SDPaintView(nullptr, &m_rcLayout, m_eCurMode,
                              IsLayoutMode(m_eCurMode) ? &hBackground : nullptr, &nChanged, 0);
  LOGFONTW font = {};
  if (CFont* pFont = GetBrandFont1Small()) pFont->GetLogFont(&font);
  m_pCtrlFactory->CreateCtrl(&font, hBackground, AfxGetResourceHandle(), szHeader);
  for (const IconStyle& style : kIconStyles) {
    HBITMAP frames[4] = {};
    static constexpr LPCWSTR kStates[] = {u"SELECT", u"NORMAL", u"HIGHLIGHT", u"SELECT_AND_SHINE"};
    // The order of kStates has to match the last four arguments of RegisterItemStyle: select,
    // normal, highlight, select and shine. A state without a picture is passed on as null.
    for (int i = 0; i < 4; ++i) {
      CString strTag = style.szPrefix;
      strTag += kStates[i];
      m_pUILayoutMgr->LoadImageTag(strTag, frames[i]);
    }
    CListViewBase::RegisterItemStyle(style.szName, style.nWidth, style.nHeight, 2, frames[0], frames[1],
                                     frames[2], frames[3]);
  }
  for (int i = 0; i < 4; ++i) {
    HBITMAP hBitmap = nullptr;
    if (m_pUILayoutMgr->LoadImageTag(kDropDownTags[i], hBitmap) && hBitmap) {
      // A copy, because the loaded bitmap belongs to the layout manager. The frame owns the
      // copies, and OnDestroy deletes them after the skin has gone.
      m_hDropDownBitmaps[i] = CopyBitmap(hBitmap, FALSE);
    }
  }
  // The rooms' shared pictures, copies of the frame's own: the layout's go with the skin.
  __ReleaseThumbListPictures();
  ThumbListResources& res = GetThumbListResources();
  for (auto [szTag, phPicture] : {std::pair{u"IDP_BLANK_THUMBNAIL", &res.hBlankThumbnail},
                                  std::pair{u"IDP_VIDEO_FILE_ICON", &res.hVideoFileIcon},
                                  std::pair{u"IDP_PLAY_THUMB", &res.hPlayThumb}}) {
    HBITMAP hBitmap = nullptr;
    if (m_pUILayoutMgr->LoadImageTag(szTag, hBitmap) && hBitmap) *phPicture = CopyBitmap(hBitmap, FALSE);
  }
  BOOL bOemLogo = FALSE;
  GetRegSettingBool(&bOemLogo, u"oemlogo", FALSE);
  const CString strOemLogo = GetProgramFolder() + kOemLogoFile;
  // The logo needs both the registry setting and the file; with either one missing m_hOemLogo is
  // not loaded and __PaintOemLogo draws nothing.
  if (bOemLogo && PathFileExistsW(strOemLogo)) {
    UINT nWidth = 0;
    UINT nHeight = 0;
    m_hOemLogo = LoadBitmapFromFile(strOemLogo, &nWidth, &nHeight);
    // Alpha blending in GDI expects colours already multiplied by their alpha; without this step
    // half-transparent edges would come out too bright.
    if (m_hOemLogo) PremultiplyBitmapAlpha(m_hOemLogo);
  }
  return TRUE;
}

// Null when there is no such control or when it is not a CGButton. A skin may leave a button out,
// so the result has to be tested before use.
CGButton* CMainFrame::GetButton(UINT nId) const {
  return dynamic_cast<CGButton*>(GetDlgItem(static_cast<int>(nId)));
}

// Finds a control by its name in the skin, where GetButton goes by number. Null before
// InitSkin(TRUE) and after InitSkin(FALSE), when there is no factory.
CWnd* CMainFrame::GetControl(LPCWSTR szName) const {
  return m_pCtrlFactory ? m_pCtrlFactory->GetCtrl(szName) : nullptr;
}

void CMainFrame::__ShowControl(UINT nId, BOOL bShow) {
  if (CWnd* pWnd = GetDlgItem(static_cast<int>(nId))) pWnd->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
}

void CMainFrame::__EnableControl(UINT nId, BOOL bEnable) {
  if (CWnd* pWnd = GetDlgItem(static_cast<int>(nId))) pWnd->EnableWindow(bEnable);
}

// TRUE finishes the controls that the skin has made and adds the elapsed-time label; FALSE removes
// that label only, since the other controls belong to the factory. TRUE therefore has to follow
// InitSkin(TRUE).
BOOL CMainFrame::InitControls(BOOL bCreate) {
  if (!bCreate) {
    if (m_pElapsedLabel) {
      m_pElapsedLabel->DestroyWindow();
      delete m_pElapsedLabel;
      m_pElapsedLabel = nullptr;
    }
    return TRUE;
  }
  for (const BoundButton& bound : kBoundButtons) {
    CGButton* pButton = GetButton(bound.nId);
    // A button that this skin does not have is passed over.
    if (!pButton) continue;
    if (bound.bTooltip) pButton->SetTooltip(u"");
    if (bound.bTextColour) pButton->SetTextColor(GetDefaultButtonTextColor());
    if (bound.nText) pButton->SetWindowTextW(bound.nText);
  }
  if (CGButton* pFrameTab = GetButton(IDC_BUTTON_TAB_FRAME)) pFrameTab->SetCheck(1);
  for (UINT nId : kHiddenControls) __ShowControl(nId, FALSE);
  __EnableControl(IDC_BUTTON_MAINFRAME_ABOUT, FALSE);
  if (CGButton* pOpen = GetButton(IDC_BUTTON_FREE_HAND_DRAW_OPEN)) pOpen->SetFont(GetBrandFont1());
  if (CGButton* pClose = GetButton(IDC_BUTTON_FREE_HAND_DRAW_CLOSE)) pClose->SetFont(GetBrandFont1());
  if (auto* pCaption = dynamic_cast<CGStatic*>(GetDlgItem(IDS_EMOTION_ROOM_CAPTION))) {
    pCaption->SetTextViewStyle(TRUE, TRUE, TRUE);
    pCaption->SetTextColor(RGB(255, 255, 255));
  }
  if (auto* pAll = dynamic_cast<CGStatic*>(GetDlgItem(IDS_COMBOBOX_ALL_CAPTURE_TEXT))) {
    pAll->SetTextColor(RGB(255, 255, 255));
  }
  // The elapsed time of a recording has its own label; the skin's static of the same id gives way.
  if (CWnd* pSkinLabel = GetDlgItem(kElapsedLabelId)) pSkinLabel->ShowWindow(SW_HIDE);
  m_pElapsedLabel = new CTextStatic;
  if (m_pElapsedLabel->Create(this, kElapsedLabelId)) {
    m_pElapsedLabel->SetTextColor(RGB(255, 255, 255));
    m_pElapsedLabel->SetText(u"00:00:00");
    m_pElapsedLabel->ShowWindow(SW_HIDE);
  }
  return TRUE;
}

void CMainFrame::AddTrayIcon() {
  m_pTrayIcon->SetIcon(AfxGetApp() ? AfxGetApp()->LoadIcon(kTrayIconId) : nullptr, kTrayIconNumber);
  m_pTrayIcon->SetTooltip(GetAppTitle());
  m_pTrayIcon->SetNotifyTarget(GetSafeHwnd(), WM_TRAYICON_NOTIFY);
}

// The position of an entry in the box is the filter value: m_nFileKindFilter selects by position.
// The strings 255, 257 and 256 therefore stand in the order of the filter values, not of their
// numbers.
void CMainFrame::InitFileKindCombo() {
  auto* pCombo = dynamic_cast<CGComboBox*>(GetDlgItem(IDC_COMBOBOX_FILE_KIND));
  if (!pCombo) return;
  pCombo->SetFont(GetBrandFont1Small());
  static constexpr UINT kKinds[] = {255, 257, 256};
  for (UINT nString : kKinds) {
    CString strKind;
    // A string that cannot be loaded still adds an empty entry, because leaving it out would shift
    // the positions of those after it.
    if (!strKind.LoadString(nString)) strKind.Empty();
    pCombo->AddString(strKind);
  }
  pCombo->SetCurSel(m_nFileKindFilter);
  pCombo->ShowWindow(SW_HIDE);
}

namespace {

// Which busy flag keeps a list from drawing while its items are being replaced.
constexpr int kListBusyFlag[CMainFrame::kListCount] = {0, 1, 1, 1, 1, 2, 2};

// The list's own picture of an item; none while the list is busy, so that a list being refilled
// never draws an item that is going away.
template <int N>
BOOL ListItemPicture(int nItem, HBITMAP* phPicture, void* pContext) {
  if (!phPicture) return FALSE;
  *phPicture = nullptr;
  // The context has to be the frame passed as a CWnd pointer. It is cast back to exactly that type
  // first, because a void pointer carries no type; dynamic_cast then checks that it really is the
  // main frame.
  auto* pFrame = dynamic_cast<CMainFrame*>(static_cast<CWnd*>(pContext));
  if (!pFrame || pFrame->IsListBusy(kListBusyFlag[N])) return FALSE;
  IListView* pList = pFrame->GetList(N);
  if (!pList) return FALSE;
  *phPicture = pList->RenderItemBitmap(nItem);
  return *phPicture != nullptr;
}

// The picture callback is told the item but not the list, so each list gets its own function with
// the list number built in. The sequence 0, 1, 2 and so on becomes the addresses of
// ListItemPicture<0>, ListItemPicture<1>, ListItemPicture<2>, at the index of their list.
template <int... N>
constexpr std::array<ITEMINFOPROC, sizeof...(N)> MakeListItemPictures(std::integer_sequence<int, N...>) {
  return {&ListItemPicture<N>...};
}
constexpr auto kListItemPictures = MakeListItemPictures(std::make_integer_sequence<int, CMainFrame::kListCount>());

}  // namespace

// Builds each list in layers: the list itself, around it the decorator with the scroll bar, and
// for lists with an order name a second decorator. FALSE destroys them again. It skips lists that
// were never made, so it also serves to clean up after a failure halfway.
BOOL CMainFrame::CreateEffectLists(BOOL bCreate) {
  if (!bCreate) {
    for (IListView*& pList : m_lists) {
      if (pList) pList->DestroyWindow();
      delete pList;
      pList = nullptr;
    }
    // The bars come from the animation decorators and are not the frame's to delete, so only the
    // pointers are cleared.
    for (CWnd*& pBar : m_listBars) pBar = nullptr;
    return TRUE;
  }
  // nArgs goes to the constructor of the list, where a plain list uses only the first two values.
  // Orientation 0 goes with an upright track such as 18 x 208, and 1 with a lying one such as 208
  // x 18. A null szOrder leaves out the order decorator.
  struct ListPlan {
    UINT nId;
    BOOL bDrag;
    int nArgs[3];
    RECT track;
    RECT full;
    int nOrientation;
    LPCWSTR szOrder;
  };
  // The row number is the list number used for m_lists, m_listBars and kListBusyFlag, so rows must
  // keep the order of the kList values.
  static const ListPlan kPlans[kListCount] = {
      {163, FALSE, {1, 1, 0}, {0, 0, 18, 208}, {0, 0, 20, 753}, 0, u"Emotion"},
      {1021, FALSE, {1, 1, 0}, {0, 0, 208, 18}, {0, 0, 657, 20}, 1, u"Avatar"},
      {166, FALSE, {1, 1, 0}, {0, 0, 208, 18}, {0, 0, 657, 20}, 1, u"Frame"},
      {305, FALSE, {1, 1, 0}, {0, 0, 208, 18}, {0, 0, 657, 20}, 1, u"Effect"},
      {306, FALSE, {1, 1, 0}, {0, 0, 208, 18}, {0, 0, 657, 20}, 1, u"Distortion"},
      {316, TRUE, {0, 0, 0}, {0, 0, 208, 18}, {0, 0, 657, 20}, 1, nullptr},
      {304, TRUE, {0, 1, 1}, {0, 0, 18, 116}, {0, 0, 20, 724}, 0, nullptr},
  };
  for (int i = 0; i < kListCount; ++i) {
    const ListPlan& plan = kPlans[i];
    std::unique_ptr<IListView> pList;
    if (plan.bDrag) {
      pList = std::make_unique<CDragEffectListCtrl>(this, plan.nArgs[0], plan.nArgs[1], plan.nArgs[2]);
    } else {
      pList = std::make_unique<CEffectListCtrl>(this, plan.nArgs[0], plan.nArgs[1]);
    }
    auto pAnimated =
        std::make_unique<CListViewAnimDecorator>(this, pList, &plan.track, &plan.full, plan.nOrientation);
    // Fetched while the pointer still has the type of the decorator, because the next line stores
    // it as a plain IListView. The decorator must also have taken the inner list out of pList by
    // now: the assignment deletes whatever pList still holds.
    m_listBars[i] = pAnimated->GetScrollBar();
    pList = std::move(pAnimated);
    if (plan.szOrder) pList = std::make_unique<CListViewOrderDecorator>(pList, plan.szOrder);
    if (!pList->Create(WS_CHILD | WS_VISIBLE | 0x114, this, plan.nId, FALSE)) {
      // Destroys the lists finished so far. The one that failed is not in m_lists yet, and its
      // unique_ptr deletes it on return.
      CreateEffectLists(FALSE);
      return FALSE;
    }
    // From here on m_lists owns the list, and CreateEffectLists(FALSE) deletes it.
    m_lists[i] = pList.release();
  }
  // Emotion, on-hold and recorded-file lists start shown; the tabs show the other four. The
  // effect and recorded-file lists ask the frame for their tips.
  for (int i = 0; i < kListCount; ++i) {
    const BOOL bShow = i == kListEmotion || i == kListOnHold || i == kListFiles;
    const DWORD dwTips = i != kListOnHold ? LVS_EX_INFOTIP : 0;
    m_lists[i]->Setup(dwTips, kListItemPictures[i], bShow, FALSE);
  }
  return TRUE;
}

// Cuts the part of the window's background that lies under a room and blends the room's panel over
// it, so that the room seems transparent. Whenever that is not possible the panel comes back
// unchanged. The caller must not delete the result: a new picture is kept in m_roomBackgrounds
// until OnDestroy.
HBITMAP CMainFrame::MakeRoomBackground(const CRect& rcRoom, HBITMAP hPanel) {
  HBITMAP hWindow = nullptr;
  if (!m_pUILayoutMgr || !GetBackgroundTag(m_eCurMode) ||
      !m_pUILayoutMgr->LoadImageTag(GetBackgroundTag(m_eCurMode), hWindow) || !hWindow) {
    return hPanel;
  }
  HBITMAP hRoom = CopyBitmapRect(hWindow, rcRoom.left, rcRoom.top, rcRoom.Width(), rcRoom.Height(), FALSE);
  if (!hRoom) return hPanel;
  if (hPanel) {
    HDC hDC = CreateCompatibleDC(nullptr);
    HGDIOBJ hOld = SelectObject(hDC, hRoom);
    AlphaBlendBitmap(hDC, 0, 0, rcRoom.Width(), rcRoom.Height(), hPanel, 0, 0);
    // The room picture has to leave this device context before others use it, since GDI lets a
    // bitmap be selected into only one at a time.
    SelectObject(hDC, hOld);
    DeleteDC(hDC);
  }
  m_roomBackgrounds.push_back(hRoom);
  return hRoom;
}

// nList indexes both arrays without a check, so it must be one of the kList numbers. The scroll
// bar is a window of its own and does not follow the list, hence the second call.
void CMainFrame::ShowList(int nList, BOOL bShow) {
  if (IListView* pList = m_lists[nList]) pList->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
  if (CWnd* pBar = m_listBars[nList]; pBar && pBar->GetSafeHwnd())
    pBar->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
}

// Takes down everything that OnCreate and the later mode switches made. The order keeps pointers
// valid: drawing windows before the mode objects, lists before the items they show, and the
// program locks last, after the base class has finished.
void CMainFrame::OnDestroy() {
  // Before the mode objects their drawing controls point to.
  __DestroyDrawingWindows();
  __ReleaseSwitchParts();
  SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, SPIF_SENDCHANGE);
  // ES_CONTINUOUS alone withdraws the request made in OnCreate, so the system may sleep again.
  SetThreadExecutionState(ES_CONTINUOUS);
  UnregisterSessionNotification(GetSafeHwnd());
  __StopThumbnailTimer();
  if (m_nWaitSwitchTimer) KillTimer(kTimerWaitSwitch);
  m_nWaitSwitchTimer = 0;
  if (m_nBurstTimer) KillTimer(kTimerBurst);
  m_nBurstTimer = 0;
  if (m_pModalOverlay) {
    if (m_pModalOverlay->GetSafeHwnd()) m_pModalOverlay->DestroyWindow();
    delete m_pModalOverlay;
    m_pModalOverlay = nullptr;
  }
  // A recording still running ends with its files kept: its last part is whole once stopped.
  if (m_bRecording) __StopRecord(TRUE, TRUE);
  delete m_pStandAloneModeInstance;
  m_pStandAloneModeInstance = nullptr;
  // A running count-down is cancelled before its object is deleted.
  if (m_pCountDown && m_pCountDown->IsRunning()) m_pCountDown->Cancel();
  delete m_pCountDown;
  m_pCountDown = nullptr;
  CreateEffectLists(FALSE);
  // After the lists: their items point into it.
  delete m_pOnHoldList;
  m_pOnHoldList = nullptr;
  ClearUserEffectItems();
  m_pMoreEmotions.reset();
  m_pMoreFrames.reset();
  if (m_hMoreEffectsThumb) DeleteObject(m_hMoreEffectsThumb);
  m_hMoreEffectsThumb = nullptr;
  LoadAvatarModels(FALSE);
  __InitKVFxDec(FALSE);
  DeleteThumbListPreviews();
  for (HBITMAP hRoom : m_roomBackgrounds) DeleteObject(hRoom);
  m_roomBackgrounds.clear();
  InitSkin(FALSE);
  for (HBITMAP& hBitmap : m_hDropDownBitmaps) {
    if (hBitmap) DeleteObject(hBitmap);
    hBitmap = nullptr;
  }
  __ReleaseThumbListPictures();
  if (m_hOemLogo) DeleteObject(m_hOemLogo);
  m_hOemLogo = nullptr;
  delete m_pSettingSheet;
  m_pSettingSheet = nullptr;
  if (m_pTrayIcon && m_pTrayIcon->IsShown()) m_pTrayIcon->RemoveIcon();
  delete m_pFxRecWrapper;
  m_pFxRecWrapper = nullptr;
  InitControls(FALSE);
  CModeBase::ReleaseSoundPlayer();
  CFrameWnd::OnDestroy();
  CProgramLock::ChannelLock().Release();
  CProgramLock::CaptureLock().Release();
}

// TRUE tells the system that the background is done although nothing was erased. OnPaint covers
// the area itself, and erasing first would make the window flicker.
BOOL CMainFrame::OnEraseBkgnd(CDC* pDC) {
  (void)pDC;
  return TRUE;
}

// A change of layout takes two paints. In the first, nChanged is set: the controls are moved, the
// window gets its new shape and the method returns after asking for another paint. The second
// finds nothing changed, starts the steps waiting for the first paint and draws the logo and the
// caption.
void CMainFrame::OnPaint() {
  CPaintDC dc(this);
  if (m_bAbortRequested) {
    // The abandoned switch goes no further: its independent steps are not started.
    EndAbandonedSwitch();
    m_bFirstPaintPending = FALSE;
  }
  CRect rcClient;
  GetClientRect(&rcClient);
  int nChanged = 0;
  DumpMsgW(u"m_pUILayoutMgr->SDPaintView - Begin");
  // Without a layout manager the result is set to -1, which leads to the plain fill below in the
  // same way as a failed paint.
  const long nPainted =
      m_pUILayoutMgr ? m_pUILayoutMgr->SDPaintView(&dc, &m_rcLayout, m_eCurMode, nullptr, &nChanged, 0) : -1;
  DumpMsgW(u"m_pUILayoutMgr->SDPaintView - End");
  HBITMAP hBackground = nullptr;
  const BOOL bHasBackground = m_pUILayoutMgr && GetBackgroundTag(m_eCurMode) &&
                              m_pUILayoutMgr->LoadImageTag(GetBackgroundTag(m_eCurMode), hBackground);
  if (nPainted < 0 || !bHasBackground) {
    // A skin that cannot be used still gives a window a user can close.
    CBrush brush(kPlainFace);
    dc.FillRect(&rcClient, static_cast<HBRUSH>(brush.GetSafeHandle()));
  }
  if (nChanged) {
    // The Readme button, which the logo stands next to, may be moved by the next line, so the
    // place of the logo has to be worked out again.
    m_bOemLogoPlaced = FALSE;
    if (m_pCtrlFactory) m_pCtrlFactory->MoveCtrl(m_rcLayout, GetModeLayoutKind(m_eCurMode), 0);
    // The old shape is taken off first, so that a mode without a region of its own gets the full
    // rectangle and not the outline of the last mode.
    SetWindowRgn(nullptr, FALSE);
    CSkinRegion* pRegion = bHasBackground ? GetModeRegion(m_pUILayoutMgr, m_eCurMode) : nullptr;
    // The system owns a region once SetWindowRgn has accepted it, so the window gets a copy and
    // the cached region stays usable for the next switch.
    if (HRGN hRegion = pRegion ? pRegion->CopyRegion() : nullptr) SetWindowRgn(hRegion, FALSE);
    Invalidate(FALSE);
    return;
  }
  if (m_bFirstPaintPending) {
    // Cleared before posting, so that the follow-up work is started once and not by each later
    // paint. The messages are posted, not sent, to let this paint finish first.
    m_bFirstPaintPending = FALSE;
    if (m_bIMRelayoutRunning) {
      PostMessage(WM_IM_RELAYOUT_DONE);
    } else {
      m_nUIIndependentStep = 1;
      PostMessage(WM_UI_INDEPENDENT_UPDATE);
    }
  }
  __PaintOemLogo(&dc);
  __PaintCaption(&dc);
}

// Draws the logo left of the Readme button, in the stand-alone layouts only. The rectangle is
// worked out once and kept until OnPaint sees a layout change.
void CMainFrame::__PaintOemLogo(CDC* pDC) {
  if (!m_hOemLogo || !IsStandAloneMode(m_eCurMode)) return;
  if (!m_bOemLogoPlaced) {
    int nWidth = 0;
    int nHeight = 0;
    GetBitmapSize(m_hOemLogo, &nWidth, &nHeight);
    // Scales the width with the height: a logo of 120 x 40 becomes 120 * 20 / 40 = 60 wide and 20
    // high. With the Readme button at x = 500 it then spans 436 to 496. A height of 0 is kept away
    // from the division.
    if (nHeight != kOemLogoHeight && nHeight > 0) nWidth = nWidth * kOemLogoHeight / nHeight;
    CRect rcReadme;
    if (CWnd* pReadme = GetDlgItem(IDC_BUTTON_README)) {
      pReadme->GetWindowRect(&rcReadme);
      ScreenToClient(&rcReadme);
    }
    m_rcOemLogo = CRect(rcReadme.left - kOemLogoGap - nWidth, kOemLogoTop, rcReadme.left - kOemLogoGap,
                        kOemLogoTop + kOemLogoHeight);
    m_bOemLogoPlaced = TRUE;
  }
  DrawBitmapFitted(pDC->GetSafeHdc(), m_hOemLogo, m_rcOemLogo.left, m_rcOemLogo.top, m_rcOemLogo.Width(),
                   m_rcOemLogo.Height(), FALSE, 0, 0, 0, 0);
}

// Draws the caption into the rectangle that the skin names for the current mode. Without a layout,
// a string or a rectangle nothing is drawn.
void CMainFrame::__PaintCaption(CDC* pDC) {
  if (!m_pUILayoutMgr || m_eCurMode == kModeNone) return;
  CString strCaption;
  const BOOL bStandAlone = IsStandAloneMode(m_eCurMode);
  if (!strCaption.LoadString(bStandAlone ? kStandAloneCaption : kIMCaption)) return;
  LPCWSTR szTag = m_eCurMode == kModeStandAloneSmall   ? u"IDR_STD_SMALL_UI_CAPTION"
                  : m_eCurMode == kModeStandAloneLarge ? u"IDR_STD_LARGE_UI_CAPTION"
                  : m_eCurMode == kModeIMTwoRows       ? u"IDR_IM_LARGE_UI_CAPTION"
                                                       : u"IDR_IM_SMALL_UI_CAPTION";
  CRect rcCaption = m_pUILayoutMgr->GetRectTag(szTag);
  if (rcCaption.IsRectEmpty()) return;
  CFont* pFont = m_eCurMode == kModeIMTwoRowsSmallIcons ? GetBrandFont2Small() : GetBrandFont3();
  HGDIOBJ hOld = pFont ? ::SelectObject(pDC->GetSafeHdc(), static_cast<HFONT>(*pFont)) : nullptr;
  pDC->SetTextColor(RGB(255, 255, 255));
  pDC->SetBkMode(TRANSPARENT);
  // DT_VCENTER works for a single line only, so text that may wrap is measured first with
  // DT_CALCRECT and then moved to the middle. A text of 120 x 30 in a rectangle of 200 x 40 is
  // shifted by 40 and 5.
  if (bStandAlone) {
    CRect rcText(0, 0, rcCaption.Width(), rcCaption.Height());
    pDC->DrawText(strCaption, -1, &rcText, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
    rcText.OffsetRect(rcCaption.left + (rcCaption.Width() - rcText.Width()) / 2,
                      rcCaption.top + (rcCaption.Height() - rcText.Height()) / 2);
    pDC->DrawText(strCaption, -1, &rcText, DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
  } else {
    pDC->DrawText(strCaption, -1, &rcCaption, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
  }
  // The earlier font goes back in, so that the device context no longer holds the shared brand
  // font when it is released.
  if (hOld) ::SelectObject(pDC->GetSafeHdc(), hOld);
}

// Answering HTCAPTION makes the system move the window as if by a title bar, which this popup
// window does not have. With the top edge at 100 and a strip of 49, the rows 101 to 148 drag the
// window. All other points count as client area.
LRESULT CMainFrame::OnNcHitTest(CPoint point) {
  CRect rcWindow;
  GetWindowRect(&rcWindow);
  const int nStrip = GetDragStripHeight(m_eCurMode);
  if (nStrip > 0 && point.x > rcWindow.left && point.x < rcWindow.right && point.y > rcWindow.top &&
      point.y < rcWindow.top + nStrip) {
    return HTCAPTION;
  }
  return HTCLIENT;
}

// Prepares the window for a modal dialog: the preview is hidden, the lists stop giving out
// pictures, the thumbnail timer stops and a dark overlay covers the client area. An overlay
// already in place means that this has been done, and the call returns.
void CMainFrame::BeginModal() {
  if (m_pModalOverlay) return;
  Invalidate(FALSE);
  // Paints at once, before the lists turn busy and the overlay goes up.
  UpdateWindow();
  if (!IsIMMode(m_eCurMode) && m_pStandAloneModeInstance)
    m_pStandAloneModeInstance->ShowPreviewWindow(SW_HIDE);
  __SetListsBusy(TRUE);
  __StopThumbnailTimer();
  m_pModalOverlay = new CAlphaStatic;
  CRect rcClient;
  GetClientRect(&rcClient);
  if (!m_pModalOverlay->Create(this, kOverlayId, rcClient, RGB(50, 50, 50), 150)) {
    delete m_pModalOverlay;
    m_pModalOverlay = nullptr;
  }
  __ShowControl(IDC_BUTTON_SNAPSHOT, FALSE);
}

// Takes the overlay away before the lists and the thumbnail timer run again, and shows the preview
// last.
void CMainFrame::EndModal() {
  if (!m_pModalOverlay) return;
  __ShowControl(IDC_BUTTON_SNAPSHOT, TRUE);
  if (m_pModalOverlay->GetSafeHwnd()) m_pModalOverlay->DestroyWindow();
  delete m_pModalOverlay;
  m_pModalOverlay = nullptr;
  __SetListsBusy(FALSE);
  __StartThumbnailTimer();
  if (!IsIMMode(m_eCurMode) && m_pStandAloneModeInstance)
    m_pStandAloneModeInstance->ShowPreviewWindow(SW_SHOW);
}

// Shows the box between BeginModal and EndModal, so the window lies dimmed behind it. MessageBoxW
// returns only when the user has answered, which is when the window is restored.
int CMainFrame::MessageBoxText(LPCWSTR szText, UINT nType, UINT nHelpId) {
  (void)nHelpId;
  BeginModal();
  const int nResult = MessageBoxW(GetSafeHwnd(), szText, GetAppTitle(), nType);
  EndModal();
  return nResult;
}

int CMainFrame::MessageBoxId(UINT nStringId, UINT nType, UINT nHelpId) {
  CString strText;
  // If the string cannot be loaded its number is shown instead, for example "790", so that the box
  // is not left empty.
  if (!strText.LoadString(nStringId)) strText.Format(u"%u", nStringId);
  return MessageBoxText(strText, nType, nHelpId);
}

void CMainFrame::ShowWaitCursor() {
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

void CMainFrame::ShowArrowCursor() {
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

// Shows the backdrop first and then raises the frame, so the frame ends up above it. The preview
// is placed last, once the frame is on the screen. Hiding or minimising leaves the backdrop and
// the preview as they are.
BOOL CMainFrame::ShowWindowEx(int nCmdShow) {
  const BOOL bShowing = nCmdShow == SW_SHOWNORMAL || nCmdShow == SW_SHOW || nCmdShow == SW_RESTORE;
  if (bShowing) {
    if (CLumiskApp* pApp = dynamic_cast<CLumiskApp*>(AfxGetApp())) pApp->ShowBackdropWindow(nCmdShow);
  }
  const BOOL bResult = ShowWindow(nCmdShow);
  BringWindowToTop();
  if (bShowing && m_pStandAloneModeInstance) m_pStandAloneModeInstance->PlacePreviewWindow(m_eCurMode, 0);
  return bResult;
}

void CMainFrame::SetWindowRectangle(const CRect& rect, int nLayoutKind) {
  // Both values are stored before MoveWindow, because that call sends window messages before it
  // returns and their handlers should find the new values.
  m_rcWindow = rect;
  m_nLayoutKind = nLayoutKind;
  MoveWindow(&rect, TRUE);
}

// Saves the corner separately for IM and stand-alone use; in a mode that is neither, nothing is
// written. Negative values become 0, so a window at (-8, 120) is saved as (0, 120).
void CMainFrame::SaveTopLeft() {
  CRect rcWindow;
  GetWindowRect(&rcWindow);
  POINT pt = {std::max<LONG>(rcWindow.left, 0), std::max<LONG>(rcWindow.top, 0)};
  if (IsIMMode(m_eCurMode)) {
    SetIMTopLeft(&pt);
  } else if (IsStandAloneMode(m_eCurMode)) {
    SetStandaloneTopLeft(&pt);
  }
}

// In IM mode the window goes to the tray, in the other modes to the task bar.
void CMainFrame::OnMinimize() {
  if (IsIMMode(m_eCurMode)) {
    __MinimizeToTray();
    return;
  }
  ShowWindow(SW_MINIMIZE);
}

// Sets all the flags at once. The lists share them through kListBusyFlag, and while a flag is set
// ListItemPicture returns no picture for its lists.
void CMainFrame::__SetListsBusy(BOOL bBusy) {
  for (BOOL& bFlag : m_bListBusy) bFlag = bBusy;
}

// The stored number shows whether the timer runs, so repeated starts neither add a timer nor
// restart the period.
void CMainFrame::__StartThumbnailTimer() {
  if (!m_nThumbnailTimer) m_nThumbnailTimer = SetTimer(kTimerThumbnails, kThumbnailsMs);
}

void CMainFrame::__StopThumbnailTimer() {
  if (m_nThumbnailTimer) KillTimer(kTimerThumbnails);
  // Has to be 0 again, or the next __StartThumbnailTimer would take the timer as still running.
  m_nThumbnailTimer = 0;
}
