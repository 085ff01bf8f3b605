/*
 * Scales times between units by constant factors; the double forms drop the fraction through the
 * cast, and the integer forms stay exact when multiplying.
 */
#include "Mirror/Definition/MirrorDefinition.h"

LONGLONG DoubleTimes10Million(const double& dValue) {
  // 0.25 gives 2500000, and -0.00000019 gives -1.
  return static_cast<LONGLONG>(dValue * 10000000.0);
}
LONGLONG DoubleTimes10Thousand(const double& dValue) {
  return static_cast<LONGLONG>(dValue * 10000.0);
}
LONGLONG DoubleTimesMillion(const double& dValue) {
  return static_cast<LONGLONG>(dValue * 1000000.0);
}
LONGLONG Int64Times10Million(const LONGLONG& llValue) {
  return llValue * 10000000;
}
LONGLONG Int64Times10Thousand(const LONGLONG& llValue) {
  return llValue * 10000;
}
LONGLONG Int64Div10Million(const LONGLONG& llValue) {
  // 19999999 gives 1 and -19999999 gives -1.
  return llValue / 10000000;
}
LONGLONG Int64Div10Thousand(const LONGLONG& llValue) {
  return llValue / 10000;
}

LPCWSTR GetVersionValueName() {
  return u"Version";
}
LPCWSTR GetSharedFilesFolderName() {
  return u"Korvane/Shared Files";
}
