#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Program/Common/DumpMsg.h"
#include "Program/Common/RegValue.h"
#include "Program/Definition/Definition.h"
#include "tests/Program/Common/Settings/RegTestUtil.h"
#include "tests/support/child_process.h"

namespace {

const char16_t kKey[] = u"Software\\Tolvex\\Media\\Webcam";

std::u16string CaptureTrace(void (*emit)()) {
  std::u16string captured;
  tx::DebugSink old = tx::SetDebugSink([&](std::u16string_view t) { captured += t; });
  emit();
  tx::SetDebugSink(old);
  return captured;
}

void EmitEntry() {
  DUMP_MSG_HEADER("./Common/PathAux");
  DumpMsgW(u"TempFolder: %s\n", u"/tmp/Lumisk");
}

TEST(DumpMsgTest, SwitchIsReadPerUserThenMachineWide) {
  struct Case {
    const char* what;
    HKEY root;
    DWORD type;
    DWORD value;
    bool on;
  } cases[] = {
      {"absent", nullptr, 0, 0, false},
      {"user 1", HKEY_CURRENT_USER, REG_DWORD, 1, true},
      {"user 2", HKEY_CURRENT_USER, REG_DWORD, 2, false},
      {"machine only 1", HKEY_LOCAL_MACHINE, REG_DWORD, 1, true},
      {"binary 01 00 00 00", HKEY_CURRENT_USER, REG_BINARY, 1, true},
  };
  for (const Case& c : cases) {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) RegDeleteTreeW(root, u"Software\\Tolvex");
    if (c.root) txtest::PutValue(c.root, kKey, u"DumpMsg", c.type, &c.value, 4);
    EXPECT_EQ(IsDumpMsgEnabled() != FALSE, c.on) << c.what;
    std::u16string trace = CaptureTrace(EmitEntry);
    if (c.on) {
      EXPECT_NE(trace.find(u"[./Common/PathAux: "), std::u16string::npos) << c.what;
      EXPECT_NE(trace.find(u"] TempFolder: /tmp/Lumisk\n"), std::u16string::npos) << c.what;
    } else {
      EXPECT_TRUE(trace.empty()) << c.what;
    }
  }
}

// The switch is kept between calls: a change made by another process is seen at the next one.
TEST(DumpMsgTest, AnotherProcessTurnsTheSwitch) {
  for (DWORD want : {1u, 0u, 1u}) {
    IsDumpMsgEnabled();
    pid_t child =
        txtest::StartChild("DumpMsgChild", "SetSwitch", {{"TX_TEST_DUMPMSG", std::to_string(want)}});
    ASSERT_EQ(txtest::WaitChild(child, 60000), 0);
    EXPECT_EQ(IsDumpMsgEnabled() != FALSE, want == 1) << "after the other process set " << want;
  }
}

TEST(DumpMsgChild, DISABLED_SetSwitch) {
  txtest::PutDword(HKEY_CURRENT_USER, kKey, u"DumpMsg",
                   static_cast<DWORD>(std::stoul(std::getenv("TX_TEST_DUMPMSG"))));
}

TEST(DumpMsgTest, LongTextIsCutAt1023Characters) {
  txtest::PutDword(HKEY_CURRENT_USER, kKey, u"DumpMsg", 1);
  std::u16string trace = CaptureTrace([] {
    std::u16string wide(2000, u'w');
    DumpMsgW(u"%s", wide.c_str());
    std::string narrow(2000, 'n');
    DumpMsgA("%s", narrow.c_str());
  });
  EXPECT_EQ(trace, std::u16string(1023, u'w') + std::u16string(1023, u'n'));
}

