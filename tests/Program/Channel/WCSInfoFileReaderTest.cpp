#include "Program/WCSInfoFileReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/sandbox.h"

namespace {

const char16_t* const kStems[10] = {u"WCSMutex1",  u"WCSEVENT1",  u"WCSMutex2", u"WCSEVENT2", u"WCSPROMSGEVT",
                                    u"WCSMemory1", u"WCSMemory2", u"WCSMutex3", u"WCSEVENT3", u"WCSMemory3"};

// The names as the filter makes them: stem, "-", the instance's name, cut to the field.
WCSNameBlock Names(const char16_t* szSuffix) {
  WCSNameBlock names = {};
  for (int i = 0; i < 10; ++i) {
    _snwprintf_s(&names.szRequestMutex[0] + i * WCS_OBJECT_NAME_LENGTH, WCS_OBJECT_NAME_LENGTH, _TRUNCATE,
                 u"%s-%s", kStems[i], szSuffix);
  }
  return names;
}

WCHAR* Field(WCSNameBlock& names, int i) {
  return &names.szRequestMutex[0] + i * WCS_OBJECT_NAME_LENGTH;
}

// An information file as the filter writes it, with n device records.
std::string InfoFile(int nDevices, int nCurrent, DWORD dwVersion = 1) {
  WCSInfoFile header = {};
  header.dwMagic = WCS_INFO_FILE_MAGIC;
  header.dwVersion1 = dwVersion;
  header.dwVersion2 = dwVersion ? 2 : 0;
  header.names = Names(u"WC1A2B.TMP");
  header.nDeviceCount = nDevices;
  header.nCurrentDevice = nCurrent;
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes.append(static_cast<size_t>(nDevices) * WCS_INFO_FRIENDLY_NAME_SIZE, '\0');
  for (int i = 0; i < nDevices; ++i) {
    WCSDeviceRecord record = {};
    record.szFriendlyName[0] = static_cast<WCHAR>(u'A' + i);
    lstrcpyW(record.szDevicePath, u"\\\\?\\usb#vid_046d&pid_0825");
    bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
  }
  return bytes;
}

struct Case {
  const char* name;
  std::string bytes;
  BOOL bRead;
  size_t nDevices;
  int nCurrent;
};

TEST(WCSInfoFileReaderTest, ReadsWhatTheFileHoldsAndNoMore) {
  std::string good = InfoFile(2, 1);
  std::string lying = InfoFile(2, 1);
  INT five = 5;
  std::memcpy(lying.data() + offsetof(WCSInfoFile, nDeviceCount), &five, 4);
  std::string negative = InfoFile(0, 0);
  INT minus = -3;
  std::memcpy(negative.data() + offsetof(WCSInfoFile, nDeviceCount), &minus, 4);
  std::string huge = InfoFile(1, 0);
  INT most = 0x7FFFFFFF;
  std::memcpy(huge.data() + offsetof(WCSInfoFile, nDeviceCount), &most, 4);
  const Case kCases[] = {
      {"two devices", good, TRUE, 2, 1},
      {"current beyond the list", InfoFile(2, 2), TRUE, 2, -1},
      {"no devices", InfoFile(0, -1), TRUE, 0, -1},
      {"old version words", InfoFile(2, 1, 0), TRUE, 0, -1},
      // The names it claims reach into the records: what is left is no whole record.
      {"count claims more than is there", lying, TRUE, 0, -1},
      {"negative count", negative, TRUE, 0, -1},
      {"count past any file", huge, TRUE, 0, -1},
      {"last record cut short", good.substr(0, good.size() - 10), TRUE, 1, -1},
      {"no counts", good.substr(0, 0x5A4), FALSE, 0, -1},
      {"header cut short", good.substr(0, 100), FALSE, 0, -1},
      {"empty", "", FALSE, 0, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::path path = txtest::SandboxDir() / "KVW1.TMP";
    txtest::WriteFile(path, c.bytes);
    WCSInfoFileContent content;
    EXPECT_EQ(ReadWCSInfoFile(tx::FromUtf8(path.string()).c_str(), &content), c.bRead);
    EXPECT_EQ(content.devices.size(), c.nDevices);
    EXPECT_EQ(content.nCurrentDevice, c.nCurrent);
    if (c.bRead) {
      EXPECT_EQ(tx::ToUtf8(content.names.szFrameMemory), "WCSMemory3-WC1A2B.T");
    }
    if (!content.devices.empty()) {
      EXPECT_EQ(content.devices[0].strFriendlyName, CString(u"A"));
    }
  }
  WCSInfoFileContent content;
  EXPECT_FALSE(ReadWCSInfoFile(u"/nonexistent/KVW2.TMP", &content));
}

TEST(WCSInfoFileReaderTest, NamesThatFillTheirFieldsAreEndedWithinThem) {
  std::string bytes = InfoFile(0, -1);
  WCSNameBlock names = {};
  for (int i = 0; i < 10; ++i) {
    std::u16string name = std::u16string(kStems[i]) + u"-" + std::u16string(20, u'A');
    std::copy_n(name.begin(), WCS_OBJECT_NAME_LENGTH, Field(names, i));
  }
  std::memcpy(bytes.data() + offsetof(WCSInfoFile, names), &names, sizeof names);
  std::filesystem::path path = txtest::SandboxDir() / "KVW3.TMP";
  txtest::WriteFile(path, bytes);
  WCSInfoFileContent content;
  ASSERT_TRUE(ReadWCSInfoFile(tx::FromUtf8(path.string()).c_str(), &content));
  EXPECT_EQ(lstrlenW(content.names.szRequestMutex), 19);
  EXPECT_EQ(lstrlenW(content.names.szFrameMemory), 19);
}

// Only the ten channel objects of one filter instance are taken: a name of another object, of
// another namespace or folder, or of another instance refuses the whole file.
TEST(WCSInfoFileReaderTest, NameBlocksOfAnythingButOneFiltersChannelAreRefused) {
  struct Case {
    const char* name;
    int nField;
    const char16_t* szName;  // nullptr: the block as the filter writes it
    BOOL bRead;
  } cases[] = {
      {"as written", -1, nullptr, TRUE},
      {"global namespace", 0, u"Global\\WCSMutex1-W", FALSE},
      {"backslash in the suffix", 5, u"WCSMemory1-WC\\x", FALSE},
      {"slash in the suffix", 9, u"WCSMemory3-../x", FALSE},
      {"another object", 5, u"TXVendaloWebcam", FALSE},
      {"stems swapped", 0, u"WCSEVENT1-WC1A2B.TM", FALSE},
      {"no suffix", 4, u"WCSPROMSGEVT-", FALSE},
      {"no dash", 4, u"WCSPROMSGEVTWC1A2B", FALSE},
      {"empty", 7, u"", FALSE},
      {"another instance", 6, u"WCSMemory2-WC9Z9Z.T", FALSE},
      {"control character", 1, u"WCSEVENT1-WC1\x01", FALSE},
      // The filter cuts each name to its field, so a suffix may be shorter than another.
      {"suffix cut shorter", 2, u"WCSMutex2-WC1A", TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = InfoFile(1, 0);
    WCSNameBlock names = Names(u"WC1A2B.TMP");
    if (c.szName) {
      std::fill_n(Field(names, c.nField), WCS_OBJECT_NAME_LENGTH, u'\0');
      lstrcpynW(Field(names, c.nField), c.szName, WCS_OBJECT_NAME_LENGTH);
    }
    std::memcpy(bytes.data() + offsetof(WCSInfoFile, names), &names, sizeof names);
    std::filesystem::path path = txtest::SandboxDir() / "KVW5.TMP";
    txtest::WriteFile(path, bytes);
    WCSInfoFileContent content;
    EXPECT_EQ(ReadWCSInfoFile(tx::FromUtf8(path.string()).c_str(), &content), c.bRead);
    EXPECT_EQ(content.devices.size(), c.bRead ? 1u : 0u);
    if (!c.bRead) {
      EXPECT_EQ(content.names.szRequestMutex[0], 0) << "no name of a refused file is handed on";
    }
  }
}

// The filter fills a field to its end without a terminator when the text is that long.
TEST(WCSInfoFileReaderTest, DeviceTextsAreTakenWholeUpToTheirTerminatorOrFieldEnd) {
  struct Case {
    const char* name;
    std::u16string strFriendlyName;
    std::u16string strDevicePath;
  } cases[] = {
      {"short", u"USB Camera", u"\\\\?\\usb#vid_046d&pid_0825"},
      {"empty", u"", u""},
      {"one short of the field", std::u16string(255, u'n'), std::u16string(256, u'p') + u"usb"},
      {"whole field", std::u16string(255, u'n') + u"N", std::u16string(257, u'p') + u"usb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = InfoFile(1, 0);
    WCSDeviceRecord record = {};
    std::copy(c.strFriendlyName.begin(), c.strFriendlyName.end(), record.szFriendlyName);
    std::copy(c.strDevicePath.begin(), c.strDevicePath.end(), record.szDevicePath);
    bytes.replace(bytes.size() - sizeof record, sizeof record, reinterpret_cast<const char*>(&record),
                  sizeof record);
    std::filesystem::path path = txtest::SandboxDir() / "KVW4.TMP";
    txtest::WriteFile(path, bytes);
    WCSInfoFileContent content;
    ASSERT_TRUE(ReadWCSInfoFile(tx::FromUtf8(path.string()).c_str(), &content));
    ASSERT_EQ(content.devices.size(), 1u);
    EXPECT_EQ(std::u16string(content.devices[0].strFriendlyName), c.strFriendlyName);
    EXPECT_EQ(std::u16string(content.devices[0].strDevicePath), c.strDevicePath);
  }
}

}  // namespace
