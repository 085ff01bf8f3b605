// The version of the installed product, as its installation recorded it.
#pragma once

#include "platform/base/base.h"

// The ProductVersion value under the build-information key; FALSE and an empty text when it is
// missing or empty.
BOOL GetProductVersion(CString& strVersion);
