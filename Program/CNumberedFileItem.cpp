/*
 * Keeps the highest capture numbers seen among listed videos and photos, one pair for each kind.
 * Both constructors parse the item's file name and raise the held pair if the new one is greater.
 * The getters copy a pair out under the same lock that guards the update, so a date is not
 * returned with another pair's counter.
 */
#include "Program/CNumberedFileItem.h"

#include <cwchar>
#include <mutex>

#include "Program/Definition/Definition.h"

namespace {

struct Numbers {
  int nDate = -1;
  int nCounter = -1;
};

Numbers g_video, g_photo;
// Items are made on a browser's loader thread while the main thread names new captures.
std::mutex g_numbersLock;

// Reads "<prefix>_<date>_<counter>" from the start of the name; what is not read stays -1.
void ReadNumbers(const CString& strName, const CString& strPrefix, int* pnDate, int* pnCounter) {
  *pnDate = *pnCounter = -1;
  if (strName.GetLength() <= strPrefix.GetLength() || strName.Left(strPrefix.GetLength()) != strPrefix)
    return;
  LPCWSTR p = strName.GetString() + strPrefix.GetLength();
  // Takes one "_<number>" and moves p behind it. With the prefix "A", "A_20_7" gives 20 and 7,
  // while "A_20" gives 20 and leaves the counter at -1.
  auto number = [&p](int* pnOut) {
    if (*p != u'_') return false;
    ++p;
    const WCHAR* pEnd = nullptr;
    long n = wcstol16(p, &pEnd, 10);
    if (pEnd == p || n < INT32_MIN || n > INT32_MAX) return false;
    *pnOut = static_cast<int>(n);
    p = pEnd;
    return true;
  };
  // The counter is tried only after a date was read, since p stands behind the date only then.
  if (number(pnDate)) number(pnCounter);
}

}  // namespace

CNumberedFileItem::CNumberedFileItem(LPCWSTR szName, const FILETIME& ftCreation, LPCWSTR szFolder,
                                     DWORD dwAttributes)
    : CFileItem(szName, ftCreation, szFolder, dwAttributes) {
  __NoteNumbers();
}

CNumberedFileItem::CNumberedFileItem(LPCWSTR szPath) : CFileItem(szPath) {
  __NoteNumbers();
}

void CNumberedFileItem::__NoteNumbers() {
  int nKind = GetKind();
  if (nKind != FILE_KIND_VIDEO && nKind != FILE_KIND_PHOTO) return;
  CString strName = GetFileName();
  int nDot = strName.ReverseFind(u'.');
  if (nDot >= 0) strName = strName.Left(nDot);
  int nDate = -1, nCounter = -1;
  ReadNumbers(strName, GetModeName(nKind == FILE_KIND_VIDEO ? 1 : 2), &nDate, &nCounter);
  // The name is parsed before the lock is taken, so other threads wait only for the comparison.
  std::lock_guard<std::mutex> lock(g_numbersLock);
  Numbers& held = nKind == FILE_KIND_VIDEO ? g_video : g_photo;
  // The date decides first and the counter only within the same date: (20, 9) beats (20, 7), and
  // (21, 1) beats both.
  if (nDate > held.nDate || (nDate == held.nDate && nCounter > held.nCounter))
    held = Numbers{nDate, nCounter};
}

void CNumberedFileItem::GetVideoNumbers(int* pnDate, int* pnCounter) {
  std::lock_guard<std::mutex> lock(g_numbersLock);
  *pnDate = g_video.nDate;
  *pnCounter = g_video.nCounter;
}

void CNumberedFileItem::GetPhotoNumbers(int* pnDate, int* pnCounter) {
  std::lock_guard<std::mutex> lock(g_numbersLock);
  *pnDate = g_photo.nDate;
  *pnCounter = g_photo.nCounter;
}

void CNumberedFileItem::ResetNumbers() {
  std::lock_guard<std::mutex> lock(g_numbersLock);
  g_video = Numbers{};
  g_photo = Numbers{};
}
