// Module loading: file modules with the name mapping, registered modules, strings, file names.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/base/resource.h"
#include "platform/base/result.h"
#include "platform/base/wstr.h"
#include "platform/kernel/module.h"
#include "tests/support/sandbox.h"

namespace {

const std::string kModuleDir = TX_KERNEL_TEST_MODULE_DIR;

// The loader looks in the program folder, which TX_PROGRAM_DIR moves to the test module's.
class Modules : public ::testing::Test {
 protected:
  void SetUp() override { setenv("TX_PROGRAM_DIR", kModuleDir.c_str(), 1); }
  void TearDown() override { unsetenv("TX_PROGRAM_DIR"); }
};

TEST_F(Modules, WindowsNamesLoadNativeModulesFromTheProgramFolder) {
  for (const char16_t* name : {u"TxKernelTestModule.dll", u"TxKernelTestModule.ax", u"TxKernelTestModule"}) {
    HMODULE m = LoadLibraryW(name);
    ASSERT_NE(m, nullptr) << tx::ToUtf8(name) << " error " << GetLastError();
    auto answer = reinterpret_cast<int (*)()>(GetProcAddress(m, "TxTestAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(GetProcAddress(m, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    WCHAR path[MAX_PATH];
    DWORD n = GetModuleFileNameW(m, path, MAX_PATH);
    EXPECT_EQ(std::u16string(path, n), tx::FromUtf8(kModuleDir + "/TxKernelTestModule.so"));
    EXPECT_EQ(tx::ModuleFromAddress(reinterpret_cast<const void*>(answer)), m);
    EXPECT_TRUE(FreeLibrary(m));
  }
  EXPECT_EQ(LoadLibraryW(u"NotThere.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  std::u16string absolute = tx::FromUtf8(kModuleDir + "/TxKernelTestModule.so");
  HMODULE byPath = LoadLibraryExW(absolute.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  EXPECT_NE(byPath, nullptr);
  FreeLibrary(byPath);
}

TEST_F(Modules, ExportedStringTableLivesAsLongAsTheModule) {
  HMODULE first = LoadLibraryW(u"TxKernelTestModule.dll");
  HMODULE second = LoadLibraryW(u"txkerneltestmodule.DLL");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second) << "one module, counted twice";
  EXPECT_EQ(GetModuleHandleW(u"TxKernelTestModule.dll"), first);
  WCHAR buf[32];
  EXPECT_EQ(LoadStringW(first, 7, buf, 32), 5);
  EXPECT_EQ(std::u16string(buf), u"seven");
  EXPECT_EQ(LoadStringW(first, 8, buf, 32), 0);
  FreeLibrary(second);
  EXPECT_EQ(LoadStringW(first, 7, buf, 32), 5) << "still loaded once";
  FreeLibrary(first);
  EXPECT_EQ(LoadStringW(first, 7, buf, 32), 0) << "gone with the module";
  EXPECT_EQ(GetModuleHandleW(u"TxKernelTestModule.dll"), nullptr);
}

int FakeShutdownBlockReasonCreate() {
  return 1;
}

TEST_F(Modules, RegisteredModulesMakeMissingLibrariesAndExportsTestable) {
  EXPECT_EQ(LoadLibraryW(u"user32.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  tx::RegisterVirtualModule(u"User32.DLL", {{"ShutdownBlockReasonCreate",
                                             reinterpret_cast<void*>(&FakeShutdownBlockReasonCreate)}});
  HMODULE m = LoadLibraryW(u"user32.dll");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(m, "ShutdownBlockReasonCreate")),
            reinterpret_cast<void*>(&FakeShutdownBlockReasonCreate));
  EXPECT_EQ(GetProcAddress(m, "ShutdownBlockReasonDestroy"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetModuleHandleW(u"USER32"), m);
  EXPECT_TRUE(FreeLibrary(m));
  tx::UnregisterVirtualModule(u"user32.dll");
  EXPECT_EQ(LoadLibraryW(u"user32.dll"), nullptr);
}

TEST_F(Modules, ProgramFileNameFollowsTheProgramFolderSeam) {
  std::string exe = txtest::SelfPath().filename().string();
  WCHAR path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  EXPECT_EQ(tx::ToUtf8(std::u16string(path, n)), kModuleDir + "/" + exe);
  EXPECT_EQ(tx::ToUtf8(tx::ProgramFolder()), kModuleDir);
  unsetenv("TX_PROGRAM_DIR");
  n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  EXPECT_EQ(tx::ToUtf8(std::u16string(path, n)), txtest::SelfPath().string());
  // A short buffer gets the cut, terminated name and the buffer's size.
  WCHAR small[5];
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 5), 5u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::u16string(small), tx::FromUtf8(txtest::SelfPath().string().substr(0, 4)));
}

}  // namespace
