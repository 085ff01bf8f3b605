// Runs the registry editor on the test's own registry store.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/registry/registry.h"
#include "tests/platform/registry/registry_test_util.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using namespace regtest;

struct ToolRun {
  int code;
  std::string out, err;
};

// Arguments are passed through the shell as given; tests quote them.
ToolRun RegEdit(const std::string& args) {
#ifndef TXREGEDIT_PATH
  ADD_FAILURE() << "TXRegEdit is not part of this build";
  return {-1, "", ""};
#else
  fs::path out = txtest::SandboxDir() / "regedit.out", err = txtest::SandboxDir() / "regedit.err";
  std::string cmd =
      std::string("'") + TXREGEDIT_PATH + "' " + args + " >'" + out.string() + "' 2>'" + err.string() + "'";
  int status = std::system(cmd.c_str());
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return {code, txtest::ReadFile(out), txtest::ReadFile(err)};
#endif
}

TEST(TXRegEdit, SetGetListAndDelete) {
  struct Case {
    const char* set;
    const char* name;
    std::string printed;
  };
  const Case cases[] = {{"DumpMsg dword 42", "DumpMsg", "42\n"},
                        {"Hex dword 0xffffffff", "Hex", "4294967295\n"},
                        {"Title sz 'Ünï \"q\" \\\\'", "Title", "Ünï \"q\" \\\\\n"},
                        {"Empty sz ''", "Empty", "\n"},
                        {"Flag binary 01000000", "Flag", "01000000\n"},
                        {"'' sz default", "''", "default\n"}};
  for (const auto& c : cases) {
    ToolRun set = RegEdit(std::string("set HKCU 'Software\\Tolvex\\Media\\Webcam' ") + c.set);
    EXPECT_EQ(set.code, 0) << c.set << ": " << set.err;
    ToolRun get = RegEdit(std::string("get hkcu 'SOFTWARE\\tolvex\\Media\\Webcam' ") + c.name);
    EXPECT_EQ(get.code, 0) << c.name << ": " << get.err;
    EXPECT_EQ(get.out, c.printed) << c.name;
  }

  // What the editor wrote is what the suite reads.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Tolvex\\Media\\Webcam", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  EXPECT_EQ(Get(key, u"DumpMsg").data, (std::vector<BYTE>{42, 0, 0, 0}));
  EXPECT_EQ(Get(key, u"DumpMsg").type, REG_DWORD);
  EXPECT_EQ(Get(key, u"Flag").type, REG_BINARY);
  EXPECT_EQ(Get(key, u"Empty").data.size(), 2u);
  EXPECT_EQ(Get(key, nullptr).data, Bytes(u"default"));
  RegCloseKey(key);

  RegEdit("set HKCU 'Software\\Tolvex\\Media\\Webcam\\Sub' x dword 1");
  ToolRun list = RegEdit("list HKCU 'Software\\Tolvex\\Media\\Webcam'");
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(
      list.out,
      "[Sub]\n\"DumpMsg\"=dword:0000002a\n\"Hex\"=dword:ffffffff\n\"Title\"=\"Ünï \\\"q\\\" \\\\\\\\\"\n"
      "\"Empty\"=\"\"\n\"Flag\"=hex:01,00,00,00\n@=\"default\"\n");

  EXPECT_EQ(RegEdit("delete HKCU 'Software\\Tolvex\\Media\\Webcam' Flag").code, 0);
  ToolRun gone = RegEdit("get HKCU 'Software\\Tolvex\\Media\\Webcam' Flag");
  EXPECT_EQ(gone.code, 1);
  EXPECT_NE(gone.err.find("not found"), std::string::npos) << gone.err;
  EXPECT_EQ(RegEdit("delete HKCU 'Software\\Tolvex'").code, 0);
  EXPECT_EQ(RegEdit("list HKCU 'Software\\Tolvex'").code, 1);

  struct Bad {
    const char* args;
    int code;
    const char* says;
  };
  for (auto [args, code, says] :
       {Bad{"set HKXX Software v dword 1", 2, "unknown root"},
        Bad{"set HKCU Software v dword -1", 2, "dword"},
        Bad{"set HKCU Software v dword 4294967296", 2, "dword"},
        Bad{"set HKCU Software v binary 0g", 2, "hex"}, Bad{"set HKCU Software v float 1", 2, "unknown type"},
        Bad{"get HKCU Software", 2, "wrong number"}, Bad{"frobnicate", 2, "unknown command"},
        Bad{"delete HKCU ''", 2, "root"}, Bad{"get HKCU '\\Software' v", 1, "start with"}}) {
    ToolRun r = RegEdit(args);
    EXPECT_EQ(r.code, code) << args;
    EXPECT_NE(r.err.find(says), std::string::npos) << args << ": " << r.err;
  }
}

