// A skin layout file: read alone, then laid out and painted in each state by the layout library,
// with the controls' places and faces and the rectangle tags asked for.
#include <cstdlib>

#include "fuzz/FuzzSandbox.h"
#include "outside/UILayoutMgr/SkinLayout.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"

namespace {

void Paint(CUILayoutMgr& layout, int state) {
  HBITMAP background = nullptr;
  CRect rect(0, 0, 800, 545);
  layout.SDPaintView(nullptr, &rect, state, &background, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateCompatibleBitmap(dc, 32, 32);
  HGDIOBJ old = SelectObject(dc, target);
  int changed = 0;
  layout.SDPaintView(CDC::FromHandle(dc), &rect, state, nullptr, &changed, 0);
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The pictures of the shipped skin, which the seeds name; TX_FUZZ_SKIN_PICTURES=0 leaves them
  // out, which paints plain faces many times faster.
  static const char* pictures = std::getenv("TX_FUZZ_SKIN_PICTURES");
  static const std::u16string wideFolder =
      pictures && *pictures == '0' ? txfuzz::Wide(txfuzz::SandboxDir() / "scratch") + u"/"
                                   : txfuzz::Wide(TX_SKIN_LAYOUT_FOLDER);
  static const std::filesystem::path path = txfuzz::SandboxDir() / "scratch/skin_Fuzz.xml";
  static const std::u16string wide = txfuzz::Wide(path);
  txfuzz::WriteScratch(path, data, size);
  uilayout::SkinLayout parsed;
  std::u16string error;
  std::vector<std::u16string> warnings;
  if (!uilayout::LoadSkinLayout(wide.c_str(), &parsed, &error, &warnings)) return 0;

  CRect rect(0, 0, 800, 545);
  CUILayoutMgr layout(wideFolder.c_str(), wide.c_str(), nullptr, &rect);
  layout.RefreshLayout(&rect, nullptr, nullptr, nullptr, nullptr, 1);
  // Painting loads each state's background picture: a few states say what painting does.
  for (size_t i = 0; i < parsed.views.size() && i < 3; ++i) Paint(layout, parsed.views[i].state);
  CRect viewRect;
  layout.GetViewRect(viewRect);
  for (const auto& [tag, place] : parsed.rects) layout.GetRectTag(tag.c_str());
  for (const uilayout::ControlEntry& control : parsed.controls) {
    for (const uilayout::Placement& place : control.places) {
      layout.ControlRect(control, place.state);
      layout.ControlFace(control, place.state);
      if (!place.rectTag.empty()) layout.UpdateCtrlPos(control.name.c_str(), place.rectTag.c_str());
    }
  }
  return 0;
}
