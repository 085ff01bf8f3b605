// The update library: asks the maker's update service which program updates and add-ons are
// offered for the product described by the query's fields, and holds the answer for reading.
#pragma once

#include "platform/base/types.h"

// Result of IUpgradeObj::Query.
constexpr int ULO_RESULT_SUCCESS = -105;
constexpr int ULO_RESULT_NOT_RUN = -106;
constexpr int ULO_RESULT_NO_SERVICE = -101;  // no service address is set
constexpr int ULO_RESULT_TRANSPORT = -102;   // no connection, time-out or a broken transfer
constexpr int ULO_RESULT_HTTP = -103;        // the service answered with an error status
constexpr int ULO_RESULT_BAD_ANSWER = -104;  // the answer is not a well-formed offer list

class IUpgradeObj {
 public:
  // Fields are sent with the next query; setting a field again replaces its value.
  virtual void SetField(LPCWSTR szName, LPCWSTR szValue) = 0;
  // Replaces the held answer by the service's; ULO_RESULT_SUCCESS when one was received.
  virtual int Query(int nFirstRun, int nReserved, int nMode) = 0;
  // Number of entries of the category in the held answer.
  virtual int Count(int nCategory) = 0;
  // Without a buffer, *pnLength receives the characters the text needs with its terminator;
  // with one of *pnLength characters, the text is copied (cut to fit, always terminated) and
  // *pnLength receives its length. FALSE, with *pnLength 0, when the entry or field is absent.
  virtual BOOL GetField(int nCategory, int nIndex, int nField, WCHAR* szBuffer, int* pnLength) = 0;
  virtual void Release() = 0;

 protected:
  ~IUpgradeObj() = default;
};

// Exports, by name: 1 when the update service can be reached.
using PFN_IsInterNetConnected = int (*)();
using PFN_CreateUpgradeObj = IUpgradeObj* (*)();
