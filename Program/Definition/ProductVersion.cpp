#include "Program/Definition/ProductVersion.h"

#include "Program/Common/CRegValueString.h"
#include "Program/Definition/Definition.h"
#include "platform/registry/registry.h"

BOOL GetProductVersion(CString& strVersion) {
  strVersion.Empty();
  CRegValueString value(HKEY_CURRENT_USER, GetBuildInfoRegKey(), u"ProductVersion", FALSE);
  if (!value.Read()) return FALSE;
  strVersion = value.GetValue();
  return !strVersion.IsEmpty();
}
