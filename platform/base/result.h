// HRESULT values and Win32 error codes that the system's code names.
#pragma once

#include "platform/base/types.h"

constexpr HRESULT TxHr(uint32_t v) {
  return static_cast<HRESULT>(v);
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = TxHr(0x80004001);
constexpr HRESULT E_NOINTERFACE = TxHr(0x80004002);
constexpr HRESULT E_POINTER = TxHr(0x80004003);
constexpr HRESULT E_ABORT = TxHr(0x80004004);
constexpr HRESULT E_FAIL = TxHr(0x80004005);
constexpr HRESULT E_UNEXPECTED = TxHr(0x8000FFFF);
constexpr HRESULT E_ACCESSDENIED = TxHr(0x80070005);
constexpr HRESULT E_HANDLE = TxHr(0x80070006);
constexpr HRESULT E_OUTOFMEMORY = TxHr(0x8007000E);
constexpr HRESULT E_INVALIDARG = TxHr(0x80070057);
constexpr HRESULT CLASS_E_NOAGGREGATION = TxHr(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = TxHr(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = TxHr(0x80040154);
constexpr HRESULT CO_E_NOTINITIALIZED = TxHr(0x800401F0);
constexpr HRESULT STG_E_MEDIUMFULL = TxHr(0x80030070);

constexpr bool SUCCEEDED(HRESULT hr) {
  return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
  return hr < 0;
}

// Win32 error codes (GetLastError, registry results).
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_PATH_NOT_FOUND = 3;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr LONG ERROR_OUTOFMEMORY = 14;
constexpr LONG ERROR_NO_MORE_FILES = 18;
constexpr LONG ERROR_NOT_READY = 21;
constexpr LONG ERROR_SHARING_VIOLATION = 32;
constexpr LONG ERROR_FILE_EXISTS = 80;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
constexpr LONG ERROR_MOD_NOT_FOUND = 126;
constexpr LONG ERROR_BAD_PATHNAME = 161;
constexpr LONG ERROR_BUSY = 170;
constexpr LONG ERROR_PROC_NOT_FOUND = 127;
constexpr LONG ERROR_DIR_NOT_EMPTY = 145;
constexpr LONG ERROR_ALREADY_EXISTS = 183;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr LONG ERROR_TIMEOUT = 1460;
constexpr LONG ERROR_INVALID_INDEX = 1413;
constexpr LONG ERROR_BADDB = 1009;
constexpr LONG ERROR_CANTOPEN = 1011;
constexpr LONG ERROR_CANTREAD = 1012;
constexpr LONG ERROR_CANTWRITE = 1013;
constexpr LONG ERROR_REGISTRY_CORRUPT = 1015;
constexpr LONG ERROR_KEY_DELETED = 1018;

constexpr HRESULT HRESULT_FROM_WIN32(LONG e) {
  return e <= 0 ? static_cast<HRESULT>(e)
                : static_cast<HRESULT>((static_cast<uint32_t>(e) & 0xFFFF) | 0x80070000u);
}

// Thread-local last error, as GetLastError/SetLastError keep it.
DWORD GetLastError();
void SetLastError(DWORD error);
