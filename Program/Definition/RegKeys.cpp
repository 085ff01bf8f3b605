#include "Program/Definition/RegKeys.h"

LPCWSTR GetWebcamRegKey() {
  return u"Software\\Tolvex\\Media\\Webcam";
}
LPCWSTR GetKorvaneRegKey() {
  return u"Software\\Korvane";
}
LPCWSTR GetAppPathsRegKey() {
  return u"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";
}
LPCWSTR GetRTCRegKey() {
  return u"Software\\Microsoft\\RTC\\{A5B45060-354F-4097-A928-5125436C46F1}";
}
LPCWSTR GetSkypePluginManagerRegKey() {
  return u"Software\\Skype\\PluginManager";
}
