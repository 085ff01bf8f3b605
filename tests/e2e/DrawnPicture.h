// The drawing tools as the end-to-end tests find them: the draw panel's controls in its skin, and
// how much of a picture's rectangle the default red pen covers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "Program/Common/SkinPath.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"
#include "platform/base/wstr.h"
#include "Program/Helper/ImageHelper.h"
#include "platform/gdi/gdiplus.h"

namespace txtest {

inline std::unique_ptr<CUILayoutMgr> InstalledLayout(LPCWSTR szFile) {
  WCHAR szLayoutFolder[MAX_PATH] = {};
  WCHAR szSkinFolder[MAX_PATH] = {};
  GetSkinLayoutFolder(szLayoutFolder);
  GetSkinFolder(szSkinFolder);
  return std::make_unique<CUILayoutMgr>(szLayoutFolder, (CString(szSkinFolder) + szFile).GetString(), nullptr,
                                        nullptr);
}

// A control's place in the draw panel's layout, relative to the panel.
inline CRect PanelControl(LPCWSTR szName) {
  const std::unique_ptr<CUILayoutMgr> layout = InstalledLayout(u"skin_DrawPanel.xml");
  for (const uilayout::ControlEntry& c : layout->Layout().controls) {
    if (c.name == szName && !c.places.empty()) return c.places[0].rect;
  }
  return CRect();
}

inline bool IsRed(uint32_t rgb) {
  return ((rgb >> 16) & 0xFF) > 170 && ((rgb >> 8) & 0xFF) < 90 && (rgb & 0xFF) < 90;
}

// The share of red pixels within a rectangle of a picture that At reads (0x00RRGGBB).
template <class At>
inline double RedShare(const CRect& rect, At at) {
  int nRed = 0, nAll = 0;
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) {
      uint32_t rgb = 0;
      if (!at(x, y, &rgb)) continue;
      ++nAll;
      nRed += IsRed(rgb) ? 1 : 0;
    }
  }
  return nAll ? static_cast<double>(nRed) / nAll : 0.0;
}

inline double RedShareInFile(const std::filesystem::path& file, const CRect& rect) {
  StartupGdiplus();
  Gdiplus::Bitmap picture(tx::FromUtf8(file.string()).c_str());
  return RedShare(rect, [&](int x, int y, uint32_t* pRgb) {
    Gdiplus::Color c;
    if (picture.GetPixel(x, y, &c) != Gdiplus::Ok) return false;
    *pRgb = (static_cast<uint32_t>(c.GetR()) << 16) | (c.GetG() << 8) | c.GetB();
    return true;
  });
}

}  // namespace txtest
