// Processes: the own command line and id, starting programs with a raw command line, their exit
// codes, and a snapshot of the running processes.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handle.h"

DWORD GetCurrentProcessId();

// The command line exactly as the starter gave it when it was started by CreateProcessW or
// tx::StartProcess; otherwise the arguments joined and quoted as Windows would.
LPWSTR GetCommandLineW();

struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// The program is applicationName, or else the first word of the command line (quotes group);
// a name without a folder is looked for in the program folder, then on PATH; "X.exe" runs "X"
// when only that exists. The child gets a session of its own, standard input from /dev/null and
// its output and errors into the debug trace (nowhere without one: the programs print nothing);
// environment, start-up information and flags are not supported (environment must be null).
// hThread is the process handle again; both are waitable and give the exit code.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION processInformation);
// STILL_ACTIVE while it runs; a process ended by signal n gives 128 + n.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);

// Only SYNCHRONIZE is supported: the handle is waitable and signalled once the process has ended
// (it gives no exit code). A process that does not run: null with ERROR_INVALID_PARAMETER.
HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);

constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002;

struct PROCESSENTRY32W {
  DWORD dwSize;
  DWORD cntUsage;
  DWORD th32ProcessID;
  ULONG_PTR th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  WCHAR szExeFile[MAX_PATH];
};
using LPPROCESSENTRY32W = PROCESSENTRY32W*;

// szExeFile is the file name of the process's executable (the native name, without ".exe").
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry);
BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry);

namespace tx {

// Starts program with the raw parameter text, detached, as ShellExecute does for a program: the
// command line is the quoted program path, a blank and the parameters. Answers the process id,
// 0 with the last error set on failure.
DWORD StartProcess(const std::u16string& program, const std::u16string& parameters,
                   const std::u16string& directory = {});

// The ids of running processes whose executable file name equals name, ignoring case.
std::vector<DWORD> FindProcessesByName(std::u16string_view name);

// Splits a command line into arguments by the rules of the Windows C runtime.
std::vector<std::u16string> SplitCommandLine(std::u16string_view line);
// One argument written so that SplitCommandLine gives it back unchanged (quotes and backslashes
// in it included).
std::u16string QuoteArgument(const std::u16string& argument);

}  // namespace tx
