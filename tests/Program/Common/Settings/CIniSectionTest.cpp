#include "Program/Common/CIniSection.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>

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

// Room for this process's own growth and no more: an allocation of gigabytes fails.
class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(rlim_t extra) {
    getrlimit(RLIMIT_AS, &m_old);
    std::ifstream status("/proc/self/status");
    std::string line;
    rlim_t used = 0;
    while (std::getline(status, line)) {
      if (line.rfind("VmSize:", 0) == 0) used = std::stoull(line.substr(7)) * 1024;
    }
    rlimit limited = m_old;
    limited.rlim_cur = used + extra;
    m_set = used && setrlimit(RLIMIT_AS, &limited) == 0;
  }
  ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &m_old); }
  bool IsSet() const { return m_set; }

 private:
  rlimit m_old = {};
  bool m_set = false;
};

TEST(CIniSectionTest, LargeKeyBufferSizesAreCappedAtTheDefault) {
  fs::path ini = txtest::SandboxDir() / "list.ini";
  for (const char* size : {"2147483647", "4294967296", "99999999999999999999", "1048577"}) {
    SCOPED_TRACE(size);
    txtest::WriteFile(ini, std::string("[order]\nBuffserSizeForKey=") + size + "\nalpha=1\nbeta=2\n");
    AddressSpaceLimit limit(rlim_t{512} << 20);
    ASSERT_TRUE(limit.IsSet());
    CIniSection section(W(ini), u"order", FALSE);
    EXPECT_EQ(section.GetCount(), 3);
    EXPECT_EQ(section.GetKeys().Lookup(u"BETA"), CString(u"2"));
  }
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
