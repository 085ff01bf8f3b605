#include "Program/Helper/StartWithDesktop.h"

#include "Program/Common/PathAux.h"
#include "platform/shell/auto_start.h"
#include "platform/shell/path.h"

namespace {

constexpr WCHAR kEntryName[] = u"TXVendaloMirrorTray";
constexpr WCHAR kTrayProgram[] = u"TXVendaloMirrorTray";
constexpr WCHAR kStartupSwitch[] = u"/s";
constexpr UINT kMirrorTitleString = 163;

}  // namespace

HRESULT SetMirrorStartWithDesktop(BOOL bStart) {
  if (!bStart) return tx::RemoveAutostartEntry(kEntryName);
  const CString strTray = GetProgramFolder() + kTrayProgram;
  if (!PathFileExistsW(strTray)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  CString strTitle;
  if (!strTitle.LoadString(kMirrorTitleString) || strTitle.IsEmpty()) strTitle = kTrayProgram;
  return tx::WriteAutostartEntry({kEntryName, strTitle.GetString(), strTray.GetString(), {kStartupSwitch}});
}

BOOL IsMirrorStartWithDesktop() {
  return tx::HasAutostartEntry(kEntryName) ? TRUE : FALSE;
}
