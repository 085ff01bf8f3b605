// The read and write steps that the three registry value classes share.
#pragma once

#include "platform/base/base.h"

// Copies the key path and value name of a value object, cut to the fields; null stands for "".
void RegValueCopyNames(WCHAR (&szKeyField)[512], WCHAR (&szNameField)[128], LPCWSTR szKey, LPCWSTR szName);
// Reads the value into the field below root, then below HKEY_LOCAL_MACHINE, offering the full
// field size each time; the field is left as it was when both fail.
BOOL RegValueReadField(HKEY hRoot, LPCWSTR szKey, LPCWSTR szName, BYTE* pField, DWORD cbField);
// Creates every missing key of the path below root and writes the value.
BOOL RegValueWriteField(HKEY hRoot, LPCWSTR szKey, LPCWSTR szName, DWORD dwType, const BYTE* pData,
                        DWORD cbData);
