// The program's product version, from the version record its own file carries.
#pragma once

#include "platform/base/base.h"

// A program's version record: these bytes, then the ProductVersion text in UTF-8 and a NUL.
// Every program that links GetProductVersion carries one, with the version it was built as.
#define TX_VERSION_RECORD_MARKER "TXVERSIONINFO:ProductVersion="

// The ProductVersion text of the file's version record (at most 64 bytes); the running program's
// own file for an empty path. FALSE and an empty text when the file has none or it is empty.
BOOL ReadProductVersionOfFile(LPCWSTR szPath, CString& strVersion);

// The ProductVersion of the running program's version record; FALSE and an empty text when it is
// missing or empty.
BOOL GetProductVersion(CString& strVersion);
