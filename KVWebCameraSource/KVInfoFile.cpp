#include "KVWebCameraSource/KVInfoFile.h"

#include "platform/kernel/kernel.h"

BOOL WriteWCSInfoFile(LPCWSTR szPath, LPCWSTR szModuleFolder, LPCWSTR szHostName, const WCSNameBlock& names,
                      const std::vector<WCSDeviceRecord>& devices, int nCurrentDevice) {
  std::vector<BYTE> buffer(sizeof(WCSInfoFile) +
                           devices.size() * (WCS_INFO_FRIENDLY_NAME_SIZE + sizeof(WCSDeviceRecord)));
  WCSInfoFile* pHeader = reinterpret_cast<WCSInfoFile*>(buffer.data());
  pHeader->dwMagic = WCS_INFO_FILE_MAGIC;
  pHeader->dwVersion1 = 1;
  pHeader->dwVersion2 = 2;
  lstrcpynW(pHeader->szModuleFolder, szModuleFolder ? szModuleFolder : u"",
            _countof(pHeader->szModuleFolder));
  lstrcpynW(pHeader->szHostName, szHostName ? szHostName : u"", _countof(pHeader->szHostName));
  pHeader->names = names;
  pHeader->nDeviceCount = static_cast<INT>(devices.size());
  pHeader->nCurrentDevice = nCurrentDevice;
  BYTE* pNames = buffer.data() + sizeof(WCSInfoFile);
  BYTE* pRecords = pNames + devices.size() * WCS_INFO_FRIENDLY_NAME_SIZE;
  for (size_t i = 0; i < devices.size(); ++i) {
    WCHAR* pName = reinterpret_cast<WCHAR*>(pNames + i * WCS_INFO_FRIENDLY_NAME_SIZE);
    lstrcpynW(pName, devices[i].szFriendlyName, 256);
    WCSDeviceRecord record = {};
    lstrcpynW(record.szFriendlyName, devices[i].szFriendlyName, _countof(record.szFriendlyName));
    lstrcpynW(record.szDevicePath, devices[i].szDevicePath, _countof(record.szDevicePath));
    std::memcpy(pRecords + i * sizeof(WCSDeviceRecord), &record, sizeof record);
  }
  HANDLE hFile = CreateFileW(szPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return FALSE;
  DWORD dwWritten = 0;
  BOOL bOk = WriteFile(hFile, buffer.data(), static_cast<DWORD>(buffer.size()), &dwWritten, nullptr) &&
             dwWritten == buffer.size();
  CloseHandle(hFile);
  return bOk;
}
