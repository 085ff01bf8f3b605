/*
 * Checks a registry API with Windows names and error codes that keeps its keys in store files, one
 * for each root tested here. The tests work through real calls: they open or create a key below a
 * root handle, write and read values, then close the handle, with helpers for the repeated steps.
 * Two walkers, one for subkeys and one for value names, turn enumeration into lists that can be
 * compared whole, so those tests need a store without leftovers from others. Environment variables
 * decide where the stores lie; the later tests change them to reach fallback, unusable and damaged
 * locations, and several put the earlier folder back at the end.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "tests/platform/registry/registry_test_util.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using namespace regtest;

// The code expected when a path begins with a backslash, from open and create alike.
constexpr LSTATUS kBadPathname = 161;

// Collects subkey names in enumeration order by raising the index from 0 until the call answers
// ERROR_NO_MORE_ITEMS. An unexpected code is recorded as a failure and ends the walk, since a
// lasting error would otherwise keep the loop running forever. The key must not change during the
// walk, because indexes shift when a subkey comes or goes.
std::vector<std::u16string> SubKeys(HKEY key) {
  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    // Set again in each round: the call reads it as the buffer's room and overwrites it with the
    // name's length, so a leftover count would make the next longer name fail.
    DWORD cch = 256;
    LSTATUS rc = RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    EXPECT_EQ(rc, ERROR_SUCCESS) << "index " << i;
    if (rc != ERROR_SUCCESS) break;
    // The returned length leaves out the terminator, although the room offered has to include it.
    EXPECT_EQ(cch, std::char_traits<char16_t>::length(name));
    names.emplace_back(name, cch);
  }
  return names;
}

// The same walk for value names, without asking for type or data. Value names may be far longer
// than key names; one that does not fit 256 characters with its terminator fails the expectation
// and cuts the list short, so use this only on keys with short value names.
std::vector<std::u16string> ValueNames(HKEY key) {
  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD cch = 256;
    LSTATUS rc = RegEnumValueW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    EXPECT_EQ(rc, ERROR_SUCCESS) << "index " << i;
    if (rc != ERROR_SUCCESS) break;
    names.emplace_back(name, cch);
  }
  return names;
}

TEST(Registry, CreateKeyMakesEveryMissingKeyOfThePath) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Tolvex\\Media\\Webcam", 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  ASSERT_EQ(SetDword(key, u"DumpMsg", 1), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  // One create call has to leave every level behind as a key of its own, so each ancestor is
  // opened by its full path.
  for (const char16_t* path : {u"Software", u"Software\\Tolvex", u"Software\\Tolvex\\Media"}) {
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &k), ERROR_SUCCESS) << Path(path);
    RegCloseKey(k);
  }
  // The same call a second time finds the key and has to say so through the disposition, while
  // still returning success.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Tolvex\\Media\\Webcam", 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);

  // Creating below an existing key reports only the last key as new.
  HKEY media = MustCreate(HKEY_CURRENT_USER, u"Software\\Tolvex\\Media");
  ASSERT_EQ(RegCreateKeyExW(media, u"Webcam\\Sub\\Deeper", 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(key);
  RegCloseKey(media);

  // Starts as a non-null value, so the check after the failed open shows that the call itself
  // wrote null.
  HKEY missing = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Nobody", 0, KEY_READ, &missing),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing, nullptr);
}

TEST(Registry, NamesIgnoreCaseAndKeepTheCaseTheyWereCreatedWith) {
  // The capital Ä makes the later lookup under ä depend on case folding beyond ASCII.
  HKEY key = MustCreate(HKEY_CURRENT_USER, u"Software\\MixedCase\\Ärger");
  ASSERT_EQ(SetDword(key, u"DumpMsg", 1), ERROR_SUCCESS);
  // Writing under another case replaces the value and keeps its first name.
  ASSERT_EQ(SetDword(key, u"DUMPMSG", 7), ERROR_SUCCESS);
  RegCloseKey(key);

  HKEY again = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\mixedcase\\äRGER", 0, KEY_READ, &again),
            ERROR_SUCCESS);
  Value v = Get(again, u"dumpmsg");
  ASSERT_EQ(v.rc, ERROR_SUCCESS);
  DWORD n = 0;
  // Copies the four stored bytes into a number; 7 shows that the second write won.
  std::memcpy(&n, v.data.data(), sizeof n);
  EXPECT_EQ(n, 7u);
  // A single name in its first spelling proves that the second write replaced the value instead of
  // adding one beside it.
  EXPECT_EQ(ValueNames(again), std::vector<std::u16string>{u"DumpMsg"});
  RegCloseKey(again);

  HKEY software = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software", 0, KEY_READ, &software), ERROR_SUCCESS);
  // Holds only while nothing else lies below Software, so this test needs a store of its own.
  EXPECT_EQ(SubKeys(software), std::vector<std::u16string>{u"MixedCase"});
  RegCloseKey(software);

  // A create under another case opens the existing key.
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\MIXEDCASE", 0, nullptr, 0, KEY_READ, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  EXPECT_EQ(SubKeys(key), std::vector<std::u16string>{u"Ärger"});
  RegCloseKey(key);
}

// Covers the size protocol of a value query: the count goes in as the room offered and comes back
// as the size stored, whether or not the data fitted.
TEST(Registry, QueryAnswersSizeAndLeavesTooSmallBufferAsItWas) {
  HKEY key = MustCreate(HKEY_CURRENT_USER, u"Software\\Query");
  const std::vector<BYTE> data{1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(SetBytes(key, u"Eight", REG_BINARY, data), ERROR_SUCCESS);

  // 99 is no type used here, so finding REG_BINARY afterwards proves that the call filled it in.
  // Without a data buffer the query is a plain question for the size and succeeds.
  DWORD type = 99, size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"Eight", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(type, REG_BINARY);

  struct Case {
    DWORD offered;
    LSTATUS want;
  };
  // The stored value has 8 bytes, so 7 is the largest offer that must fail and 8 the smallest that
  // must work; 64 shows that spare room does no harm.
  for (auto [offered, want] : {Case{0, ERROR_MORE_DATA}, Case{4, ERROR_MORE_DATA}, Case{7, ERROR_MORE_DATA},
                               Case{8, ERROR_SUCCESS}, Case{64, ERROR_SUCCESS}}) {
    // The filler differs from all the stored bytes, which makes any write to the buffer visible.
    // The buffer stays at 64 bytes in every case; only the offered count changes.
    std::vector<BYTE> buf(64, 0xCC);
    DWORD cb = offered;
    type = 99;
    EXPECT_EQ(RegQueryValueExW(key, u"Eight", nullptr, &type, buf.data(), &cb), want)
        << "offered " << offered;
    // With 4 offered the count still comes back as 8, which tells a caller how much to allocate
    // for a second try.
    EXPECT_EQ(cb, 8u) << "offered " << offered;
    EXPECT_EQ(type, REG_BINARY);
    if (want == ERROR_MORE_DATA) {
      EXPECT_EQ(buf, std::vector<BYTE>(64, 0xCC)) << "buffer touched, offered " << offered;
    } else {
      EXPECT_TRUE(std::equal(data.begin(), data.end(), buf.begin())) << "offered " << offered;
      // The first byte behind the value keeps its filler even when 64 bytes were offered.
      EXPECT_EQ(buf[8], 0xCC);
    }
  }

  DWORD cb = 4;
  BYTE buf[4] = {9, 9, 9, 9};
  EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, &type, buf, &cb), ERROR_FILE_NOT_FOUND);
  // A data buffer without a count gives the call no way to know its room, so it is refused
  // outright.
  EXPECT_EQ(RegQueryValueExW(key, u"Eight", nullptr, &type, buf, nullptr), ERROR_INVALID_PARAMETER);

  // The default value: NULL and "" name the same one; it is missing until set.
  EXPECT_EQ(Get(key, nullptr).rc, ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(SetText(key, u"", u"default text"), ERROR_SUCCESS);
  Value byNull = Get(key, nullptr);
  ASSERT_EQ(byNull.rc, ERROR_SUCCESS);
  EXPECT_EQ(byNull.data, Bytes(u"default text"));
  ASSERT_EQ(SetText(key, nullptr, u"other"), ERROR_SUCCESS);
  EXPECT_EQ(Get(key, u"").data, Bytes(u"other"));
  RegCloseKey(key);
}

// Sizes are bytes of UTF-16 with the terminator included: "abc" is 3 characters plus 1, times 2,
// so 8. The accented text has 9 characters, giving 10 times 2, so 20; a size counted in UTF-8
// would differ.
TEST(Registry, TextsCountTheirTerminatorInBytes) {
  HKEY key = MustCreate(HKEY_CURRENT_USER, u"Software\\Texts");
  struct Case {
    std::u16string text;
    DWORD bytes;
  };
  for (const auto& [text, bytes] : {Case{u"", 2}, Case{u"abc", 8}, Case{u"Ünïcødé ✓", 20}}) {
    ASSERT_EQ(SetText(key, u"T", text), ERROR_SUCCESS);
    // Reads under the other case of the name, so each round checks the case-blind lookup as well.
    Value v = Get(key, u"t");
    ASSERT_EQ(v.rc, ERROR_SUCCESS);
    EXPECT_EQ(v.type, REG_SZ);
    EXPECT_EQ(v.data.size(), bytes) << Path(text);
    EXPECT_EQ(v.data, Bytes(text)) << Path(text);
  }
  // Stored as written: a text set without its terminator comes back without one.
  ASSERT_EQ(RegSetValueExW(key, u"Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"ab"), 4), ERROR_SUCCESS);
  // Two characters of 2 bytes each, with nothing added on reading. Code that reads a REG_SZ
  // therefore cannot count on a terminator being there.
  EXPECT_EQ(Get(key, u"Bare").data.size(), 4u);
  RegCloseKey(key);
}

// A value's type is a label returned with its bytes. Reading does not convert or reject by type;
// only the size decides whether the data fits.
TEST(Registry, TypeIsReportedButNotEnforced) {
  HKEY key = MustCreate(HKEY_CURRENT_USER, u"Software\\Types");
  // On a little-endian machine these bytes are the number 1, so a reader that wants a DWORD gets
  // the same result from this binary value as from a real REG_DWORD.
  ASSERT_EQ(SetBytes(key, u"Flag", REG_BINARY, {1, 0, 0, 0}), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, u"Number", 1), ERROR_SUCCESS);
  // Also 1, but 8 bytes wide. A 4-byte buffer gets ERROR_MORE_DATA, and the type is still
  // reported.
  ASSERT_EQ(SetBytes(key, u"Wide", REG_BINARY, {1, 0, 0, 0, 0, 0, 0, 0}), ERROR_SUCCESS);
  // A type number that is none of the named ones must survive the round trip unchanged.
  ASSERT_EQ(SetBytes(key, u"Odd", 0x1234, {5}), ERROR_SUCCESS);

  struct Case {
    const char16_t* name;
    DWORD type;
    LSTATUS rc;
  };
  for (auto [name, wantType, wantRc] :
       {Case{u"Flag", REG_BINARY, ERROR_SUCCESS}, Case{u"Number", REG_DWORD, ERROR_SUCCESS},
        Case{u"Wide", REG_BINARY, ERROR_MORE_DATA}}) {
    DWORD value = 0, type = 0, cb = sizeof value;
    EXPECT_EQ(RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &cb), wantRc)
        << Path(name);
    EXPECT_EQ(type, wantType) << Path(name);
    if (wantRc == ERROR_SUCCESS) {
      EXPECT_EQ(value, 1u) << Path(name);
    }
  }
  Value odd = Get(key, u"Odd");
  EXPECT_EQ(odd.type, 0x1234u);
  EXPECT_EQ(odd.data, std::vector<BYTE>{5});

  ULONGLONG q = 0x1122334455667788ULL;
  ASSERT_EQ(RegSetValueExW(key, u"Q", 0, REG_QWORD, reinterpret_cast<BYTE*>(&q), sizeof q), ERROR_SUCCESS);
  EXPECT_EQ(Get(key, u"Q").data.size(), 8u);
  // The literal adds its own terminator after the two written ones: 3+1+3+1+1 is 9 characters, so
  // sizeof gives 18 bytes. Embedded zeros must not cut the value short.
  const char16_t multi[] = u"one\0two\0";
  ASSERT_EQ(RegSetValueExW(key, u"M", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), sizeof multi),
            ERROR_SUCCESS);
  EXPECT_EQ(Get(key, u"M").data.size(), sizeof multi);
  // Null data is accepted with a size of 0 and gives a value that exists but is empty. The call
  // with null data and a size of 4 further down is refused instead.
  ASSERT_EQ(RegSetValueExW(key, u"Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
  Value empty = Get(key, u"Empty");
  EXPECT_EQ(empty.rc, ERROR_SUCCESS);
  EXPECT_TRUE(empty.data.empty());
  EXPECT_EQ(RegSetValueExW(key, u"Bad", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

TEST(Registry, EnumerationOrderAndEnd) {
  HKEY key = MustCreate(HKEY_CURRENT_USER, u"Software\\Enum");
  for (const char16_t* name : {u"beta", u"Charlie", u"alpha", u"Delta"}) RegCloseKey(MustCreate(key, name));
  // Subkeys come back sorted without regard to case, not in creation order. Sorted by plain
  // character codes, Charlie and Delta would stand before alpha.
  EXPECT_EQ(SubKeys(key), (std::vector<std::u16string>{u"alpha", u"beta", u"Charlie", u"Delta"}));

  // Values keep the order they were first set in, also when one is written again.
  for (const char16_t* name : {u"zulu", u"Yankee", u"xray"}) ASSERT_EQ(SetDword(key, name, 1), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, u"YANKEE", 2), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"zulu", u"Yankee", u"xray"}));
  // Deleting a value gives up its place: set again, zulu moves from first to last. The value
  // checks below use index 2 for zulu because of this.
  ASSERT_EQ(RegDeleteValueW(key, u"zulu"), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, u"zulu", 3), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"Yankee", u"xray", u"zulu"}));

  WCHAR name[8];
  DWORD cch = 5;  // "alpha" needs 6 with its terminator
  std::fill(std::begin(name), std::end(name), u'#');
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  // The refused call left the buffer alone, not even writing a shortened name.
  EXPECT_EQ(name[0], u'#');
  cch = 6;
  FILETIME written{};
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &cch, nullptr, nullptr, nullptr, &written), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"alpha");
  // FILETIME counts 100-nanosecond steps from the year 1601, so the high half of any present-day
  // time is far above zero.
  EXPECT_NE(written.dwHighDateTime, 0u);
  cch = 8;
  // Four subkeys take the indexes 0 to 3, so 4 is the first one past the end.
  EXPECT_EQ(RegEnumKeyExW(key, 4, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  // Value enumeration with data: too small a data buffer tells the size and writes nothing.
  DWORD type = 0, data = 0, cb = 2;
  cch = 8;
  EXPECT_EQ(RegEnumValueW(key, 2, name, &cch, nullptr, &type, reinterpret_cast<BYTE*>(&data), &cb),
            ERROR_MORE_DATA);
  EXPECT_EQ(cb, 4u);
  EXPECT_EQ(data, 0u);
  cb = 4;
  // Only cb is set again before this call. It succeeds only if the refused call left cch with room
  // for the 4 letters of zulu and the terminator.
  EXPECT_EQ(RegEnumValueW(key, 2, name, &cch, nullptr, &type, reinterpret_cast<BYTE*>(&data), &cb),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"zulu");
  EXPECT_EQ(cch, 4u);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(data, 3u);
  cch = 8;
  EXPECT_EQ(RegEnumValueW(key, 3, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);
}

// Lengths of names are counted in characters without terminator, lengths of data in bytes with it:
// "longest-name" gives 12, "ValueName" gives 9, and the ten digits give 11 times 2, so 22, more
// than the 4 bytes of the DWORD.
TEST(Registry, QueryInfoKeyCountsAndLongestNames) {
  HKEY key = MustCreate(HKEY_CURRENT_USER, u"Software\\Info");
  RegCloseKey(MustCreate(key, u"a"));
  RegCloseKey(MustCreate(key, u"longest-name"));
  ASSERT_EQ(SetText(key, u"v", u"0123456789"), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, u"ValueName", 1), ERROR_SUCCESS);

  // maxClass, cchClass and the class buffer start with something other than zero, so the zeros
  // expected below must come from the call.
  DWORD subKeys = 0, maxSubKey = 0, maxClass = 9, values = 0, maxName = 0, maxData = 0, cchClass = 4;
  WCHAR cls[4] = {u'x', 0, 0, 0};
  FILETIME ft{};
  ASSERT_EQ(RegQueryInfoKeyW(key, cls, &cchClass, nullptr, &subKeys, &maxSubKey, &maxClass, &values, &maxName,
                             &maxData, nullptr, &ft),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 2u);
  EXPECT_EQ(maxSubKey, 12u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(maxName, 9u);
  EXPECT_EQ(maxData, 22u);
  EXPECT_EQ(maxClass, 0u);
  EXPECT_EQ(cchClass, 0u);
  EXPECT_EQ(cls[0], 0);
  EXPECT_NE(ft.dwHighDateTime, 0u);
  RegCloseKey(key);
}

// Deleting a key works only when it has no subkeys, while deleting a tree takes everything below
// it too. Both match names without regard to case and accept paths relative to the open handle.
TEST(Registry, DeleteKeyValueAndTree) {
  HKEY key = MustCreate(HKEY_CURRENT_USER, u"Software\\Del\\Parent\\Child");
  ASSERT_EQ(SetDword(key, u"x", 1), ERROR_SUCCESS);
  RegCloseKey(key);
  HKEY del = MustCreate(HKEY_CURRENT_USER, u"Software\\Del");
  ASSERT_EQ(SetDword(del, u"kept", 1), ERROR_SUCCESS);

  EXPECT_EQ(RegDeleteKeyW(del, u"Parent"), ERROR_ACCESS_DENIED) << "a key with subkeys stays";
  // Once the child is gone, the parent that was refused a moment ago can be deleted.
  EXPECT_EQ(RegDeleteKeyW(del, u"parent\\child"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(del, u"Parent\\Child"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(del, u"Parent"), ERROR_SUCCESS);
  EXPECT_TRUE(SubKeys(del).empty());

  RegCloseKey(MustCreate(del, u"T\\A\\B"));
  RegCloseKey(MustCreate(del, u"T\\C"));
  HKEY t = MustCreate(del, u"T");
  ASSERT_EQ(SetDword(t, u"v", 1), ERROR_SUCCESS);
  // A NULL path empties the key and keeps it.
  EXPECT_EQ(RegDeleteTreeW(t, nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(SubKeys(t).empty());
  EXPECT_TRUE(ValueNames(t).empty());
  RegCloseKey(t);
  // Builds the subtree again, so that the delete by name has nested keys to remove along with T
  // itself.
  RegCloseKey(MustCreate(del, u"T\\A\\B"));
  EXPECT_EQ(RegDeleteTreeW(del, u"t"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeW(del, u"T"), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(SubKeys(del).empty());

  EXPECT_EQ(RegDeleteValueW(del, u"KEPT"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(del, u"kept"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED) << "a root is not deleted";
  // An empty path deletes the handle's own key.
  HKEY solo = MustCreate(del, u"Solo");
  EXPECT_EQ(RegDeleteKeyW(solo, u""), ERROR_SUCCESS);
  // The handle stays open after its key is gone, so writing answers that the key was deleted, not
  // that the handle is invalid. It still has to be closed.
  EXPECT_EQ(SetDword(solo, u"v", 1), ERROR_KEY_DELETED);
  EXPECT_TRUE(SubKeys(del).empty());
  RegCloseKey(solo);
  RegCloseKey(del);
}

// Handles that outlive their key must fail with ERROR_KEY_DELETED on reading, writing, enumerating
// and creating below, for the deleted key and for one inside the deleted tree.
TEST(Registry, KeyDeletedWhileOpenAnswersKeyDeleted) {
  HKEY held = MustCreate(HKEY_CURRENT_USER, u"Software\\Gone\\Inner");
  HKEY parent = MustCreate(HKEY_CURRENT_USER, u"Software\\Gone");
  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Gone"), ERROR_SUCCESS);

  DWORD cb = 4, v = 0;
  EXPECT_EQ(RegQueryValueExW(held, u"x", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb),
            ERROR_KEY_DELETED);
  EXPECT_EQ(SetDword(held, u"x", 1), ERROR_KEY_DELETED);
  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKeyExW(parent, u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
            ERROR_KEY_DELETED);
  WCHAR name[8];
  DWORD cch = 8;
  EXPECT_EQ(RegEnumKeyExW(parent, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  // Recreating the same path makes a new key; the old handles stay deleted.
  RegCloseKey(MustCreate(HKEY_CURRENT_USER, u"Software\\Gone\\Inner"));
  EXPECT_EQ(SetDword(held, u"x", 1), ERROR_KEY_DELETED);
  // Closing still succeeds: the key is gone, but the handle itself is valid until this call.
  EXPECT_EQ(RegCloseKey(held), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(parent), ERROR_SUCCESS);
}

// A trailing or a doubled inner backslash is tolerated, a leading one is an error, and a forward
// slash separates nothing, so the path written with it names one key that does not exist.
TEST(Registry, PathSeparators) {
  RegCloseKey(MustCreate(HKEY_CURRENT_USER, u"Software\\Sep\\Leaf"));
  struct Case {
    const char16_t* path;
    LSTATUS want;
  };
  for (auto [path, want] :
       {Case{u"Software\\Sep\\Leaf", ERROR_SUCCESS}, Case{u"Software\\Sep\\Leaf\\", ERROR_SUCCESS},
        Case{u"Software\\\\Sep\\Leaf", ERROR_SUCCESS}, Case{u"\\Software\\Sep", kBadPathname},
        Case{u"Software/Sep/Leaf", ERROR_FILE_NOT_FOUND}}) {
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &k), want) << Path(path);
    if (k) RegCloseKey(k);
  }
  // '/' is an ordinary character of a key name, as in a key named after a folder.
  HKEY slash = MustCreate(HKEY_CURRENT_USER, u"Software\\Sep\\/home/user/Videos");
  HKEY sep = MustCreate(HKEY_CURRENT_USER, u"Software\\Sep");
  // The slash has a lower character code than L, so this key is listed first although it was
  // created last.
  EXPECT_EQ(SubKeys(sep), (std::vector<std::u16string>{u"/home/user/Videos", u"Leaf"}));
  RegCloseKey(slash);
  RegCloseKey(sep);

  HKEY k = nullptr;
  EXPECT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, u"\\Lead", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
      kBadPathname);
  // One character above the 255 that a key name may have. The limit applies to a single name
  // between separators, not to the whole path.
  std::u16string tooLong = u"Software\\" + std::u16string(256, u'n');
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, tooLong.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr),
            ERROR_INVALID_PARAMETER);
}

TEST(Registry, HandlesAndAccessRights) {
  HKEY key = MustCreate(HKEY_CURRENT_USER, u"Software\\Handles");
  ASSERT_EQ(SetDword(key, u"v", 5), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // The first close ends the handle's life, so a second one is reported instead of being ignored.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(SetDword(key, u"v", 1), ERROR_INVALID_HANDLE) << "a closed handle";
  EXPECT_EQ(SetDword(reinterpret_cast<HKEY>(0x1234567), u"v", 1), ERROR_INVALID_HANDLE);
  EXPECT_EQ(SetDword(nullptr, u"v", 1), ERROR_INVALID_HANDLE);
  // Closing a root succeeds and changes nothing: the calls below go on using HKEY_CURRENT_USER.
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);

  HKEY reader = nullptr, writer = nullptr;
  // Two handles on one key with different rights. Rights belong to the handle: the reader may not
  // write and the writer may not read, yet the reader sees the 6 that the writer stored.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Handles", 0, KEY_READ, &reader), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Handles", 0, KEY_WRITE, &writer), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(reader, u"v", 1), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Get(writer, u"v").rc, ERROR_ACCESS_DENIED);
  EXPECT_EQ(SetDword(writer, u"v", 6), ERROR_SUCCESS);
  EXPECT_EQ(Get(reader, u"v").data, (std::vector<BYTE>{6, 0, 0, 0}));
  HKEY sub = nullptr;
  // Creating a subkey counts as writing to the parent, so the rights of the parent handle decide,
  // whatever access is asked for the new key.
  EXPECT_EQ(RegCreateKeyExW(reader, u"Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
            ERROR_ACCESS_DENIED);

  // The short forms answer the same handle for an empty path.
  HKEY same = nullptr;
  EXPECT_EQ(RegOpenKeyW(reader, u"", &same), ERROR_SUCCESS);
  // No second handle is made, so this one is closed once, through reader.
  EXPECT_EQ(same, reader);
  EXPECT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Handles\\Short", &sub), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(sub, u"v", 1), ERROR_SUCCESS);
  RegCloseKey(sub);
  EXPECT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, u"Software\\Handles\\Short", &sub), ERROR_SUCCESS);
  EXPECT_EQ(Get(sub, u"v").rc, ERROR_SUCCESS);
  RegCloseKey(sub);
  EXPECT_EQ(RegFlushKey(writer), ERROR_SUCCESS);
  RegCloseKey(reader);
  RegCloseKey(writer);
}

// The same path below two roots leads to two independent keys: the user's value stays 1 after the
// machine's is set to 2.
TEST(Registry, RootsAreSeparateStores) {
  HKEY user = MustCreate(HKEY_CURRENT_USER, u"Software\\Tolvex\\Media\\Webcam");
  ASSERT_EQ(SetDword(user, u"DumpMsg", 1), ERROR_SUCCESS);
  HKEY k = nullptr;
  // Must come before the machine key is created, as it shows that the user's key does not appear
  // below the other root.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tolvex\\Media\\Webcam", 0, KEY_READ, &k),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Software", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  HKEY machine = MustCreate(HKEY_LOCAL_MACHINE, u"Software\\Tolvex\\Media\\Webcam");
  ASSERT_EQ(SetDword(machine, u"DumpMsg", 2), ERROR_SUCCESS);
  HKEY classes =
      MustCreate(HKEY_CLASSES_ROOT, u"CLSID\\{C24699C4-C431-4EA2-A790-E1F48CDCE1E7}\\InprocServer32");
  ASSERT_EQ(SetText(classes, u"ThreadingModel", u"Both"), ERROR_SUCCESS);
  EXPECT_EQ(Get(user, u"DumpMsg").data, (std::vector<BYTE>{1, 0, 0, 0}));
  EXPECT_EQ(Get(machine, u"DumpMsg").data, (std::vector<BYTE>{2, 0, 0, 0}));

  for (const char* file : {"HKCU.db", "HKLM.db", "HKCR.db"})
    EXPECT_TRUE(fs::exists(fs::path(StoreDir()) / file)) << file;
  EXPECT_EQ(tx::RegistryStoreFile(HKEY_LOCAL_MACHINE), (fs::path(StoreDir()) / "HKLM.db").string());
  // Only a root has a store file to name; for an opened key the answer is an empty string.
  EXPECT_EQ(tx::RegistryStoreFile(user), "");
  RegCloseKey(user);
  RegCloseKey(machine);
  RegCloseKey(classes);
}

TEST(Registry, StoresLieInTheConfigFolderAndBesideTheProgramWithoutOverride) {
  // Copied into a string first, because the variable is changed below and its old text is needed
  // to restore it. The test requires the variable to be set.
  std::string config = getenv("XDG_CONFIG_HOME");
  // While these overrides are set they decide the folders, so both must go before the default
  // places can be seen.
  unsetenv("TX_REGISTRY_DIR");
  unsetenv("TX_PROGRAM_DIR");
  EXPECT_EQ(tx::RegistryStoreFile(HKEY_CURRENT_USER), config + "/TXVendalo/registry/HKCU.db");
  EXPECT_EQ(tx::RegistryStoreFile(HKEY_LOCAL_MACHINE),
            (txtest::SelfPath().parent_path() / "registry" / "HKLM.db").string());
  // A relative path is ignored here, and the folder falls back to .config below HOME.
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  EXPECT_EQ(tx::RegistryStoreFile(HKEY_CURRENT_USER),
            std::string(getenv("HOME")) + "/.config/TXVendalo/registry/HKCU.db");
  // Has to be back before the keys are created, since the file check at the end looks for the
  // user's store below this folder.
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);

  fs::path program = txtest::MakeDir("program");
  // Takes the place of the program's own folder for the machine and class stores; the user's store
  // stays in the config folder.
  setenv("TX_PROGRAM_DIR", program.c_str(), 1);
  EXPECT_EQ(tx::RegistryStoreFile(HKEY_CLASSES_ROOT), (program / "registry" / "HKCR.db").string());

  // Folders and stores are made on first use.
  HKEY user = MustCreate(HKEY_CURRENT_USER, u"Software\\Where");
  HKEY machine = MustCreate(HKEY_LOCAL_MACHINE, u"Software\\Where");
  EXPECT_EQ(SetDword(user, u"v", 1), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(machine, u"v", 2), ERROR_SUCCESS);
  EXPECT_TRUE(fs::exists(config + "/TXVendalo/registry/HKCU.db"));
  EXPECT_TRUE(fs::exists(program / "registry" / "HKLM.db"));
  RegCloseKey(user);
  RegCloseKey(machine);
}

TEST(Registry, UnusableStoreFailsWithAnErrorCode) {
  HKEY key = MustCreate(HKEY_CURRENT_USER, u"Software\\Unusable");
  ASSERT_EQ(SetDword(key, u"v", 1), ERROR_SUCCESS);
  std::string good = StoreDir();

  // A folder that cannot be made (below a plain file) — as root, permissions would not stop us.
  fs::path blocker = fs::path(txtest::SandboxDir()) / "blocker";
  // A plain file in the place of a parent folder makes creating the store folder fail for every
  // user.
  txtest::WriteFile(blocker, "file");
  setenv("TX_REGISTRY_DIR", (blocker / "registry").c_str(), 1);
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &k), ERROR_CANTOPEN);
  // This handle was opened on the good store and fails all the same: the folder is looked up again
  // when a call is made, not fixed when the handle is opened.
  EXPECT_EQ(SetDword(key, u"v", 2), ERROR_CANTOPEN);
  EXPECT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
      ERROR_CANTOPEN);

  // Back on the good store, nothing was lost.
  setenv("TX_REGISTRY_DIR", good.c_str(), 1);
  // Still 1, so the refused write of 2 reached no store, and the old handle works again without
  // being reopened.
  EXPECT_EQ(Get(key, u"v").data, (std::vector<BYTE>{1, 0, 0, 0}));
  RegCloseKey(key);
}

// 8 KB of noise where a store should be.
std::string Noise() {
  std::string bytes(8192, '\0');
  // The fixed start value makes every call return the same bytes, so a test can compare a file
  // with a fresh call instead of keeping a copy.
  uint32_t x = 12345;
  for (char& c : bytes) {
    // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same everywhere.
    // The top byte is used because the low bits of such a generator repeat quickly.
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

// The files of the folder whose names begin so.
std::vector<fs::path> Named(const fs::path& dir, const std::string& start) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The folder's order is unspecified; callers should rely on the count or on a single
    // match.
    if (entry.path().filename().string().rfind(start, 0) == 0) found.push_back(entry.path());
  }
  return found;
}

// The user's settings that are no database are kept for the user under a dated name, and a new
// store takes their place at once; the first program to ask is told where they were kept, once.
TEST(Registry, ADamagedUserStoreIsKeptAsideBegunAnewAndToldOnce) {
  // Remembered so that the last line can point the variable back to it.
  const std::string good = StoreDir();
  const fs::path dir = txtest::MakeDir("damaged-user");
  // The damaged file must lie in place before the first call that uses this folder.
  txtest::WriteFile(dir / "HKCU.db", Noise());
  setenv("TX_REGISTRY_DIR", dir.c_str(), 1);
  HKEY key = MustCreate(HKEY_CURRENT_USER, u"Software\\Fresh");
  EXPECT_EQ(SetDword(key, u"v", 7), ERROR_SUCCESS);
  EXPECT_EQ(Get(key, u"v").data, (std::vector<BYTE>{7, 0, 0, 0}));
  RegCloseKey(key);
  const std::vector<fs::path> kept = Named(dir, "HKCU-damaged-");
  // Exactly one, though a create, a write and a read have passed: the new store is not set aside
  // again.
  ASSERT_EQ(kept.size(), 1u);
  const std::string name = kept[0].filename().string();
  // The date and time vary from run to run, so only the length is compared with a sample name.
  EXPECT_EQ(name.size(), std::string("HKCU-damaged-2026-12-25-104512.db").size()) << name;
  EXPECT_EQ(name.substr(name.size() - 3), ".db") << name;
  EXPECT_EQ(txtest::ReadFile(kept[0]), Noise()) << "kept as it was";
  EXPECT_EQ(tx::TakeSetAsideRegistryStore(HKEY_CURRENT_USER), kept[0].string());
  // Taking the notice clears it, so a second question gets an empty answer.
  EXPECT_EQ(tx::TakeSetAsideRegistryStore(HKEY_CURRENT_USER), "") << "told once";
  EXPECT_EQ(tx::TakeSetAsideRegistryStore(HKEY_LOCAL_MACHINE), "");
  setenv("TX_REGISTRY_DIR", good.c_str(), 1);
}

// The machine's part and the class registrations are the installation's: a damaged one says so to
// every read and is left as it is, until a registration writes it anew.
TEST(Registry, ADamagedInstallationStoreIsToldAsSuchUntilWrittenAnew) {
  const std::string good = StoreDir();
  for (auto [root, file] : {std::pair{HKEY_CLASSES_ROOT, "HKCR"}, {HKEY_LOCAL_MACHINE, "HKLM"}}) {
    const fs::path dir = txtest::MakeDir(std::string("damaged-") + file);
    txtest::WriteFile(dir / (std::string(file) + ".db"), Noise());
    setenv("TX_REGISTRY_DIR", dir.c_str(), 1);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(root, u"CLSID", 0, KEY_READ, &key), ERROR_REGISTRY_CORRUPT) << file;
    // Asked twice, because the first failed read must neither repair nor move the file.
    EXPECT_EQ(RegOpenKeyExW(root, u"CLSID", 0, KEY_READ, &key), ERROR_REGISTRY_CORRUPT) << file;
    EXPECT_EQ(txtest::ReadFile(dir / (std::string(file) + ".db")), Noise()) << file << ": left as it is";
    EXPECT_TRUE(Named(dir, std::string(file) + "-damaged-").empty()) << file;
    EXPECT_EQ(tx::TakeSetAsideRegistryStore(root), "") << file;

    // Creating a key is the write that sets the damaged file aside and begins a new store. CLSID
    // is made on the way, which is why the open that failed above succeeds afterwards.
    key = MustCreate(root, u"CLSID\\{0}");
    RegCloseKey(key);
    EXPECT_EQ(Named(dir, std::string(file) + "-damaged-").size(), 1u) << file;
    EXPECT_EQ(RegOpenKeyExW(root, u"CLSID", 0, KEY_READ, &key), ERROR_SUCCESS) << file;
    RegCloseKey(key);
  }
  setenv("TX_REGISTRY_DIR", good.c_str(), 1);
}

TEST(Registry, LargeValuesRoundTrip) {
  HKEY key = MustCreate(HKEY_CURRENT_USER, u"Software\\Large");
  std::vector<BYTE> big(3 << 20);
  // The first term repeats every 256 bytes; the second adds 1 every 2048, so neighbouring blocks
  // differ. Byte 0 is 0, while byte 2048 is 14336 + 1, which is 1 after the cut to one byte.
  // Swapped neighbouring blocks would therefore show.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<BYTE>(i * 7 + (i >> 11));
  ASSERT_EQ(SetBytes(key, u"Big", REG_BINARY, big), ERROR_SUCCESS);
  Value v = Get(key, u"Big");
  ASSERT_EQ(v.rc, ERROR_SUCCESS);
  EXPECT_TRUE(v.data == big);
  // The longest value name accepted; one more character is refused as an invalid parameter.
  std::u16string longName(16383, u'n');
  EXPECT_EQ(SetDword(key, longName.c_str(), 1), ERROR_SUCCESS);
  longName += u'n';
  EXPECT_EQ(SetDword(key, longName.c_str(), 1), ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

// Threads create, write, read and close at the same time. Each has its own key, so a wrong value
// means that calls disturbed one another, while the parent keys are shared and created in a race.
TEST(Registry, ManyThreadsShareTheStore) {
  constexpr int kThreads = 8, kRounds = 100;
  std::vector<std::thread> threads;
  // One slot for each thread, sized before any starts, so counting needs no lock. The slots are
  // read only after the joins.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing it; the counters
    // are captured by reference and outlive the threads.
    threads.emplace_back([t, &failures] {
      std::u16string path = u"Software\\Threads\\T" + tx::FromUtf8(std::to_string(t));
      for (int i = 0; i < kRounds; ++i) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) != ERROR_SUCCESS) {
          ++failures[t];
          continue;
        }
        // Different for each thread and round as long as kRounds stays at 1000 or below: thread 3
        // in round 42 writes 3042. A value from another thread or an earlier round is thus
        // recognised.
        DWORD v = static_cast<DWORD>(t * 1000 + i), got = 0, cb = 4;
        if (SetDword(key, u"n", v) != ERROR_SUCCESS) ++failures[t];
        if (RegQueryValueExW(key, u"n", nullptr, nullptr, reinterpret_cast<BYTE*>(&got), &cb) !=
                ERROR_SUCCESS ||
            got != v)
          ++failures[t];
        RegCloseKey(key);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
  HKEY threadsKey = MustCreate(HKEY_CURRENT_USER, u"Software\\Threads");
  // Exactly one subkey for each thread: the racing creates neither lost a key nor made one twice.
  EXPECT_EQ(SubKeys(threadsKey).size(), static_cast<size_t>(kThreads));
  RegCloseKey(threadsKey);
}

}  // namespace
