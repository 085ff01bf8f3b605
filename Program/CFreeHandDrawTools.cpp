/*
 * Keeps the chosen colour, pen, stamp and eraser as zero-based indices and applies them to the
 * drawer. The host window first calls SetupButtons, which collects the buttons by command id;
 * OnToolCommand later turns an id back into an index, checks that button and applies the choice.
 * ApplyRemembered at showing and SaveRemembered at hiding move the indices from and to the
 * registry settings. Mouse points reach the drawer as fractions of the area.
 */
#include "Program/CFreeHandDrawTools.h"

#include "Program/CMainFrame.h"
#include "Program/Common/RegSetting.h"
#include "outside/CtrlFactory/CGButton.h"

namespace {

// A COLORREF is 0x00BBGGRR, so the first entry is red and the sixth blue. The position is both the
// button's index and the saved value: reordering the table changes what a saved index selects.
constexpr COLORREF kColors[CFreeHandDrawTools::kColorCount] = {
    0x000000FF, 0x00007DFF, 0x0000FFFF, 0x0000FF06, 0x00FFFF00, 0x00FF0000, 0x00FF00FF, 0x00FFFFFF,
    0x007575FC, 0x0083C0FE, 0x007FFEFE, 0x007EFD81, 0x00FDFD8A, 0x00FF8787, 0x00FF80FF, 0x008E8E8E,
    0x000101A7, 0x00045BB6, 0x0001A5A5, 0x00019305, 0x009A9A02, 0x00980202, 0x00930193, 0x00000000};
constexpr float kPenWidths[CFreeHandDrawTools::kPenCount] = {6, 10, 14, 18, 22, 26, 30};
constexpr float kEraserWidths[CFreeHandDrawTools::kEraserCount] = {1, 3, 6, 10, 15, 21, 28, 36, 80, 160};

constexpr LPCWSTR kPenColorIndex = u"PenColorIndex";
constexpr LPCWSTR kPenWidthIndex = u"PenWidthIndex";
constexpr LPCWSTR kStampStyleIndex = u"StampStyleIndex";
constexpr LPCWSTR kEraserWidthIndex = u"EraserWidthIndex";

// The buttons of a group run in two blocks of commands: the first nine, then the rest.
UINT CommandOf(int n, int nCount, UINT nFirstNine, UINT nRest) {
  // n counts from 1, and 0 stands for no command. For colours, 9 gives 1070 + 8 = 1078, 10 starts
  // the second block at 1461 and 24 ends it at 1475, just before the stamps' second block.
  if (n < 1 || n > nCount) return 0;
  return n <= 9 ? nFirstNine + static_cast<UINT>(n - 1) : nRest + static_cast<UINT>(n - 10);
}

// n-1 when the command is the n-th of the group, else -1.
int IndexOf(UINT nId, int nCount, UINT (*pfnCommand)(int)) {
  // Searching with the same function that makes the ids keeps both directions in step.
  for (int n = 1; n <= nCount; ++n) {
    if (pfnCommand(n) == nId) return n - 1;
  }
  return -1;
}

template <class Table>
auto EntryOr0(const Table& table, int nIndex) {
  // The array comes by reference, so sizeof sees all of it and the count follows the table. For
  // the 24 colours, -1 and 24 both give entry 0.
  constexpr int nCount = static_cast<int>(sizeof(Table) / sizeof(table[0]));
  return table[nIndex >= 0 && nIndex < nCount ? nIndex : 0];
}

float Fraction(LONG nValue, int nSize) {
  // Callers rule out a size of 0 first. 80 of 320 gives 0.25; a point outside the area gives less
  // than 0 or more than 1.
  return static_cast<float>(nValue) / static_cast<float>(nSize);
}

}  // namespace

COLORREF CFreeHandDrawTools::GetColor(int nIndex) {
  return EntryOr0(kColors, nIndex);
}

DWORD CFreeHandDrawTools::ToArgb(COLORREF color) {
  // Red and blue change places and the alpha is opaque: 0x00007DFF becomes 0xFFFF7D00.
  return 0xFF000000u | (static_cast<DWORD>(GetRValue(color)) << 16) | (static_cast<DWORD>(GetGValue(color)) << 8) |
         GetBValue(color);
}

float CFreeHandDrawTools::GetPenWidth(int nIndex) {
  return EntryOr0(kPenWidths, nIndex);
}

float CFreeHandDrawTools::GetEraserWidth(int nIndex) {
  return EntryOr0(kEraserWidths, nIndex);
}

int CFreeHandDrawTools::ReadIndex(LPCWSTR szName, DWORD dwDefault, int nCount) {
  DWORD dwValue = dwDefault;
  GetRegSettingDWORD(&dwValue, szName, dwDefault);
  // A value out of range gives 0, not dwDefault: with 24 colours, 24 and 0xFFFFFFFF both become 0.
  return dwValue < static_cast<DWORD>(nCount) ? static_cast<int>(dwValue) : 0;
}

UINT CFreeHandDrawTools::GetColorCommand(int n) {
  return CommandOf(n, kColorCount, 1070, 1461);
}

