// A name unique among the filter instances of the user's session, held as a named mapping for as
// long as the holder lives.
#pragma once

#include "platform/base/base.h"

class CKVInstanceName {
 public:
  explicit CKVInstanceName(LPCWSTR szBaseName);
  virtual ~CKVInstanceName();

  // With a name: reserves exactly that name. With nullptr: the first free "<base>_<n>", n from 0.
  BOOL Reserve(LPCWSTR szName);
  BOOL IsReserved() const { return m_hReservation != nullptr; }
  LPCWSTR GetName() const { return m_szName; }

 private:
  BOOL __TryReserve(LPCWSTR szName);
  void __Release();

  HANDLE m_hReservation;
  WCHAR m_szName[260];
  WCHAR m_szBaseName[260];
};
