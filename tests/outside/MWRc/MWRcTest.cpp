#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "outside/MWRc/resource_text.h"
#include "platform/base/wstr.h"
#include "tests/support/sandbox.h"

namespace {

using LoadStringFn = int (*)(UINT, WCHAR*, int);
using LoadTextFn = int (*)(const char*, UINT, WCHAR*, int);

class MWRcLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    m_handle = dlopen((txtest::ProgramBuildDir() / "MWRc.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_handle, nullptr) << dlerror();
    m_loadString = reinterpret_cast<LoadStringFn>(dlsym(m_handle, "TxLoadStringW"));
    m_loadText = reinterpret_cast<LoadTextFn>(dlsym(m_handle, "TxLoadResourceTextW"));
    ASSERT_NE(m_loadString, nullptr);
    ASSERT_NE(m_loadText, nullptr);
  }
  void TearDown() override {
    if (m_handle) dlclose(m_handle);
  }
  void* m_handle = nullptr;
  LoadStringFn m_loadString = nullptr;
  LoadTextFn m_loadText = nullptr;
};

}  // namespace

TEST_F(MWRcLibrary, StringsByNumberAreCutAndTerminated) {
  WCHAR buf[64];
  ASSERT_EQ(m_loadString(160, buf, 64), 13);
  EXPECT_EQ(tx::ToUtf8(buf), "Lumisk Webcam");
  EXPECT_EQ(m_loadString(160, buf, 7), 6);
  EXPECT_EQ(tx::ToUtf8(buf), "Lumisk");
  EXPECT_EQ(m_loadString(1256, buf, 64), 8);
  EXPECT_EQ(tx::ToUtf8(buf), " (still)") << "quoted text keeps its blanks";
  EXPECT_EQ(m_loadString(1049, buf, 64), 13);
  EXPECT_EQ(tx::ToUtf8(buf), "Clear\nDrawing");
  EXPECT_EQ(m_loadString(130, buf, 64), 1);
  EXPECT_EQ(m_loadString(99999, buf, 64), 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(m_loadString(160, buf, 0), 0);
}

TEST_F(MWRcLibrary, MenusAndDialogsAsTheirLines) {
  int needed = m_loadText("menu", 244, nullptr, 0);
  ASSERT_GT(needed, 0);
  std::u16string text(static_cast<size_t>(needed) + 1, u'\0');
  ASSERT_EQ(m_loadText("menu", 244, text.data(), needed + 1), needed);
  text.resize(static_cast<size_t>(needed));
  EXPECT_EQ(
      tx::ToUtf8(text),
      "popup Tray\nitem 245 &Restore\nitem 246 &About...\nitem 248 &Help\nseparator\nitem 249 &Close\nend");
  EXPECT_GT(m_loadText("dialog", 101, nullptr, 0), 0);
  EXPECT_EQ(m_loadText("dialog", 4242, nullptr, 0), 0);
  EXPECT_EQ(m_loadText("bitmap", 131, nullptr, 0), 0);
}

TEST(MWRcText, ShippedTextHasNoBadLine) {
  std::string text = txtest::ReadFile(MWRC_TEXT);
  ASSERT_FALSE(text.empty());
  mwrc::Resources res = mwrc::Parse(text);
  EXPECT_TRUE(res.errors.empty()) << res.errors.front();
  EXPECT_GT(res.strings.size(), 50u);
}

TEST(MWRcText, BadLinesAreSkippedAndReported) {
  mwrc::Resources res = mwrc::Parse(
      "stray\n[strings]\n1 = one\nx = bad\n2 no equals\n[menu 7]\nitem 1 A\n[dialog 8]\ncaption "
      "C\n[end]\n[end]\n"
      "[bogus 1]\n[strings]\n3 = \"  three \"\n4 = a\\\\b\\tc\n[menu 9]\nitem 2 B\n");
  EXPECT_EQ(res.strings.size(), 3u);
  EXPECT_EQ(res.strings[3], u"  three ");
  EXPECT_EQ(res.strings[4], u"a\\b\tc");
  EXPECT_EQ(res.dialogs[8], u"caption C");
  EXPECT_EQ(res.menus.count(7), 0u) << "a block left open by the next section is dropped";
  EXPECT_EQ(res.menus.count(9), 0u);
  EXPECT_EQ(res.errors.size(), 7u);
}

TEST(MWRcText, IconsNamePlainFilesOfTheIconsFolder) {
  mwrc::Resources res = mwrc::Parse(
      "[icons]\n128 = program.png\n129 = ../secret.png\n130 = sub/x.png\n131 =\nx = y.png\n132 = .hidden\n");
  EXPECT_EQ(res.icons.size(), 1u);
  EXPECT_EQ(res.icons[128], "program.png");
  EXPECT_EQ(res.errors.size(), 5u) << "paths, empty names and bad numbers are refused";
}

TEST_F(MWRcLibrary, IconsComeOutAsTheirPngBytes) {
  using LoadDataFn = int (*)(const char*, UINT, void*, int);
  auto load = reinterpret_cast<LoadDataFn>(dlsym(m_handle, "TxLoadResourceData"));
  ASSERT_NE(load, nullptr);
  for (UINT id : {128u, 153u}) {
    int size = load("icon", id, nullptr, 0);
    ASSERT_GT(size, 8) << id;
    std::string bytes(static_cast<size_t>(size), '\0');
    EXPECT_EQ(load("icon", id, bytes.data(), size), size);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << id;
    EXPECT_EQ(load("icon", id, bytes.data(), size - 1), 0) << "a short buffer gets nothing";
  }
  EXPECT_EQ(load("icon", 4242, nullptr, 0), 0);
  EXPECT_EQ(load("bitmap", 128, nullptr, 0), 0);
}
