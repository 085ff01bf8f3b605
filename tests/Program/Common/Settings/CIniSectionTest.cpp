#include "Program/Common/CIniSection.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Program/Common/CNameOrderList.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

CString W(const fs::path& p) {
  return CString(p.string().c_str());
}

TEST(CIniSectionTest, KeysAreFoundWhateverTheirCase) {
  fs::path ini = txtest::SandboxDir() / "DevicePID.ini";
  std::string longValue(300, 'v');
  txtest::WriteFile(
      ini,
      "; device aliases\n[Other]\nvid_1=wrong\n[DevicePID]\nvid_046d&pid_0825 = Logi Cam \nEmpty=\n"
      "Long=" +
          longValue + "\nMixed=One\nMIXED=Two\n");
  CIniSection section(W(ini), u"devicepid", FALSE);
  const CIniKeyMap& keys = section.GetKeys();
  for (const char16_t* k : {u"VID_046D&PID_0825", u"vid_046d&pid_0825", u"Vid_046d&Pid_0825"}) {
    EXPECT_EQ(keys.Lookup(k), CString(u"Logi Cam")) << tx::ToUtf8(k);
  }
  EXPECT_TRUE(keys.Lookup(u"EMPTY").IsEmpty());
  EXPECT_EQ(keys.Lookup(u"LONG").GetLength(), 259);
  EXPECT_EQ(keys.Lookup(u"mixed"), CString(u"One"));
  EXPECT_TRUE(keys.Lookup(u"VID_1").IsEmpty());
  EXPECT_TRUE(keys.Lookup(u"absent").IsEmpty());
  EXPECT_EQ(section.GetCount(), 4);
}

TEST(CIniSectionTest, SmallKeyBufferSizeMeansTheDefault) {
  fs::path ini = txtest::SandboxDir() / "list.ini";
  txtest::WriteFile(ini, "[order]\nBuffserSizeForKey=5\nalpha=1\nbeta=2\ngamma=3\n");
  CIniSection section(W(ini), u"order", FALSE);
  EXPECT_EQ(section.GetKeys().Lookup(u"GAMMA"), CString(u"3"));
  EXPECT_EQ(section.GetKeys().Lookup(u"BUFFSERSIZEFORKEY"), CString(u"5"));

  // A buffer that the section itself makes too small keeps only the names that fit.
  txtest::WriteFile(ini, "[order]\nBuffserSizeForKey=20\nalpha=1\nbeta=2\ngamma=3\n");
  CIniSection cut(W(ini), u"order", FALSE);
  EXPECT_EQ(cut.GetKeys().Lookup(u"GAMMA"), CString());
}

TEST(CIniSectionTest, MissingFileIsCreatedOnlyWhenAsked) {
  fs::path ini = txtest::SandboxDir() / "black_list.ini";
  CIniSection quiet(W(ini), u"list", FALSE);
  EXPECT_EQ(quiet.GetCount(), 0);
  EXPECT_FALSE(fs::exists(ini));
  CIniSection creating(W(ini), u"list", TRUE);
  EXPECT_EQ(creating.GetCount(), 0);
  EXPECT_TRUE(fs::exists(ini));
  EXPECT_EQ(fs::file_size(ini), 0u);
}

TEST(CNameOrderListTest, NewListHasFreeSlots) {
  CNameOrderList list(u"", 100);
  EXPECT_EQ(list.IndexOf(CString()), 0);
  EXPECT_EQ(list.IndexOf(CString(u"Effect")), -1);
  EXPECT_EQ(CNameOrderList::GetFreeMarker(), CString());
}

}  // namespace
