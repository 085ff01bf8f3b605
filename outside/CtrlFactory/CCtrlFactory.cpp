/*
 * Turns the control entries of a layout into child windows of an owner, and keeps them skinned and
 * placed as the layout's state changes. CreateCtrl finds each entry's identifier by name, has Make
 * build the window and Skin dress it; MoveCtrl repeats the skinning and placing for a later state.
 * Each element of m_controls owns its window but only points at its entry in the layout's list, so
 * that list must stay in place for as long as the windows exist.
 */
#include "outside/CtrlFactory/CtrlFactory.h"

#include <charconv>

#include "platform/base/debug.h"
#include "platform/base/resource.h"

namespace {

// At least one digit must follow the sign: "#120" is a number, while "#" and "#12a" are ordinary
// text.
bool IsStringNumber(const std::u16string& text) {
  return text.size() > 1 && text[0] == u'#' &&
         text.find_first_not_of(u"0123456789", 1) == std::u16string::npos;
}

// Text such as "#120" becomes string 120 of the resource module. The buffer starts zeroed, so a
// number that overflows or names no string gives empty text.
std::u16string Text(const std::u16string& text, HINSTANCE resource) {
  if (!IsStringNumber(text)) return text;
  // A number beyond any string identifier names no string, like one that has no string.
  std::string digits = tx::ToUtf8(text.substr(1));
  UINT id = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  WCHAR buffer[1024] = {};
  if (error == std::errc() && end == digits.data() + digits.size()) LoadStringW(resource, id, buffer, 1024);
  return buffer;
}

}  // namespace

CCtrlFactory::CCtrlFactory(CWnd* owner, LPCWSTR folder, CUILayoutMgr* layout, ViewTag* viewTag)
    : m_owner(owner), m_folder(folder ? folder : u""), m_layout(layout), m_viewTag(viewTag) {
  if (m_layout) m_layout->SetControlSink(this);
}

// The windows go first, then the layout drops its pointer to this sink, so the layout must outlive
// the factory.
CCtrlFactory::~CCtrlFactory() {
  DestroyCtrl();
  if (m_layout) m_layout->SetControlSink(nullptr);
}

void CCtrlFactory::Trace(const std::u16string& text) const {
  std::u16string view = m_layout ? std::u16string(static_cast<LPCWSTR>(m_layout->GetViewName())) : u"";
  std::u16string line = u"CtrlFactory: " + view + u": " + text + u"\n";
  OutputDebugStringW(line.c_str());
}

// Places the window for m_state, which CreateCtrl therefore sets beforehand. A null result means
// an unknown type or a window that could not be created.
std::unique_ptr<CWnd> CCtrlFactory::Make(const uilayout::ControlEntry& entry, UINT id, HINSTANCE resource) {
  CRect rect = m_layout->ControlRect(entry, m_state);
  DWORD style = (entry.visible ? WS_VISIBLE : 0) | (entry.enabled ? 0 : WS_DISABLED);
  std::u16string text = Text(entry.text, resource);
  const std::u16string& type = entry.type;
  if (type == u"GButton") {
    auto button = std::make_unique<CGButton>();
    // A kind other than "check" or "radio", an empty one included, makes a push button.
    button->SetKind(entry.kind == u"check"   ? CGButton::Kind::kCheck
                    : entry.kind == u"radio" ? CGButton::Kind::kRadio
                                             : CGButton::Kind::kPush);
    if (!button->Create(text.c_str(), style | WS_TABSTOP, rect, m_owner, id)) return nullptr;
    button->SetMultiLine(entry.multiline);
    button->SetTextDeflateRect(entry.textInset);
    HBITMAP icon = nullptr;
    if (!entry.icon.empty() && m_layout->LoadImageTag(entry.icon.c_str(), icon))
      button->SetButtonIcon(icon, entry.iconAt);
    return button;
  }
  if (type == u"GStatic") {
    auto label = std::make_unique<CGStatic>();
    if (!label->MyCreate(text.c_str(), style, rect, m_owner, id)) return nullptr;
    label->SetTextColor(entry.textColor);
    label->SetTextViewStyle(entry.align == u"center", TRUE, !entry.multiline);
    return label;
  }
  if (type == u"GComboBox") {
    auto combo = std::make_unique<CGComboBox>();
    if (!combo->Create(style | WS_TABSTOP, rect, m_owner, id)) return nullptr;
    combo->SetTextColor(entry.textColor);
    return combo;
  }
  if (type == u"GEdit") {
    auto edit = std::make_unique<CGEdit>();
    if (!edit->Create(style | WS_TABSTOP | (entry.enabled ? 0 : ES_READONLY), rect, m_owner, id))
      return nullptr;
    edit->SetWindowTextW(text.c_str());
    edit->SetTextColor(entry.textColor);
    return edit;
  }
  if (type == u"GSlider") {
    auto slider = std::make_unique<CGSlider>();
    if (!slider->Create(style | (entry.vertical ? TBS_VERT : 0), rect, m_owner, id)) return nullptr;
    return slider;
  }
  if (type == u"GSelectSlider") {
    auto slider = std::make_unique<CGSelectSlider>();
    if (!slider->Create(style, rect, m_owner, id)) return nullptr;
    return slider;
  }
  if (type == u"GScrollBar") {
    auto bar = std::make_unique<CGScrollBar>();
    if (!bar->Create(style | (entry.vertical ? SBS_VERT : SBS_HORZ), rect, m_owner, id)) return nullptr;
    return bar;
  }
  Trace(u"control " + entry.name + u" has the unknown type " + type);
  return nullptr;
}