UINT CFreeHandDrawTools::GetPenCommand(int n) {
  return n >= 1 && n <= kPenCount ? 1121 + static_cast<UINT>(n - 1) : 0;
}

UINT CFreeHandDrawTools::GetStampCommand(int n) {
  return CommandOf(n, kStampCount, 1100, 1476);
}

UINT CFreeHandDrawTools::GetEraserCommand(int n) {
  return n >= 1 && n <= kEraserCount ? 1128 + static_cast<UINT>(n - 1) : 0;
}

CFreeHandDrawTools::CFreeHandDrawTools(int nColor, int nPen, int nStamp, int nEraser)
    : m_nColor(nColor), m_nPen(nPen), m_nStamp(nStamp), m_nEraser(nEraser) {}

CFreeHandDrawTools::~CFreeHandDrawTools() = default;

void CFreeHandDrawTools::SetDrawer(IFreeHandDrawControl* pDrawer) {
  // The new drawer gets none of the current choices here; ApplyRemembered hands them over.
  m_pDrawer.reset(pDrawer);
}

const std::vector<CStampItem>& CFreeHandDrawTools::GetStamps() {
  // Filled on first use in button order: index 0 is shape1.png.
  if (m_stamps.empty()) {
    for (int n = 1; n <= kStampCount; ++n) {
      CString strName;
      strName.Format(u"shape%d.png", n);
      m_stamps.emplace_back(strName.GetString());
    }
  }
  return m_stamps;
}

void CFreeHandDrawTools::Group::CheckButtonAt(int nIndex) const {
  for (size_t i = 0; i < buttons.size(); ++i) {
    // Each other button is unchecked, so one choice stays marked; an index outside the group
    // unchecks them all.
    if (buttons[i]) buttons[i]->SetCheck(static_cast<int>(i) == nIndex ? 1 : 0);
  }
}

void CFreeHandDrawTools::Group::Show(BOOL bShow) const {
  for (CGButton* pButton : buttons) {
    if (pButton) pButton->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
  }
}

void CFreeHandDrawTools::SetupButtons(CWnd* pWnd) {
  // Null when the window has no such control or it is of another class.
  auto button = [pWnd](UINT nId) { return dynamic_cast<CGButton*>(pWnd->GetDlgItem(static_cast<int>(nId))); };
  if (CGButton* pClear = button(kClearCommand)) {
    pClear->SetMultiLine(TRUE);
    pClear->SetTextColor(GetDefaultButtonTextColor());
    pClear->SetWindowTextW(kClearCommand);
    pClear->SetTooltip(u"");
  }
  auto fill = [&](Group& group, int nCount, UINT (*pfnCommand)(int)) {
    group.buttons.clear();
    // A button not found still takes its slot as null, so that position n - 1 stays the index of
    // the n-th choice.
    for (int n = 1; n <= nCount; ++n) group.buttons.push_back(button(pfnCommand(n)));
  };
  m_pages.buttons.clear();
  for (UINT nId : kPageCommands) {
    m_pages.buttons.push_back(button(nId));
    if (m_pages.buttons.back()) m_pages.buttons.back()->SetTooltip(u"");
  }
  fill(m_colors, kColorCount, &GetColorCommand);
  fill(m_pens, kPenCount, &GetPenCommand);
  fill(m_stampButtons, kStampCount, &GetStampCommand);
  fill(m_erasers, kEraserCount, &GetEraserCommand);
  const std::vector<CStampItem>& stamps = GetStamps();
  for (size_t i = 0; i < m_stampButtons.buttons.size(); ++i) {
    // Buttons and stamps both run to kStampCount in the same order, so one index serves both.
    if (m_stampButtons.buttons[i] && !stamps[i].IsUsable()) m_stampButtons.buttons[i]->EnableWindow(FALSE);
  }
  // Colours and pens stay visible, which matches the pen page.
  m_stampButtons.Show(FALSE);
  m_erasers.Show(FALSE);
}

void CFreeHandDrawTools::ApplyRemembered() {
  if (!m_pDrawer) return;
  m_pDrawer->EnableDrawing(TRUE);
  m_pDrawer->SetDrawingFlag(TRUE);
  // The second argument is the default index: pen 2 is width 14, eraser 3 is width 10, both before
  // scaling.
  m_nColor = ReadIndex(kPenColorIndex, 0, kColorCount);
  m_nPen = ReadIndex(kPenWidthIndex, 2, kPenCount);
  m_nStamp = ReadIndex(kStampStyleIndex, 0, kStampCount);
  m_nEraser = ReadIndex(kEraserWidthIndex, 3, kEraserCount);
  m_colors.CheckButtonAt(m_nColor);
  m_pens.CheckButtonAt(m_nPen);
  m_stampButtons.CheckButtonAt(m_nStamp);
  m_erasers.CheckButtonAt(m_nEraser);
  __SelectColor(m_nColor);
  __SelectPen(m_nPen);
  __SelectStamp(m_nStamp);
  __SelectEraser(m_nEraser);
}