TEST(TXRegEdit, ExportThenImportRestoresTheTree) {
  HKEY key = MustCreate(HKEY_CURRENT_USER, u"Software\\Tolvex\\Media");
  ASSERT_EQ(SetText(key, u"Quoted", u"say \"hi\" C:\\dir\\"), ERROR_SUCCESS);
  ASSERT_EQ(SetText(key, u"", u"default"), ERROR_SUCCESS);
  ASSERT_EQ(SetText(key, u"Lines", u"one\ntwo"), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, u"N", 0xDEADBEEF), ERROR_SUCCESS);
  ASSERT_EQ(SetBytes(key, u"Empty", REG_BINARY, {}), ERROR_SUCCESS);
  const char16_t multi[] = u"a\0b\0";
  ASSERT_EQ(
      RegSetValueExW(key, u"Multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), sizeof multi),
      ERROR_SUCCESS);
  ASSERT_EQ(SetBytes(key, u"Odd", REG_SZ, {'x'}), ERROR_SUCCESS);
  HKEY deep = MustCreate(key, u"Webcam\\Deep");
  ASSERT_EQ(SetBytes(deep, u"Big", REG_BINARY, std::vector<BYTE>(3000, 0xAB)), ERROR_SUCCESS);
  RegCloseKey(deep);

  auto snapshot = [](HKEY k) {
    std::vector<std::pair<std::u16string, Value>> all;
    for (const char16_t* n : {u"Quoted", u"", u"Lines", u"N", u"Empty", u"Multi", u"Odd"})
      all.emplace_back(n, Get(k, n));
    return all;
  };
  auto before = snapshot(key);

  ToolRun exported = RegEdit("export HKCU 'Software\\Tolvex'");
  ASSERT_EQ(exported.code, 0) << exported.err;
  EXPECT_NE(exported.out.find("[HKEY_CURRENT_USER\\Software\\Tolvex\\Media\\Webcam\\Deep]"),
            std::string::npos)
      << exported.out;
  EXPECT_NE(exported.out.find("\"Quoted\"=\"say \\\"hi\\\" C:\\\\dir\\\\\""), std::string::npos)
      << exported.out;
  fs::path file = txtest::SandboxDir() / "tolvex.reg";
  txtest::WriteFile(file, exported.out);

  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Tolvex"), ERROR_SUCCESS);
  RegCloseKey(key);
  ToolRun imported = RegEdit("import '" + file.string() + "'");
  ASSERT_EQ(imported.code, 0) << imported.err;

  key = MustCreate(HKEY_CURRENT_USER, u"Software\\Tolvex\\Media");
  auto after = snapshot(key);
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].second.rc, ERROR_SUCCESS) << Path(before[i].first);
    EXPECT_EQ(after[i].second.type, before[i].second.type) << Path(before[i].first);
    EXPECT_EQ(after[i].second.data, before[i].second.data) << Path(before[i].first);
  }
  HKEY deepAgain = nullptr;
  ASSERT_EQ(RegOpenKeyExW(key, u"Webcam\\Deep", 0, KEY_READ, &deepAgain), ERROR_SUCCESS);
  EXPECT_EQ(Get(deepAgain, u"Big").data, std::vector<BYTE>(3000, 0xAB));
  RegCloseKey(deepAgain);

  // A file with an error changes nothing and names the line.
  txtest::WriteFile(
      file,
      "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Fresh]\n\"a\"=dword:1\n"
      "\"b\"=hex:0z\n");
  ToolRun bad = RegEdit("import '" + file.string() + "'");
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("line 5"), std::string::npos) << bad.err;
  HKEY fresh = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Fresh", 0, KEY_READ, &fresh), ERROR_FILE_NOT_FOUND);

  // Hex lists may go on over several lines, as exported by other editors.
  txtest::WriteFile(file, "[HKEY_LOCAL_MACHINE\\Software\\Wrapped]\n\"w\"=hex:01,02,\\\n  03,04\n");
  ToolRun wrapped = RegEdit("import '" + file.string() + "'");
  ASSERT_EQ(wrapped.code, 0) << wrapped.err;
  HKEY w = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Wrapped", 0, KEY_READ, &w), ERROR_SUCCESS);
  EXPECT_EQ(Get(w, u"w").data, (std::vector<BYTE>{1, 2, 3, 4}));
  RegCloseKey(w);
  RegCloseKey(key);

  EXPECT_EQ(RegEdit("import '" + (txtest::SandboxDir() / "missing.reg").string() + "'").code, 1);
}

}  // namespace