TEST(CRegValueTest, ReadFallsBackToMachineWhenUserValueDoesNotFit) {
  const BYTE eight[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  txtest::PutValue(HKEY_CURRENT_USER, kKey, u"IsMirrorImage", REG_BINARY, eight, 8);
  CRegValueBinary value(HKEY_CURRENT_USER, kKey, u"IsMirrorImage", FALSE);
  EXPECT_FALSE(value.Read());
  EXPECT_EQ(value.GetValue(), FALSE);

  DWORD one = 1;
  txtest::PutValue(HKEY_LOCAL_MACHINE, kKey, u"IsMirrorImage", REG_BINARY, &one, 4);
  EXPECT_TRUE(value.Read());
  EXPECT_EQ(value.GetValue(), TRUE);
}

TEST(CRegValueTest, FailedReadKeepsTheHeldValue) {
  CRegValueDword number(HKEY_CURRENT_USER, kKey, u"BurstCount", FALSE);
  number.SetValue(7);
  EXPECT_FALSE(number.Read());
  EXPECT_EQ(number.GetValue(), 7u);
  CRegValueString text(HKEY_CURRENT_USER, kKey, u"CaptureDevice", FALSE);
  text.SetValue(u"Cam");
  EXPECT_FALSE(text.Read());
  EXPECT_TRUE(text.IsEqual(u"Cam"));
}

TEST(CRegValueTest, AutoWriteBinaryReadsFreshButDwordKeepsItsValue) {
  CRegValueBinary flag(HKEY_CURRENT_USER, kKey, u"IsMirrorImage", TRUE);
  flag.SetValue(TRUE);
  CRegValueDword number(HKEY_CURRENT_USER, kKey, u"BurstCount", TRUE);
  number.SetValue(3);
  DWORD zero = 0;
  // Another writer changes both values.
  txtest::PutValue(HKEY_CURRENT_USER, kKey, u"IsMirrorImage", REG_BINARY, &zero, 4);
  txtest::PutDword(HKEY_CURRENT_USER, kKey, u"BurstCount", 9);
  EXPECT_EQ(flag.GetValue(), FALSE);
  EXPECT_EQ(number.GetValue(), 3u);
  EXPECT_TRUE(number.Read());
  EXPECT_EQ(number.GetValue(), 9u);
}

TEST(CRegValueTest, WritesCreateTheKeysAndUseTheClassType) {
  const char16_t deep[] = u"Software\\A\\B\\C";
  CRegValueBinary flag(HKEY_CURRENT_USER, deep, u"Flag", TRUE);
  flag.SetValue(TRUE);
  CRegValueDword number(HKEY_CURRENT_USER, deep, u"Number", TRUE);
  number.SetValue(0x12345678);
  CRegValueString empty(HKEY_CURRENT_USER, deep, u"Text", TRUE);
  empty.SetValue(u"");
  CRegValueString unnamed(HKEY_CURRENT_USER, deep, nullptr, TRUE);
  unnamed.SetValue(CString(u"default"));

  struct Want {
    const char16_t* name;
    DWORD type;
    std::vector<BYTE> bytes;
  } wants[] = {
      {u"Flag", REG_BINARY, {1, 0, 0, 0}},
      {u"Number", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
      {u"Text", REG_SZ, {0, 0}},
      {u"", REG_SZ, {'d', 0, 'e', 0, 'f', 0, 'a', 0, 'u', 0, 'l', 0, 't', 0, 0, 0}},
  };
  for (const Want& w : wants) {
    std::vector<BYTE> bytes;
    DWORD type = 0;
    ASSERT_TRUE(txtest::GetRaw(HKEY_CURRENT_USER, deep, w.name, bytes, type)) << tx::ToUtf8(w.name);
    EXPECT_EQ(type, w.type) << tx::ToUtf8(w.name);
    EXPECT_EQ(bytes, w.bytes) << tx::ToUtf8(w.name);
  }
  std::vector<BYTE> bytes;
  DWORD type = 0;
  EXPECT_FALSE(txtest::GetRaw(HKEY_LOCAL_MACHINE, deep, u"Flag", bytes, type));
}

TEST(CRegValueTest, StringReadTerminatesAndComparesExactly) {
  // Stored without a terminator, and shorter than what the field held before.
  const char16_t raw[] = {u'a', u'b', u'c'};
  txtest::PutValue(HKEY_CURRENT_USER, kKey, u"AudioDevice", REG_SZ, raw, sizeof raw);
  CRegValueString text(HKEY_CURRENT_USER, kKey, u"AudioDevice", FALSE);
  text.SetValue(u"hello");
  ASSERT_TRUE(text.Read());
  EXPECT_TRUE(text.IsEqual(u"abc"));
  EXPECT_FALSE(text.IsEqual(u"ABC"));

  std::u16string full(1024, u'x');  // no room for a terminator
  txtest::PutValue(HKEY_CURRENT_USER, kKey, u"AudioDevice", REG_SZ, full.data(), 2048);
  ASSERT_TRUE(text.Read());
  EXPECT_EQ(lstrlenW(text.GetValue()), 1023);
}

}  // namespace
