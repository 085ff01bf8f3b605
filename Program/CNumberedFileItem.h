// A file item of the recorded-file browser: listing it raises the highest capture numbers, so
// that a new capture's name never reuses one of a listed file.
#pragma once

#include "Program/CFileItem.h"

class CNumberedFileItem : public CFileItem {
 public:
  CNumberedFileItem(LPCWSTR szName, const FILETIME& ftCreation, LPCWSTR szFolder, DWORD dwAttributes);
  explicit CNumberedFileItem(LPCWSTR szPath);

  // The highest (date number, counter) of the listed videos and photos; (-1, -1) before any.
  static void GetVideoNumbers(int* pnDate, int* pnCounter);
  static void GetPhotoNumbers(int* pnDate, int* pnCounter);
  static void ResetNumbers();

 private:
  void __NoteNumbers();
};
