// The camera's settings pages: a row per control (name, slider, value, automatic switch), built
// from the ranges the camera reports when the page connects.
#include "platform/dshow/camera_pages.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dshow/property_page.h"
#include "platform/user/controls_basic.h"
#include "platform/user/controls_scroll.h"
#include "platform/user/messages.h"

namespace tx::dshow {
namespace {

// Builds the property pages for a camera's controls from one class template, CCameraPage, whose
// texts and interface id come from the KindOf and IidOf specialisations. OnConnect probes the
// camera into m_rows, LoadTemplate lays out windows for those rows and OnActivate sets up their
// sliders, so connecting has to come before both. User input arrives in OnReceiveMessage and is
// sent to the camera, after which Show reads the camera back into the row. ListCameraPages uses
// the same probe to decide which pages to offer.
constexpr int kMargin = 8;
constexpr int kRowHeight = 28;
constexpr int kLabelWidth = 150;  // "Backlight compensation"
constexpr int kSliderWidth = 160;
constexpr int kValueWidth = 44;
constexpr int kAutoWidth = 52;
constexpr int kButtonWidth = 76;
constexpr int kButtonHeight = 24;
constexpr int kGap = 4;

struct PageKind {
  const char16_t* title;
  // The index is the property number passed to GetRange, Get and Set, so the order must follow the
  // interface's own numbering. The length also sets how many properties RowsOf probes.
  std::vector<const char16_t*> names;  // by property number
};

template <class Interface>
const PageKind& KindOf();

template <>
const PageKind& KindOf<IAMVideoProcAmp>() {
  static const PageKind kind{u"Video Proc Amp",
                             {u"Brightness", u"Contrast", u"Hue", u"Saturation", u"Sharpness", u"Gamma",
                              u"Colour", u"White balance", u"Backlight compensation", u"Gain"}};
  return kind;
}

template <>
const PageKind& KindOf<IAMCameraControl>() {
  static const PageKind kind{u"Camera Control",
                             {u"Pan", u"Tilt", u"Roll", u"Zoom", u"Exposure", u"Iris", u"Focus"}};
  return kind;
}

template <class Interface>
const IID& IidOf();
template <>
const IID& IidOf<IAMVideoProcAmp>() {
  return IID_IAMVideoProcAmp;
}
template <>
const IID& IidOf<IAMCameraControl>() {
  return IID_IAMCameraControl;
}

// What GetRange reported for one property. Bit 1 of caps says the control can run automatically;
// the same bit in the flags of Get and Set says that it does, while 2 means manual.
struct Row {
  LONG property;
  LONG min, max, step, def, caps;
};

// The controls an interface of the camera reports, in property order.
template <class Interface>
std::vector<Row> RowsOf(Interface* controls) {
  std::vector<Row> rows;
  const auto& names = KindOf<Interface>().names;
  for (LONG p = 0; p < static_cast<LONG>(names.size()); ++p) {
    Row r{p, 0, 0, 1, 0, 0};
    // A property the camera does not support fails here and gets no row, so property numbers in
    // the result can have gaps, such as 0 and 9 alone. Dropping reversed ranges gives SetManual
    // the ordered bounds that std::clamp requires.
    if (FAILED(controls->GetRange(p, &r.min, &r.max, &r.step, &r.def, &r.caps)) || r.max < r.min) continue;
    // OnReceiveMessage divides by the step, so it must not be zero.
    r.step = std::max<LONG>(r.step, 1);
    rows.push_back(r);
  }
  return rows;
}

// True if the camera has the interface and at least one usable control on it. The reference taken
// for the probe is released before returning.
template <class Interface>
bool Reports(IUnknown* camera) {
  Interface* controls = nullptr;
  if (FAILED(camera->QueryInterface(IidOf<Interface>(), reinterpret_cast<void**>(&controls))) || !controls)
    return false;
  const bool any = !RowsOf(controls).empty();
  controls->Release();
  return any;
}

template <class Interface>
class CCameraPage final : public CBasePropertyPage {
 public:
  // The base class gets 0 for both numbers, since the title and the template are supplied by the
  // overrides below.
  explicit CCameraPage(LPUNKNOWN outer) : CBasePropertyPage(KindOf<Interface>().title, outer, 0, 0) {}
  ~CCameraPage() override { Disconnect(); }

