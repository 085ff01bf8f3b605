/*
 * Checks that lists of strings and of fixed-size blobs survive a trip through a registry key, one
 * numbered value per item. Each list is made with a root, a key and an item size in bytes; changes
 * stay in memory until Write replaces the key's contents, and Read fills a list from the key. The
 * tests look at the key directly through StoredValues and plant odd contents with StoreRaw, so a
 * mistake shared by Write and Read cannot hide itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Mirror/Common/CRegValueBlobList.h"
#include "Mirror/Common/CRegValueStringList.h"
#include "platform/base/wstr.h"
#include "platform/registry/registry.h"

namespace {

const WCHAR kKey[] = u"Software\\Tolvex\\Media\\Webcam\\List";

struct StoredValue {
  std::u16string strName;
  DWORD dwType;
  std::vector<BYTE> data;
};

// Returns the values in enumeration order. A missing key and an empty key both give an empty
// result, so a test that cares about the difference has to open the key itself.
std::vector<StoredValue> StoredValues() {
  std::vector<StoredValue> values;
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return values;
  for (DWORD i = 0;; ++i) {
    WCHAR szName[256];
    // RegEnumValueW overwrites both sizes with the actual lengths, so they are set again for each
    // value. cch counts characters and cb counts bytes; a value over 4096 bytes would end the loop
    // early.
    DWORD cch = 256, dwType = 0, cb = 4096;
    std::vector<BYTE> data(cb);
    if (RegEnumValueW(hKey, i, szName, &cch, nullptr, &dwType, data.data(), &cb) != ERROR_SUCCESS) break;
    data.resize(cb);
    values.push_back({szName, dwType, data});
  }
  RegCloseKey(hKey);
  return values;
}

// Writes bytes exactly as given, with no terminator or padding added, so tests can store values
// that the list classes would not write.
void StoreRaw(LPCWSTR szName, DWORD dwType, const std::vector<BYTE>& data) {
  HKEY hKey = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &hKey, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(hKey, szName, 0, dwType, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
  RegCloseKey(hKey);
}

std::string U8(const CString& s) {
  return tx::ToUtf8(s.str());
}

}  // namespace

TEST(CRegValueStringList, TwelveItemsRoundTripInOrderEachOfTheItemSize) {
  CRegValueStringList list(HKEY_CURRENT_USER, kKey, 64);
  for (int i = 0; i < 12; ++i) {
    CString strItem;
    strItem.Format(u"item %d", i);
    EXPECT_EQ(list.Add(strItem), i);
  }
  ASSERT_TRUE(list.Write());
  std::vector<StoredValue> stored = StoredValues();
  ASSERT_EQ(stored.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    // Twelve items reach two-digit names, where text sorting would put "10" before "2". The
    // comparison by position shows that the order stays numeric.
    EXPECT_EQ(tx::ToUtf8(stored[i].strName), std::to_string(i));
    EXPECT_EQ(stored[i].dwType, REG_SZ);
    // "item 0" needs only 14 bytes with its terminator, but each value is stored at the full item
    // size of 64 bytes.
    EXPECT_EQ(stored[i].data.size(), 64u);
  }
  CRegValueStringList read(HKEY_CURRENT_USER, kKey, 64);
  ASSERT_TRUE(read.Read());
  ASSERT_EQ(read.GetCount(), 12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(U8(read.GetAt(i)), "item " + std::to_string(i));
}

TEST(CRegValueStringList, WritingReplacesTheKeyAndAnEmptyListLeavesAnEmptyKey) {
  CRegValueStringList list(HKEY_CURRENT_USER, kKey, 128);
  for (LPCWSTR sz : {u"a", u"b", u"c", u"d", u"e"}) list.Add(sz);
  ASSERT_TRUE(list.Write());
  // Starting from a to e, removing 4 drops e, removing 2 drops c, and removing 2 again drops d,
  // which has moved up. a and b remain, so the five values written before must shrink to two.
  list.RemoveAt(4);
  list.RemoveAt(2);
  list.RemoveAt(2);
  list.RemoveAt(7);  // past the end: nothing
  ASSERT_TRUE(list.Write());
  EXPECT_EQ(StoredValues().size(), 2u);
  list.RemoveAll();
  ASSERT_TRUE(list.Write());
  // Opened directly because StoredValues cannot tell an empty key from a missing one. Writing an
  // empty list must still leave the key in place.
  HKEY hKey = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &hKey), ERROR_SUCCESS);
  RegCloseKey(hKey);
  EXPECT_TRUE(StoredValues().empty());
}

TEST(CRegValueStringList, ChecksSizesAndReadsStoredValuesInTheirOrder) {
  CRegValueStringList list(HKEY_CURRENT_USER, kKey, 128);
  EXPECT_EQ(list.Add(nullptr), -1);
  list.Add(u"one");
  // The size has to equal the item size of 128 exactly, and the index has to name an existing
  // item, so 127 bytes and index 1 are both refused.
  EXPECT_FALSE(list.SetAt(0, u"x", 127));
  EXPECT_FALSE(list.SetAt(1, u"x", 128));
  EXPECT_FALSE(list.SetAt(0, nullptr, 128));
  EXPECT_TRUE(list.SetAt(0, u"first", 128));
  list.InsertAt(5, u"last", 128);  // past the end: appended
  // InsertAt returns nothing that is checked here; the wrong size shows only in the count staying
  // at 2.
  list.InsertAt(0, u"ignored", 64);
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(U8(list.GetAt(1)), "last");

  // Values with gaps in their names, a text without terminator, and one wider than an item, which
  // ends the list.
  std::u16string strBare = u"bare";
  StoreRaw(u"0", REG_SZ, std::vector<BYTE>{'z', 0, 0, 0});
  // Four UTF-16 characters make 8 bytes without a terminator, so the reader has to end the text
  // itself.
  StoreRaw(u"3", REG_SZ, std::vector<BYTE>(reinterpret_cast<const BYTE*>(strBare.data()),
                                           reinterpret_cast<const BYTE*>(strBare.data()) + 8));
  StoreRaw(u"7", REG_SZ, std::vector<BYTE>(130, 'w'));
  StoreRaw(u"8", REG_SZ, std::vector<BYTE>{'y', 0, 0, 0});
  CRegValueStringList read(HKEY_CURRENT_USER, kKey, 128);
  // A successful read replaces what the list held, while the failed read of a missing key below
  // leaves its one item alone.
  read.Add(u"dropped by the read");
  ASSERT_TRUE(read.Read());
  ASSERT_EQ(read.GetCount(), 2);
  EXPECT_EQ(U8(read.GetAt(0)), "z");
  EXPECT_EQ(U8(read.GetAt(1)), "bare");

  CRegValueStringList missing(HKEY_CURRENT_USER, u"Software\\Missing", 128);
  missing.Add(u"kept");
  EXPECT_FALSE(missing.Read());
  EXPECT_EQ(missing.GetCount(), 1);
}

TEST(CRegValueBlobList, RoundTripsBlobsAndChecksTheirSize) {
  CRegValueBlobList list(HKEY_CURRENT_USER, kKey, 8);
  std::vector<BYTE> blob{1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(list.Add(blob.data(), 7), -1);
  EXPECT_EQ(list.Add(nullptr, 8), -1);
  EXPECT_EQ(list.GetCount(), 0);
  for (int i = 0; i < 11; ++i) {
    blob[0] = static_cast<BYTE>(i);
    EXPECT_EQ(list.Add(blob.data(), 8), i);
  }
  blob[0] = 0xEE;
  // Eleven items have the indexes 0 to 10, so 11 is refused by SetAt, whereas InsertAt with 40
  // appends and makes the count twelve.
  EXPECT_FALSE(list.SetAt(11, blob.data(), 8));
  EXPECT_TRUE(list.SetAt(10, blob.data(), 8));
  list.InsertAt(40, blob.data(), 8);
  EXPECT_EQ(list.GetCount(), 12);
  ASSERT_TRUE(list.Write());
  EXPECT_EQ(StoredValues().size(), 12u);

  CRegValueBlobList read(HKEY_CURRENT_USER, kKey, 8);
  ASSERT_TRUE(read.Read());
  ASSERT_EQ(read.GetCount(), 12);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(read.GetAt(i)[0], i);
  // Item 10 was added with first byte 10 and then overwritten, so 0xEE shows that the replacement
  // was written and not the first version.
  EXPECT_EQ(read.GetAt(10)[0], 0xEE);
  EXPECT_EQ(read.GetAt(11)[7], 8);
}

TEST(CRegValueBlobList, ReadStopsAtAWiderValueAndZeroesWhatAShortOneLeaves) {
  // Sixteen bytes fit the item size exactly. Value 2 is far wider, so reading ends there and value
  // 3 is not reached although it would fit.
  StoreRaw(u"0", REG_BINARY, std::vector<BYTE>(16, 0xAA));
  StoreRaw(u"1", REG_BINARY, std::vector<BYTE>{0x11, 0x22});
  StoreRaw(u"2", REG_BINARY, std::vector<BYTE>(1 << 20, 0x33));
  StoreRaw(u"3", REG_BINARY, std::vector<BYTE>(16, 0x44));
  CRegValueBlobList list(HKEY_CURRENT_USER, kKey, 16);
  ASSERT_TRUE(list.Read());
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetAt(0)[15], 0xAA);
  EXPECT_EQ(list.GetAt(1)[1], 0x22);
  // The short value fills bytes 0 and 1. The other fourteen must be zero and not the 0xAA of the
  // item read before it.
  for (int i = 2; i < 16; ++i) EXPECT_EQ(list.GetAt(1)[i], 0) << "byte " << i;
}
