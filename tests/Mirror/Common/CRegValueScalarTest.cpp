/*
 * Checks registry-backed single values: four scalar types and a string. A scalar is looked up
 * under its own root first and then under the local machine, while writing goes only to its own
 * root. The last constructor argument decides whether SetValue also writes at once or waits for
 * Write. Store and Exists reach the registry without these classes, so each test can prepare and
 * inspect what is really stored.
 */
#include "Mirror/Common/CRegValueScalar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Program/Common/CRegValueString.h"
#include "platform/registry/registry.h"

namespace {

const WCHAR kKey[] = u"Software\\Tolvex\\Media\\Webcam";

// Creates the key when it is missing, so a test can plant a value under either root without any
// setup.
void Store(HKEY hRoot, LPCWSTR szName, DWORD dwType, const void* pData, DWORD cbData) {
  HKEY hKey = nullptr;
  ASSERT_EQ(RegCreateKeyExW(hRoot, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &hKey, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(hKey, szName, 0, dwType, static_cast<const BYTE*>(pData), cbData), ERROR_SUCCESS);
  RegCloseKey(hKey);
}

// Asks only for the size by passing no data buffer, so it works for a value of any type or length.
// A missing key counts as a missing value.
bool Exists(HKEY hRoot, LPCWSTR szName) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(hRoot, kKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
  DWORD cb = 0;
  bool bFound = RegQueryValueExW(hKey, szName, nullptr, nullptr, nullptr, &cb) == ERROR_SUCCESS;
  RegCloseKey(hKey);
  return bFound;
}

}  // namespace

TEST(CRegValueScalar, ReadsTheRootBeforeTheMachineAndKeepsTheDefaultWithNeither) {
  // bRead is the expected result of Read and lWant the value held afterwards. -1 is what a
  // CRegValueLong starts with, so it shows that a failed read changed nothing.
  struct Case {
    bool bUser;
    bool bMachine;
    BOOL bRead;
    LONG lWant;
  };
  const LONG lUser = 7, lMachine = 9;
  for (auto [bUser, bMachine, bRead, lWant] :
       {Case{true, true, TRUE, 7}, Case{false, true, TRUE, 9}, Case{false, false, FALSE, -1}}) {
    // Each combination has its own value name, because values stored in an earlier pass are still
    // there in the next one.
    LPCWSTR szName = bUser ? (bMachine ? u"Both" : u"UserOnly") : (bMachine ? u"MachineOnly" : u"Neither");
    if (bUser) Store(HKEY_CURRENT_USER, szName, REG_DWORD, &lUser, 4);
    if (bMachine) Store(HKEY_LOCAL_MACHINE, szName, REG_DWORD, &lMachine, 4);
    CRegValueLong value(HKEY_CURRENT_USER, kKey, szName, FALSE);
    EXPECT_EQ(value.Read(), bRead) << "user " << bUser << " machine " << bMachine;
    EXPECT_EQ(value.GetValue(), lWant) << "user " << bUser << " machine " << bMachine;
  }
}

TEST(CRegValueScalar, ValuesAfterConstructionAndEightByteRoundTrips) {
  EXPECT_EQ(CRegValueDouble().GetValue(), 0.0);
  EXPECT_EQ(CRegValueLong().GetValue(), -1);
  EXPECT_EQ(CRegValueBinary4().GetValue(), 0u);
  EXPECT_EQ(CRegValueInt64().GetValue(), 0);

  const double dWant = -0.1234567890123;
  CRegValueDouble written(HKEY_CURRENT_USER, kKey, u"Double", FALSE);
  written.SetValue(dWant);
  ASSERT_TRUE(written.Write());
  CRegValueDouble read(HKEY_CURRENT_USER, kKey, u"Double", FALSE);
  ASSERT_TRUE(read.Read());
  double dGot = read.GetValue();
  // Compares all eight bytes instead of the numbers, so even a change in the last bit on the way
  // through the registry would fail.
  EXPECT_EQ(std::memcmp(&dGot, &dWant, 8), 0);

  // Needs more than 32 bits and is negative, so a lost upper half or a lost sign would both show.
  const LONGLONG llWant = -0x123456789ABCDEFLL;
  CRegValueInt64 wide(HKEY_CURRENT_USER, kKey, u"Int64", FALSE);
  wide.SetValue(llWant);
  ASSERT_TRUE(wide.Write());
  CRegValueInt64 wideRead(HKEY_CURRENT_USER, kKey, u"Int64", FALSE);
  ASSERT_TRUE(wideRead.Read());
  EXPECT_EQ(wideRead.GetValue(), llWant);
}

TEST(CRegValueScalar, AStoredValueWiderThanTheTypeFailsBothReads) {
  const std::vector<BYTE> sixteen(16, 0x5A);
  Store(HKEY_CURRENT_USER, u"Wide", REG_BINARY, sixteen.data(), 16);
  // The machine's value is just as wide: sixteen bytes for an eight-byte type. Falling back cannot
  // rescue the read, and the 2.5 set beforehand must survive it.
  Store(HKEY_LOCAL_MACHINE, u"Wide", REG_BINARY, sixteen.data(), 16);
  CRegValueDouble dbl(HKEY_CURRENT_USER, kKey, u"Wide", FALSE);
  dbl.SetValue(2.5);
  EXPECT_FALSE(dbl.Read());
  EXPECT_EQ(dbl.GetValue(), 2.5);
  CRegValueInt64 i64(HKEY_CURRENT_USER, kKey, u"Wide", FALSE);
  EXPECT_FALSE(i64.Read());
  EXPECT_EQ(i64.GetValue(), 0);
}

TEST(CRegValueScalar, AutoWriteStoresUnderTheRootEvenAfterAMachineRead) {
  const DWORD dwMachine = 1;
  Store(HKEY_LOCAL_MACHINE, u"Flag", REG_BINARY, &dwMachine, 4);
  CRegValueBinary4 manual(HKEY_CURRENT_USER, kKey, u"Flag", FALSE);
  // Nothing is stored under the user's root yet, so this value can only come from the machine.
  ASSERT_TRUE(manual.Read());
  EXPECT_EQ(manual.GetValue(), 1u);
  // Without automatic writing the new value stays in the object, and the user's root remains
  // empty.
  manual.SetValue(0);
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, u"Flag"));

  CRegValueBinary4 automatic(HKEY_CURRENT_USER, kKey, u"Flag", TRUE);
  ASSERT_TRUE(automatic.Read());
  // The object last read from the machine, but its own root is still the user's, so that is where
  // the value must appear.
  automatic.SetValue(0);
  ASSERT_TRUE(Exists(HKEY_CURRENT_USER, u"Flag"));
  CRegValueBinary4 check(HKEY_CURRENT_USER, kKey, u"Flag", FALSE);
  ASSERT_TRUE(check.Read());
  EXPECT_EQ(check.GetValue(), 0u);
  // The machine's value stays: writing never falls back.
  CRegValueBinary4 machine(HKEY_LOCAL_MACHINE, kKey, u"Flag", FALSE);
  ASSERT_TRUE(machine.Read());
  EXPECT_EQ(machine.GetValue(), 1u);
}

TEST(CRegValueString, DeleteValueKeepsTheTextAndComparesExactly) {
  CRegValueString text(HKEY_CURRENT_USER, kKey, u"Text", FALSE);
  EXPECT_FALSE(text.DeleteValue());  // no key yet
  text.SetValue(u"Photos");
  ASSERT_TRUE(text.Write());
  // Deleting removes only the stored value. The object keeps "Photos", which is why the length
  // below is still 6.
  EXPECT_TRUE(text.DeleteValue());
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, u"Text"));
  // The key exists by now, so deleting a value that is gone succeeds. The first call failed
  // because there was not even a key.
  EXPECT_TRUE(text.DeleteValue());  // a missing value is no error
  EXPECT_EQ(text.GetLength(), 6);
  EXPECT_FALSE(text.IsEmpty());
  EXPECT_TRUE(text.IsEqual(CString(u"Photos")));
  EXPECT_FALSE(text.IsEqual(CString(u"photos")));
  CRegValueString empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.GetLength(), 0);
}
