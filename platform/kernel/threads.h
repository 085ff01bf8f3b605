// Threads with waitable handles, exit codes and priorities.
#pragma once

#include <cstdint>

#include "platform/base/types.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handle.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

constexpr DWORD STILL_ACTIVE = 259;

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// The thread runs at once (creation flags are not supported and must be 0); the handle is
// signalled when it ends. The stack size is a minimum, rounded up as the system needs.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
// The C runtime's forms. _beginthread's handle closes itself when the thread ends; the result is
// -1 on failure as there.
uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* argument,
                         unsigned initFlag, unsigned* threadId);
uintptr_t _beginthread(void (*start)(void*), unsigned stackSize, void* argument);

// STILL_ACTIVE while the thread runs.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);

// Priorities become nice values of the thread (idle 19, lowest 10, below normal 5, normal 0,
// above normal -5, highest -10, time critical -20). When the system refuses a raise, the number is
// still kept and answered by GetThreadPriority.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);

DWORD GetCurrentThreadId();
// Pseudo handles, valid only in the calling thread and process, as on Windows.
HANDLE GetCurrentThread();
HANDLE GetCurrentProcess();
