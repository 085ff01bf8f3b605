// Running helper programs (the mail program, the office suite) with their arguments passed as
// they are: each argument reaches the program unchanged, and no shell sees any of them.
#pragma once

#include <vector>

#include "platform/base/base.h"

// The full path of a program found in an absolute folder of PATH; empty when there is none.
CString FindProgramOnPath(LPCWSTR szName);
// One argument quoted so that the command-line rules give it back unchanged.
CString QuoteCommandLineArgument(const CString& strArg);
// Starts the program and waits up to dwTimeoutMs (INFINITE for no limit); FALSE when it could not
// be started or did not end in time (it is then left running).
BOOL RunProgramAndWait(const CString& strProgram, const std::vector<CString>& args, DWORD dwTimeoutMs,
                       DWORD* pdwExitCode);
