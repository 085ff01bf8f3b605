#include "KVWebCameraSource/KVInfoFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "KVWebCameraSource/CKVShareMemChannel.h"
#include "platform/kernel/files.h"
#include "tests/support/sandbox.h"

namespace {

WCSDeviceRecord Device(const char16_t* name, const char16_t* path) {
  WCSDeviceRecord r = {};
  lstrcpyW(r.szFriendlyName, name);
  lstrcpyW(r.szDevicePath, path);
  return r;
}

std::u16string At(const std::string& bytes, size_t offset) {
  return std::u16string(reinterpret_cast<const char16_t*>(bytes.data() + offset));
}

TEST(KVInfoFileTest, LayoutWithoutAndWithDevices) {
  WCSNameBlock names = {};
  FormatChannelObjectName(u"WCSPROMSGEVT", u"WC1A2B.tmp", names.szProcessedEvent);
  FormatChannelObjectName(u"WCSMemory3", u"WC1A2B.tmp", names.szFrameMemory);
  CString path((txtest::SandboxDir() / "KVW1.tmp").string().c_str());

  ASSERT_TRUE(WriteWCSInfoFile(path, u"/opt/tx/", u"chatapp", names, {}, -1));
  std::string bytes = txtest::ReadFile(tx::NativePath(path));
  EXPECT_EQ(bytes.size(), 1452u);

  std::vector<WCSDeviceRecord> devices = {
      Device(u"Cam A", u"\\\\?\\usb#vid_046d&pid_0825#1"),
      Device(u"Cam B", u"\\\\?\\usb#vid_05c8&pid_010c#2"),
  };
  ASSERT_TRUE(WriteWCSInfoFile(path, u"/opt/tx/", u"chatapp", names, devices, 1));
  bytes = txtest::ReadFile(tx::NativePath(path));
  ASSERT_EQ(bytes.size(), 4540u);
  DWORD words[3];
  std::memcpy(words, bytes.data(), sizeof words);
  EXPECT_EQ(words[0], 0x00BBAACCu);
  EXPECT_EQ(words[1], 1u);
  EXPECT_EQ(words[2], 2u);
  EXPECT_EQ(At(bytes, 0x000C), u"/opt/tx/");
  EXPECT_EQ(At(bytes, 0x0214), u"chatapp");
  EXPECT_EQ(At(bytes, 0x0414 + 4 * 40), u"WCSPROMSGEVT-WC1A2B");
  EXPECT_EQ(At(bytes, 0x0414 + 9 * 40), u"WCSMemory3-WC1A2B.t");
  INT count = 0, current = 0;
  std::memcpy(&count, bytes.data() + 0x05A4, 4);
  std::memcpy(&current, bytes.data() + 0x05A8, 4);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(current, 1);
  EXPECT_EQ(At(bytes, 0x05AC), u"Cam A");
  EXPECT_EQ(At(bytes, 0x07AC), u"Cam B");
  EXPECT_EQ(At(bytes, 0x09AC), u"Cam A");
  EXPECT_EQ(At(bytes, 0x09AC + 512), u"\\\\?\\usb#vid_046d&pid_0825#1");
  EXPECT_EQ(At(bytes, 0x0DB4), u"Cam B");
}

TEST(KVInfoFileTest, UnwritablePlaceIsReported) {
  WCSNameBlock names = {};
  EXPECT_FALSE(WriteWCSInfoFile(u"/no/such/folder/KVW.tmp", u"/", u"x", names, {}, -1));
}

}  // namespace
