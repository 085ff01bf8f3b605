// The control library: one CCtrlFactory per skinned window creates, as the window's children,
// the controls that its layout names (with the identifiers of the resource header), moves them
// for a state of the view, and destroys them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "outside/CtrlFactory/CGButton.h"
#include "outside/CtrlFactory/CGComboBox.h"
#include "outside/CtrlFactory/CGEdit.h"
#include "outside/CtrlFactory/CGScrollBar.h"
#include "outside/CtrlFactory/CGSelectSlider.h"
#include "outside/CtrlFactory/CGSlider.h"
#include "outside/CtrlFactory/CGStatic.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"

// The "#define NAME number" lines of a resource header (decimal or 0x hex).
std::map<std::u16string, UINT> ReadResourceHeader(LPCWSTR path);

class CCtrlFactory : public ILayoutControlSink {
 public:
  CCtrlFactory(CWnd* owner, LPCWSTR folder, CUILayoutMgr* layout, ViewTag* viewTag);
  ~CCtrlFactory() override;
  CCtrlFactory(const CCtrlFactory&) = delete;
  CCtrlFactory& operator=(const CCtrlFactory&) = delete;

  // Creates every control of the layout whose name the header defines, with the font given
  // (copied), its skin images and the texts of the resource module, drawn over background.
  // Controls that cannot be made are traced and left out; FALSE when none could be made although
  // the layout names some.
  BOOL CreateCtrl(LOGFONTW* font, HBITMAP background, HINSTANCE resource, LPCWSTR headerPath);
  // Places every control for the state (faces and backgrounds of that state too).
  void MoveCtrl(CRect client, int state, int extra);
  void DestroyCtrl();

  // The control made for a layout name; null when there is none.
  CWnd* GetCtrl(LPCWSTR name) const;
  size_t CtrlCount() const { return m_controls.size(); }

  void OnControlPlaced(const std::u16string& name, const CRect& rect) override;

 private:
  struct Made {
    const uilayout::ControlEntry* entry;
    std::unique_ptr<CWnd> window;
  };
  std::unique_ptr<CWnd> Make(const uilayout::ControlEntry& entry, UINT id, HINSTANCE resource);
  void Skin(Made& made, int state);
  void Trace(const std::u16string& text) const;

  CWnd* m_owner;
  std::u16string m_folder;
  CUILayoutMgr* m_layout;
  [[maybe_unused]] ViewTag* m_viewTag;
  HFONT m_font = nullptr;
  HBITMAP m_background = nullptr;
  int m_state = 0;
  std::vector<Made> m_controls;
};
