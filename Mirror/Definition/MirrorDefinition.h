// Time-unit conversions of media times (100 ns units) and the names of the maker's shared
// folder and the version value.
#pragma once

#include "platform/base/base.h"

// Truncated toward zero.
LONGLONG DoubleTimes10Million(const double& dValue);
LONGLONG DoubleTimes10Thousand(const double& dValue);
LONGLONG DoubleTimesMillion(const double& dValue);
LONGLONG Int64Times10Million(const LONGLONG& llValue);
LONGLONG Int64Times10Thousand(const LONGLONG& llValue);
// Signed, toward zero.
LONGLONG Int64Div10Million(const LONGLONG& llValue);
LONGLONG Int64Div10Thousand(const LONGLONG& llValue);

LPCWSTR GetVersionValueName();
LPCWSTR GetSharedFilesFolderName();
