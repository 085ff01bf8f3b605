/*
 * Draws a horizontal slider and turns mouse drags into scroll messages for the parent. Clamp keeps
 * positions within the range; XOf and PositionAt convert between positions and client pixels, so
 * the drawn thumb and the mouse agree. A press captures the mouse and jumps the thumb there, moves
 * report only real changes, and the release ends the drag. Setting the position or a selection
 * from code repaints without notifying the parent.
 */
#include "outside/CtrlFactory/CGSelectSlider.h"

#include <algorithm>

#include "outside/CtrlFactory/SkinPaint.h"

namespace {

constexpr int kThumb = 14;  // diameter of the plain thumb
const COLORREF kTrack = RGB(70, 76, 88);
const COLORREF kFill = RGB(56, 160, 236);
const COLORREF kThumbColour = RGB(236, 240, 246);

// The corner ellipse is as wide and high as the bar, so the ends come out as half circles and a
// square becomes a disc. The region leaves out its right and bottom edges, hence the + 1.
void FillRound(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  HRGN region =
      CreateRoundRectRgn(r.left, r.top, r.right + 1, r.bottom + 1, r.bottom - r.top, r.bottom - r.top);
  FillRgn(dc, region, brush);
  DeleteObject(region);
  DeleteObject(brush);
}

}  // namespace

CGSelectSlider::~CGSelectSlider() {
  // The window must go while this class's overrides are still in place; in the base destructor a
  // message would find Paint pure.
  if (m_hWnd) DestroyWindow();
}

BOOL CGSelectSlider::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateSkinned(u"", style | WS_CHILD, rect, parent, id);
}

int CGSelectSlider::Clamp(int position) const {
  return std::clamp(position, m_min, std::max(m_min, m_max));
}

void CGSelectSlider::SetRange(int minimum, int maximum, BOOL redraw) {
  m_min = minimum;
  // A maximum below the minimum collapses the range to one value: 10 to 5 becomes 10 to 10.
  m_max = std::max(minimum, maximum);
  m_position = Clamp(m_position);
  for (Selection& s : m_selections) {
    s.left = Clamp(s.left);
    s.right = Clamp(s.right);
  }
  if (redraw) Redraw();
}

void CGSelectSlider::SetSelNum(int count) {
  // Existing selections keep their spans; added ones start empty at the minimum, and Paint skips
  // them.
  m_selections.resize(static_cast<size_t>(std::max(0, count)), Selection{m_min, m_min});
  Redraw();
}

void CGSelectSlider::SetSelPos(int index, int left, int right) {
  if (index < 0 || index >= GetSelNum()) return;
  m_selections[static_cast<size_t>(index)] = {Clamp(std::min(left, right)), Clamp(std::max(left, right))};
  Redraw();
}

void CGSelectSlider::SetSelRPos(int index, int right) {
  if (index < 0 || index >= GetSelNum()) return;
  Selection& s = m_selections[static_cast<size_t>(index)];
  // Unlike SetSelPos, which swaps reversed ends, a right end below the left one gives an empty
  // selection.
  s.right = std::max(s.left, Clamp(right));
  Redraw();
}

BOOL CGSelectSlider::GetSelPos(int index, int* left, int* right) const {
  if (index < 0 || index >= GetSelNum()) return FALSE;
  if (left) *left = m_selections[static_cast<size_t>(index)].left;
  if (right) *right = m_selections[static_cast<size_t>(index)].right;
  return TRUE;
}

void CGSelectSlider::SetIndexThumbPos(int position) {
  m_position = Clamp(position);
  Redraw();
}

int CGSelectSlider::XOf(int position) const {
  CRect client;
  GetClientRect(&client);
  int span = std::max(1, client.Width() - kThumb);
  if (m_max == m_min) return kThumb / 2;
  // The thumb's centre travels from half a thumb inside the left edge. In a client 214 wide with
  // range 0 to 100, span is 200 and position 50 lies at 7 + 50 * 200 / 100 = 107. The product is
  // taken in 64 bits so that long ranges do not overflow.
  return kThumb / 2 + static_cast<int>(static_cast<long long>(position - m_min) * span / (m_max - m_min));
}

int CGSelectSlider::PositionAt(int x) const {
  CRect client;
  GetClientRect(&client);
  int span = std::max(1, client.Width() - kThumb);
  // While the mouse is captured x may lie outside the client, so it is held to the track. Adding
  // span / 2 rounds to the nearest position: in the example of XOf, x = 107 gives (100 * 100 +
  // 100) / 200 = 50.
  long long offset = std::clamp(x - kThumb / 2, 0, span);
  return Clamp(m_min + static_cast<int>((offset * (m_max - m_min) + span / 2) / span));
}

void CGSelectSlider::Paint(HDC dc) {
  CRect client;
  GetClientRect(&client);
  skinpaint::DrawParentBackdrop(this, dc, m_parentBackground);
  int mid = client.Height() / 2;
  bool enabled = ::IsWindowEnabled(m_hWnd) != FALSE;
  FillRound(dc, CRect(kThumb / 2 - 2, mid - 2, client.Width() - kThumb / 2 + 2, mid + 2), kTrack);
  for (const Selection& s : m_selections) {
    if (s.right > s.left)
      FillRound(dc, CRect(XOf(s.left) - 2, mid - 2, XOf(s.right) + 2, mid + 2), enabled ? kFill : kTrack);
  }
  if (!m_indexThumb) return;
  int x = XOf(m_position);
  SIZE face = skinpaint::BitmapSize(m_thumb);
  if (m_thumb && face.cx > 0) {
    skinpaint::DrawPicture(dc, m_thumb, x - face.cx / 2, mid - face.cy / 2);
  } else {
    FillRound(dc, CRect(x - kThumb / 2, mid - kThumb / 2, x + kThumb / 2, mid + kThumb / 2),
              enabled ? kThumbColour : RGB(150, 154, 160));
  }
}

void CGSelectSlider::Notify(WORD code) {
  if (CWnd* parent = GetParent()) {
    // The message has room for the low 16 bits of the position; GetIndexThumbPos returns it whole.
    parent->SendMessage(WM_HSCROLL, MAKELONG(code, static_cast<WORD>(m_position)),
                        reinterpret_cast<LPARAM>(m_hWnd));
  }
}

LRESULT CGSelectSlider::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
      if (!m_indexThumb) return 0;
      m_dragging = true;
      ::SetCapture(m_hWnd);
      m_position = PositionAt(CPoint(lParam).x);
      Redraw();
      Notify(SB_THUMBTRACK);
      return 0;
    case WM_MOUSEMOVE:
      if (m_dragging) {
        int position = PositionAt(CPoint(lParam).x);
        if (position != m_position) {
          m_position = position;
          Redraw();
          Notify(SB_THUMBTRACK);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      if (m_dragging) {
        m_dragging = false;
        if (::GetCapture() == m_hWnd) ReleaseCapture();
        Notify(SB_ENDSCROLL);
      }
      return 0;
    default:
      return CGSkinCtrl::WindowProc(message, wParam, lParam);
  }
}
