// Product-wide definitions: the profile's registry keys (the fixed ones are in RegKeys.h), product
// name and title, screen checks, capture mode names, file times and 100 ns time conversions.
#pragma once

#include "Program/Definition/RegKeys.h"
#include "platform/base/base.h"

LPCWSTR GetUserRegKey();
LPCWSTR GetBuildInfoRegKey();
LPCWSTR GetUserNameEnvName();

const CString& GetProductName();
const CString& GetAppTitle();
BOOL IsHighResolutionScreen();
BOOL IsOnHoldPictureEnabled();
void ClampRectToScreen(RECT* pRect, int nWidth, int nHeight);
const CString& GetModeName(int nMode);

void GetFileTimes(LPCWSTR szPath, FILETIME* pCreation, FILETIME* pLastAccess, FILETIME* pLastWrite);
LONGLONG Int64TimesMillion(LONGLONG llValue);
LONGLONG Int64DivMillion(LONGLONG llValue);
void SplitHMS(LONGLONG llTime, int* pnHours, int* pnMinutes, int* pnSeconds);

class CPointPair : public POINT {
 public:
  CPointPair() : POINT{0, 0} {}
  CPointPair(LONG nX, LONG nY) : POINT{nX, nY} {}
  void Assign(const POINT& pt) {
    x = pt.x;
    y = pt.y;
  }
};

// A copy of the point converted between the window's client coordinates and the screen's.
CPointPair PointClientToScreen(const POINT& pt, HWND hWnd);
CPointPair PointScreenToClient(const POINT& pt, HWND hWnd);
