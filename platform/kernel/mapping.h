// File mappings backed by shared memory (the paging file of Windows), named or not, and their
// views. A view keeps its mapping, and so the name, alive after the handle is closed.
#pragma once

#include "platform/base/types.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handle.h"
#include "platform/kernel/memory.h"

constexpr DWORD FILE_MAP_COPY = 0x0001;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0xF001F;

constexpr LONG ERROR_INVALID_ADDRESS = 487;

// Only memory-backed mappings (file == INVALID_HANDLE_VALUE) are supported. An existing name is
// opened with its own size and protection, and ERROR_ALREADY_EXISTS is set.
HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name);
// ERROR_FILE_NOT_FOUND when no process holds a mapping of that name.
HANDLE OpenFileMappingW(DWORD access, BOOL inheritHandle, LPCWSTR name);
// The offset must be a multiple of the page size; 0 bytes maps to the end. Write access to a
// read-only mapping fails with ERROR_ACCESS_DENIED. The contents start zeroed.
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
BOOL UnmapViewOfFile(LPCVOID base);