// Starts afresh, so a second call replaces the earlier windows. One bad entry does not stop the
// rest: it is traced and skipped. The result is FALSE without a layout or a live owner window, or
// when there were entries and none became a window; a layout with no entries succeeds.
BOOL CCtrlFactory::CreateCtrl(LOGFONTW* font, HBITMAP background, HINSTANCE resource, LPCWSTR headerPath) {
  DestroyCtrl();
  if (!m_layout || !m_owner || !m_owner->GetSafeHwnd()) return FALSE;
  m_background = background;
  m_state = m_layout->CurrentState();
  if (font) m_font = CreateFontIndirectW(font);
  std::map<std::u16string, UINT> ids = ReadResourceHeader(headerPath);
  const std::vector<uilayout::ControlEntry>& entries = m_layout->Layout().controls;
  if (!entries.empty() && ids.empty()) {
    Trace(u"the resource header " + std::u16string(headerPath ? headerPath : u"") + u" names no identifiers");
  }
  for (const uilayout::ControlEntry& entry : entries) {
    auto id = ids.find(entry.name);
    if (id == ids.end()) {
      Trace(u"control " + entry.name + u" is not in the resource header");
      continue;
    }
    std::unique_ptr<CWnd> window = Make(entry, id->second, resource);
    if (!window) {
      Trace(u"control " + entry.name + u" cannot be created");
      continue;
    }
    if (m_font) window->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    m_controls.push_back({&entry, std::move(window)});
    Skin(m_controls.back(), m_state);
  }
  return entries.empty() || !m_controls.empty();
}

// The window's class decides what it is given, and one that matches no branch is left as it is.
// Without a face for this state, the control keeps the face it had.
void CCtrlFactory::Skin(Made& made, int state) {
  const uilayout::ControlEntry& entry = *made.entry;
  HBITMAP face = nullptr;
  std::u16string faceTag = m_layout->ControlFace(entry, state);
  if (!faceTag.empty()) m_layout->LoadImageTag(faceTag.c_str(), face);
  if (auto* button = dynamic_cast<CGButton*>(made.window.get())) {
    // An unchanged face costs no redraw. After ChangeResolution the button may hold a fitted copy,
    // which differs from the layout's face, so that face is set again here.
    if (face && face != button->GetFace()) button->SetFace(face, entry.cells);
    button->SetBackground(m_background);
  } else if (auto* label = dynamic_cast<CGStatic*>(made.window.get())) {
    if (face) label->SetImage(face);
    label->SetBackground(m_background);
  } else if (auto* combo = dynamic_cast<CGComboBox*>(made.window.get())) {
    combo->SetBackground(m_background);
  } else if (auto* slider = dynamic_cast<CGSelectSlider*>(made.window.get())) {
    if (face) slider->SetThumbFace(face);
    slider->SetBackground(m_background);
  }
}

void CCtrlFactory::MoveCtrl(CRect client, int state, int) {
  if (!m_layout) return;
  // Only a change of state asks for a new background, and if none comes back the old one stays in
  // use.
  if (state != m_state) {
    HBITMAP background = nullptr;
    CRect rect = client;
    // The background of the new state; the layout's own state goes with it.
    m_layout->SDPaintView(nullptr, &rect, state, &background, nullptr, 0);
    if (background) m_background = background;
  }
  m_state = state;
  for (Made& made : m_controls) {
    Skin(made, state);
    CRect rect = m_layout->ControlRect(*made.entry, state);
    // An empty rectangle leaves the window where it was instead of shrinking it to nothing.
    if (!rect.IsRectEmpty()) made.window->MoveWindow(&rect, TRUE);
  }
}

// Moves every control of that name, whereas GetCtrl answers with the first one only.
void CCtrlFactory::OnControlPlaced(const std::u16string& name, const CRect& rect) {
  for (Made& made : m_controls) {
    if (made.entry->name == name) made.window->MoveWindow(&rect, TRUE);
  }
}

// The windows go before the font, because WM_SETFONT gave them a handle they use but do not own.
// The handle check covers windows that are already gone, for instance with their parent.
void CCtrlFactory::DestroyCtrl() {
  for (Made& made : m_controls) {
    if (made.window->GetSafeHwnd()) made.window->DestroyWindow();
  }
  m_controls.clear();
  if (m_font) {
    DeleteObject(m_font);
    m_font = nullptr;
  }
}

// The window stays the factory's: the pointer is good only until DestroyCtrl or the next
// CreateCtrl.
CWnd* CCtrlFactory::GetCtrl(LPCWSTR name) const {
  if (!name) return nullptr;
  for (const Made& made : m_controls) {
    if (made.entry->name == name) return made.window.get();
  }
  return nullptr;
}