void CFreeHandDrawTools::SaveRemembered() {
  if (!m_pDrawer) return;
  // Only the drawing flag is lowered; EnableDrawing stays as ApplyRemembered set it.
  m_pDrawer->SetDrawingFlag(FALSE);
  SetRegSettingDWORD(static_cast<DWORD>(m_nColor), kPenColorIndex);
  SetRegSettingDWORD(static_cast<DWORD>(m_nPen), kPenWidthIndex);
  SetRegSettingDWORD(static_cast<DWORD>(m_nStamp), kStampStyleIndex);
  SetRegSettingDWORD(static_cast<DWORD>(m_nEraser), kEraserWidthIndex);
}

void CFreeHandDrawTools::SelectPage(int nPage) {
  if (nPage < kToolPen || nPage > kToolEraser) return;
  if (m_pDrawer) {
    m_pDrawer->SetTool(nPage);
    // __SelectStamp passes no scale, so the drawer gets it whenever the stamp page opens.
    if (nPage == kToolStamp) m_pDrawer->SetStampScale(m_fScale);
  }
  m_colors.Show(nPage == kToolPen);
  m_pens.Show(nPage == kToolPen);
  m_stampButtons.Show(nPage == kToolStamp);
  m_erasers.Show(nPage == kToolEraser);
  m_nPage = nPage;
  m_pages.CheckButtonAt(nPage);
}

BOOL CFreeHandDrawTools::OnToolCommand(UINT nId) {
  // The groups' ids do not overlap, so the order of the tests is free. Id 1462 is the 11th colour
  // and gives index 10; an id of no group returns FALSE.
  if (int i = IndexOf(nId, kColorCount, &GetColorCommand); i >= 0) {
    m_colors.CheckButtonAt(i);
    __SelectColor(i);
  } else if (int i = IndexOf(nId, kPenCount, &GetPenCommand); i >= 0) {
    m_pens.CheckButtonAt(i);
    __SelectPen(i);
  } else if (int i = IndexOf(nId, kStampCount, &GetStampCommand); i >= 0) {
    m_stampButtons.CheckButtonAt(i);
    __SelectStamp(i);
  } else if (int i = IndexOf(nId, kEraserCount, &GetEraserCommand); i >= 0) {
    m_erasers.CheckButtonAt(i);
    __SelectEraser(i);
  } else {
    return FALSE;
  }
  return TRUE;
}

void CFreeHandDrawTools::__SelectColor(int nIndex) {
  m_nColor = nIndex;
  const COLORREF color = GetColor(nIndex);
  if (m_pDrawer) m_pDrawer->SetPenColor(&color);
}

void CFreeHandDrawTools::__SelectPen(int nIndex) {
  m_nPen = nIndex;
  // Width 14 at a scale of 2 reaches the drawer as 28.
  if (m_pDrawer) m_pDrawer->SetPenWidth(GetPenWidth(nIndex) * m_fScale);
}

void CFreeHandDrawTools::__SelectStamp(int nIndex) {
  m_nStamp = nIndex;
  if (!m_pDrawer) return;
  // The index is used as it is: ApplyRemembered and OnToolCommand pass only values from 0 to
  // kStampCount - 1.
  const CStampItem& stamp = GetStamps()[static_cast<size_t>(nIndex)];
  // A stamp that cannot be drawn takes the previous one off, so that a press draws none.
  m_pDrawer->SetStampImage(stamp.IsUsable() ? stamp.GetFilePath().GetString() : u"");
}

void CFreeHandDrawTools::__SelectEraser(int nIndex) {
  m_nEraser = nIndex;
  if (m_pDrawer) m_pDrawer->SetEraserWidth(GetEraserWidth(nIndex) * m_fScale);
}

void CFreeHandDrawTools::PostClear(CWnd* pFrame) {
  // Posted, not sent: the call returns before the window handles the message.
  if (pFrame && pFrame->GetSafeHwnd()) pFrame->PostMessage(kMsgClearDrawing, 0, 0);
}

HRESULT CFreeHandDrawTools::MouseDown(POINT pt, int nWidth, int nHeight) {
  // This test keeps Fraction from dividing by zero; movements and releases repeat it because each
  // can arrive without a drawer or an area.
  if (!m_pDrawer || nWidth <= 0 || nHeight <= 0) return E_FAIL;
  return m_pDrawer->OnMouseDown(Fraction(pt.x, nWidth), Fraction(pt.y, nHeight));
}

HRESULT CFreeHandDrawTools::MouseMove(POINT pt, int nWidth, int nHeight) {
  if (!m_pDrawer || nWidth <= 0 || nHeight <= 0) return E_FAIL;
  return m_pDrawer->OnMouseMove(Fraction(pt.x, nWidth), Fraction(pt.y, nHeight));
}

HRESULT CFreeHandDrawTools::MouseUp(POINT pt, int nWidth, int nHeight) {
  if (!m_pDrawer || nWidth <= 0 || nHeight <= 0) return E_FAIL;
  return m_pDrawer->OnMouseUp(Fraction(pt.x, nWidth), Fraction(pt.y, nHeight));
}