  HRESULT OnConnect(IUnknown* object) override {
    Interface* controls = nullptr;
    HRESULT hr = object->QueryInterface(IidOf<Interface>(), reinterpret_cast<void**>(&controls));
    if (FAILED(hr) || !controls) return FAILED(hr) ? hr : E_NOINTERFACE;
    // The old camera is let go only once the new one has supplied the interface, so a failed
    // connect leaves the page as it was. The reference from QueryInterface is then held until
    // Disconnect.
    Disconnect();
    m_pControls = controls;
    m_rows = RowsOf(controls);
    return S_OK;
  }
  HRESULT OnDisconnect() override {
    Disconnect();
    return S_OK;
  }

  std::u16string PageTitle() const override { return KindOf<Interface>().title; }

  std::optional<DialogTemplate> LoadTemplate() const override {
    DialogTemplate t;
    t.style = WS_CHILD | DS_CONTROL;
    const int sliderLeft = kMargin + kLabelWidth + kGap;
    const int valueLeft = sliderLeft + kSliderWidth + kGap;
    const int autoLeft = valueLeft + kValueWidth + kGap * 2;
    // The columns start at 8, 162, 326 and 378, which makes the page 438 wide.
    t.width = autoLeft + kAutoWidth + kMargin;
    int top = kMargin;
    for (const Row& r : m_rows) {
      // The property number is added to a base id for each kind of window. The bases are 100 apart
      // and property numbers stay below 10, so ids never collide.
      const int id = static_cast<int>(r.property);
      const auto name = KindOf<Interface>().names[static_cast<size_t>(r.property)];
      t.controls.push_back({u"STATIC", kCameraPageLabel + id, RECT{kMargin, top + 5, kMargin + kLabelWidth, top + 21},
                            SS_LEFT, name});
      t.controls.push_back({u"msctls_trackbar32", kCameraPageSlider + id,
                            RECT{sliderLeft, top, sliderLeft + kSliderWidth, top + 26},
                            TBS_HORZ | TBS_NOTICKS | WS_TABSTOP, u""});
      t.controls.push_back({u"STATIC", kCameraPageValue + id,
                            RECT{valueLeft, top + 5, valueLeft + kValueWidth, top + 21}, SS_RIGHT, u""});
      if (r.caps & 1) {
        t.controls.push_back({u"BUTTON", kCameraPageAuto + id, RECT{autoLeft, top + 3, autoLeft + kAutoWidth, top + 23},
                              BS_AUTOCHECKBOX | WS_TABSTOP, u"Auto"});
      }
      top += kRowHeight;
    }
    top += kGap;
    t.controls.push_back({u"BUTTON", kCameraPageDefault,
                          RECT{t.width - kMargin - kButtonWidth, top, t.width - kMargin, top + kButtonHeight},
                          BS_PUSHBUTTON | WS_TABSTOP, u"&Default"});
    // Two rows end at 64, the button starts at 68, and the page is 100 high.
    t.height = top + kButtonHeight + kMargin;
    return t;
  }

  HRESULT OnActivate() override {
    EnsureScrollControls();
    for (const Row& r : m_rows) {
      HWND slider = Slider(r);
      SendMessageW(slider, TBM_SETRANGEMIN, FALSE, r.min);
      SendMessageW(slider, TBM_SETRANGEMAX, FALSE, r.max);
      SendMessageW(slider, TBM_SETLINESIZE, 0, r.step);
      // A page step is a tenth of the range but never less than one step: 0 to 255 by 1 gives 25,
      // while 0 to 5 by 1 gives 1.
      SendMessageW(slider, TBM_SETPAGESIZE, 0, std::max<LONG>(r.step, (r.max - r.min) / 10));
      // The position is set after the range, because a trackbar holds its position within the
      // range it has at the time.
      Show(r);
    }
    return S_OK;
  }

  INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
    // A trackbar sends its own window handle in lParam; a window's built-in scroll bar sends zero
    // there.
    if (message == WM_HSCROLL && lParam) {
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) - kCameraPageSlider;
      if (const Row* r = Find(id)) {
        const LONG pos = static_cast<LONG>(SendMessageW(reinterpret_cast<HWND>(lParam), TBM_GETPOS, 0, 0));
        // Rounds down to a step counted from the minimum, not from zero. With a minimum of -10 and
        // a step of 3, position 0 is 10 above the minimum, which becomes 9 and gives -1.
        SetManual(*r, r->min + (pos - r->min) / r->step * r->step);
        return TRUE;
      }
    } else if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
      const int id = LOWORD(wParam);
      if (id == kCameraPageDefault) {
        // Rows under automatic control are passed over, since SetManual would switch them to
        // manual.
        for (const Row& r : m_rows)
          if (!IsAuto(r)) SetManual(r, r.def);
        return TRUE;
      }
      // Ids of other buttons give a number that matches no row, so they fall through to the base
      // class.
      if (const Row* r = Find(id - kCameraPageAuto)) {
        LONG value = r->def, flags = 0;
        // The current value is sent back along with the new mode, so switching automatic off holds
        // the value the camera had reached.
        m_pControls->Get(r->property, &value, &flags);
        // An auto checkbox has already toggled itself when the click is reported, so this reads
        // the new state.
        const bool automatic = IsDlgButtonChecked(hwnd, id) == BST_CHECKED;
        m_pControls->Set(r->property, value, automatic ? 1 : 2);
        Show(*r);
        return TRUE;
      }
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
  }

 private:
  // Can be called repeatedly, as the pointer is cleared after its release; OnConnect, OnDisconnect
  // and the destructor all rely on that.
  void Disconnect() {
    if (m_pControls) m_pControls->Release();
    m_pControls = nullptr;
  }

  // Searches by property number because gaps keep it from serving as an index. The pointer is good
  // until OnConnect replaces m_rows.
  const Row* Find(int property) const {
    for (const Row& r : m_rows)
      if (r.property == property) return &r;
    return nullptr;
  }
  HWND Slider(const Row& r) const { return GetDlgItem(m_Dlg, kCameraPageSlider + static_cast<int>(r.property)); }
  // Asks the camera rather than the checkbox; a failed read counts as manual.
  bool IsAuto(const Row& r) const {
    LONG value = 0, flags = 0;
    return SUCCEEDED(m_pControls->Get(r.property, &value, &flags)) && (flags & 1);
  }

  // A value the camera refuses leaves the row showing the one it keeps.
  void SetManual(const Row& r, LONG value) {
    m_pControls->Set(r.property, std::clamp(value, r.min, r.max), 2);
    Show(r);
  }

  // The row as the camera now has it.
  void Show(const Row& r) {
    // These starting values, the default and manual mode, are shown if Get leaves them untouched.
    LONG value = r.def, flags = 2;
    m_pControls->Get(r.property, &value, &flags);
    const bool automatic = (r.caps & 1) && (flags & 1);
    const int id = static_cast<int>(r.property);
    SendMessageW(Slider(r), TBM_SETPOS, TRUE, value);
    // The slider is disabled while the camera is choosing the value itself.
    EnableWindow(Slider(r), !automatic);
    SetDlgItemInt(m_Dlg, kCameraPageValue + id, static_cast<UINT>(value), TRUE);
    if (r.caps & 1) CheckDlgButton(m_Dlg, kCameraPageAuto + id, automatic ? BST_CHECKED : BST_UNCHECKED);
  }

  Interface* m_pControls = nullptr;
  std::vector<Row> m_rows;
};

template <class Interface>
CUnknown* CreatePage(LPUNKNOWN outer, HRESULT* phr) {
  auto* page = new CCameraPage<Interface>(outer);
  if (phr) *phr = S_OK;
  return page;
}

}  // namespace

// Pages may be null when the caller only wants the answer. Otherwise the array comes from
// CoTaskMemAlloc and belongs to the caller. If that allocation fails the result is false with an
// empty list, even though the camera has controls.
bool ListCameraPages(IUnknown* camera, CAUUID* pages) {
  std::vector<GUID> list;
  if (camera && Reports<IAMVideoProcAmp>(camera)) list.push_back(CLSID_TxVideoProcAmpPage);
  if (camera && Reports<IAMCameraControl>(camera)) list.push_back(CLSID_TxCameraControlPage);
  if (pages) {
    pages->cElems = 0;
    pages->pElems = nullptr;
    if (!list.empty()) {
      pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(list.size() * sizeof(GUID)));
      if (!pages->pElems) return false;
      std::copy(list.begin(), list.end(), pages->pElems);
      pages->cElems = static_cast<ULONG>(list.size());
    }
  }
  return !list.empty();
}

CUnknown* CreateVideoProcAmpPage(LPUNKNOWN outer, HRESULT* phr) {
  return CreatePage<IAMVideoProcAmp>(outer, phr);
}

CUnknown* CreateCameraControlPage(LPUNKNOWN outer, HRESULT* phr) {
  return CreatePage<IAMCameraControl>(outer, phr);
}

}  // namespace tx::dshow
