/*
 * Packs a top-left corner into one DWORD under a single value name and unpacks it on reading; the
 * rectangle form reduces to the point form.
 */
#include "Mirror/Common/MirrorRegSetting.h"

#include "Program/Common/RegSetting.h"

namespace {

constexpr LPCWSTR kTopLeftValue = u"MirrorUI_TopLeft";

}  // namespace

void GetMirrorTopLeft(POINT* pPoint) {
  DWORD dwValue = 0;
  if (!GetRegSettingDWORD(&dwValue, kTopLeftValue, 0)) *pPoint = UnpackTopLeft(dwValue);
}

void SetMirrorTopLeft(const POINT* pPoint) {
  SetRegSettingDWORD(PackTopLeft(*pPoint), kTopLeftValue);
}

void SetMirrorTopLeft(const RECT* pRect) {
  const POINT pt = {pRect->left, pRect->top};
  SetMirrorTopLeft(&pt);
}

BOOL IsFirstLaunchMirror() {
  return IsFirstLaunch();
}
