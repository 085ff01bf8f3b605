// Geometry, times, collections, message maps and the handle map.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/mfc/mfc.h"

namespace {

TEST(MfcRect, IntersectUnionAndHitTest) {
  struct Case {
    CRect a, b, intersection, both;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 5, 15, 15}, {5, 5, 10, 10}, {0, 0, 15, 15}},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}, {0, 0, 20, 10}},  // touching edges do not overlap
      {{0, 0, 0, 0}, {2, 2, 4, 4}, {0, 0, 0, 0}, {2, 2, 4, 4}},         // an empty one adds nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a & c.b, c.intersection) << c.a.left << "," << c.b.left;
    EXPECT_EQ(c.a | c.b, c.both);
  }
  CRect r(10, 20, 30, 40);
  EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
  EXPECT_FALSE(r.PtInRect(CPoint(30, 39))) << "the right edge is outside";
  r.OffsetRect(5, -5);
  EXPECT_EQ(r, CRect(15, 15, 35, 35));
  r.DeflateRect(1, 2);
  EXPECT_EQ(r.Width(), 18);
  EXPECT_EQ(r.Height(), 16);
  EXPECT_EQ(CPoint(static_cast<LPARAM>(MAKELONG(static_cast<WORD>(-3), 7))), CPoint(-3, 7));
}

TEST(MfcTime, LocalPartsAndSpans) {
  setenv("TZ", "UTC", 1);
  tzset();
  CTime t(2024, 2, 29, 23, 59, 30);
  EXPECT_EQ(t.GetTime(), 1709251170);
  EXPECT_EQ(t.GetDayOfWeek(), 5) << "a Thursday";
  EXPECT_EQ(t.Format(u"%Y-%m-%d %H:%M:%S"), CString(u"2024-02-29 23:59:30"));
  CTime later = t + CTimeSpan(1, 2, 3, 4);
  EXPECT_EQ(later.GetMonth(), 3);
  CTimeSpan span = later - t;
  EXPECT_EQ(span.GetTotalSeconds(), 93784);
  EXPECT_EQ(span.Format(u"%D:%H:%M:%S"), CString(u"1:02:03:04"));
  FILETIME ft{};
  int64_t ticks = (1709251170LL + 11644473600LL) * 10000000LL;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  EXPECT_EQ(CTime(ft), t);
}

TEST(MfcCollections, ArraysAndLists) {
  CStringArray a;
  a.Add(u"b");
  a.InsertAt(0, u"a");
  a.SetAtGrow(3, u"d");
  ASSERT_EQ(a.GetSize(), 4);
  EXPECT_EQ(a[0], CString(u"a"));
  EXPECT_TRUE(a[2].IsEmpty());
  a.RemoveAt(1, 10);
  EXPECT_EQ(a.GetSize(), 1);

  CStringList l;
  l.AddTail(u"two");
  l.AddHead(u"one");
  POSITION three = l.AddTail(u"three");
  EXPECT_EQ(l.Find(u"three"), three);
  l.RemoveAt(l.Find(u"two"));
  std::vector<CString> seen;
  for (POSITION p = l.GetHeadPosition(); p;) seen.push_back(l.GetNext(p));
  EXPECT_EQ(seen, (std::vector<CString>{u"one", u"three"}));
  EXPECT_EQ(l.GetAt(three), CString(u"three")) << "a position outlives the removal of others";
}

// A control created through its object is found again by GetDlgItem as that same object; its
// notifications reach the parent's map and reflected ones the control's own.
class CProbeStatic : public CStatic {
 public:
  int m_reflected = 0;

 protected:
  afx_msg void OnClicked() { ++m_reflected; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CProbeStatic, CStatic)
ON_CONTROL_REFLECT(STN_CLICKED, OnClicked)
END_MESSAGE_MAP()

class CProbeParent : public CWnd {
 public:
  int m_clicked = 0;
  int m_custom = 0;
  std::vector<UINT> m_timers;

 protected:
  afx_msg void OnOkClicked() { ++m_clicked; }
  afx_msg LRESULT OnCustom(WPARAM wParam, LPARAM) {
    m_custom = static_cast<int>(wParam);
    return 77;
  }
  afx_msg void OnTimer(UINT_PTR id) {
    m_timers.push_back(static_cast<UINT>(id));
    KillTimer(id);
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CProbeParent, CWnd)
ON_BN_CLICKED(IDOK, OnOkClicked)
ON_MESSAGE(WM_APP + 11, OnCustom)
ON_WM_TIMER()
END_MESSAGE_MAP()

TEST(MfcWnd, HandleMapAndMessageMaps) {
  CProbeParent parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, u"Parent", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr));
  CProbeStatic label;
  ASSERT_TRUE(label.Create(u"text", WS_VISIBLE | SS_NOTIFY, CRect(0, 0, 50, 20), &parent, 1430));
  CButton ok;
  ASSERT_TRUE(ok.Create(u"OK", WS_VISIBLE | BS_PUSHBUTTON, CRect(60, 0, 120, 20), &parent, IDOK));
  EXPECT_EQ(parent.GetDlgItem(1430), &label);
  EXPECT_EQ(CWnd::FromHandle(ok.m_hWnd), &ok);
  CWnd* temporary = CWnd::FromHandle(::GetDesktopWindow());
  EXPECT_EQ(CWnd::FromHandlePermanent(::GetDesktopWindow()), nullptr);
  EXPECT_NE(temporary, nullptr);

  ok.SendMessage(BM_CLICK);
  EXPECT_EQ(parent.m_clicked, 1);
  label.SendMessage(WM_LBUTTONUP);
  EXPECT_EQ(label.m_reflected, 1) << "the control handles its own notification";
  EXPECT_EQ(parent.SendMessage(WM_APP + 11, 5), 77);
  EXPECT_EQ(parent.m_custom, 5);
  parent.SetTimer(6, 10);
  parent.SetTimer(7, 10);
  for (int i = 0; i < 200 && parent.m_timers.size() < 2; ++i) tx::RunMessagesFor(10);
  EXPECT_EQ(parent.m_timers.size(), 2u);

  parent.DestroyWindow();
  EXPECT_EQ(label.m_hWnd, nullptr) << "destroying the parent detaches its children's objects";
  EXPECT_EQ(parent.m_hWnd, nullptr);
}

}  // namespace

namespace {

class CSliderOwner : public CWnd {
 public:
  std::vector<UINT> m_codes;
  CWnd* m_from = nullptr;

 protected:
  afx_msg void OnHScroll(UINT nSBCode, UINT, CScrollBar* pScrollBar) {
    m_codes.push_back(nSBCode);
    m_from = pScrollBar;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSliderOwner, CWnd)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

TEST(MfcWnd, SliderTellsItsOwnerWhichObjectMoved) {
  CSliderOwner owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, u"Owner", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr));
  CSliderCtrl slider;
  ASSERT_TRUE(slider.Create(WS_VISIBLE, CRect(0, 0, 110, 20), &owner, 315));
  slider.SetRange(0, 10);
  slider.SetPos(4);
  EXPECT_EQ(slider.GetPos(), 4);
  EXPECT_TRUE(owner.m_codes.empty());
  slider.SendMessage(WM_KEYDOWN, VK_RIGHT);
  EXPECT_EQ(owner.m_codes, (std::vector<UINT>{TB_LINEDOWN, TB_ENDTRACK}));
  EXPECT_EQ(owner.m_from, &slider);
  EXPECT_EQ(slider.GetPos(), 5);
  owner.DestroyWindow();
}

}  // namespace
