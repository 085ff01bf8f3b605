#include "KVWebCameraSource/CKVInstanceName.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Runs in a child process: reserves an instance name as the filter does, reports it and holds it
// until told to let go.
TEST(LinkChild, DISABLED_HoldInstanceName) {
  const char* out = std::getenv("TX_LINK_CHILD_OUT");
  ASSERT_NE(out, nullptr);
  CKVInstanceName name(u"KVWebCamera");
  if (!name.IsReserved()) name.Reserve(nullptr);
  txtest::WriteFile(std::string(out) + ".tmp", tx::ToUtf8(name.GetName()));
  fs::rename(std::string(out) + ".tmp", out);
  while (!fs::exists(std::string(out) + ".release")) std::this_thread::sleep_for(10ms);
}

class Holder {
 public:
  explicit Holder(const std::string& tag) : m_out((txtest::SandboxDir() / tag).string()) {
    m_pid = txtest::StartChild("LinkChild", "HoldInstanceName", {{"TX_LINK_CHILD_OUT", m_out}});
    EXPECT_GT(m_pid, 0);
  }
  ~Holder() { Kill(); }

  std::string Name() {
    for (int i = 0; i < 1000 && !fs::exists(m_out); ++i) std::this_thread::sleep_for(10ms);
    return txtest::ReadFile(m_out);
  }
  void Release() {
    txtest::WriteFile(m_out + ".release", "");
    Wait();
  }
  void Kill() {
    if (m_pid > 0) txtest::KillChild(m_pid);
    Wait();
  }

 private:
  void Wait() {
    if (m_pid > 0) txtest::WaitChild(m_pid);
    m_pid = -1;
  }
  std::string m_out;
  pid_t m_pid = -1;
};

TEST(CKVInstanceNameTest, InstancesInOtherProcessesTakeTheNextNumbers) {
  Holder first("first"), second("second");
  std::string a = first.Name();
  std::string b = second.Name();
  Holder third("third");
  std::string c = third.Name();
  std::set<std::string> names = {a, b, c};
  EXPECT_EQ(names, (std::set<std::string>{"KVWebCamera", "KVWebCamera_0", "KVWebCamera_1"}));

  // Once the holder of the base name is gone, a new instance gets the base name again.
  (a == "KVWebCamera" ? first : (b == "KVWebCamera" ? second : third)).Release();
  CKVInstanceName mine(u"KVWebCamera");
  EXPECT_TRUE(mine.IsReserved());
  EXPECT_EQ(tx::ToUtf8(mine.GetName()), "KVWebCamera");
}

TEST(CKVInstanceNameTest, AKilledHolderLeavesItsNameFree) {
  Holder holder("killed");
  ASSERT_EQ(holder.Name(), "KVWebCamera");
  CKVInstanceName blocked(u"KVWebCamera");
  EXPECT_FALSE(blocked.IsReserved());
  holder.Kill();
  CKVInstanceName freed(u"KVWebCamera");
  EXPECT_TRUE(freed.IsReserved());
}

TEST(CKVInstanceNameTest, ExplicitAndNumberedReservations) {
  CKVInstanceName base(u"KVWebCamera");
  ASSERT_TRUE(base.IsReserved());
  CKVInstanceName other(u"KVWebCamera");
  EXPECT_FALSE(other.IsReserved());
  EXPECT_TRUE(other.Reserve(nullptr));
  EXPECT_EQ(tx::ToUtf8(other.GetName()), "KVWebCamera_0");
  CKVInstanceName named(u"Other");
  EXPECT_TRUE(named.Reserve(u"Explicit"));
  EXPECT_EQ(tx::ToUtf8(named.GetName()), "Explicit");
  EXPECT_TRUE(named.Reserve(nullptr));
  EXPECT_EQ(tx::ToUtf8(named.GetName()), "Explicit_0");
}

}  // namespace
