/*
 * Checks the table of remote control codes and the creation of the engine that turns a remote's
 * keys into window messages. The engine is loaded from the folder named by TX_PROGRAM_DIR and
 * reads its keys from a pipe named by TX_REMOTE_INPUT, so both are set before it is created.
 */
#include "Mirror/RemoteControl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Mirror/CDllClassObjectLoader.h"
#include "platform/base/wstr.h"
#include "tests/outside/KVRCEngine3/input_records.h"
#include "tests/support/message_pump.h"
#include "tests/support/sandbox.h"

namespace {

TEST(RemoteControlTest, OnlyKnownCodesRaiseTheWindowAndOnlyTheTableNamesThem) {
  // The cases sit on the edges of the known ranges: 52 and 53, 10000 and 10001, 10066 and 10067.
  // From 10001 on a code can be known and still have no name.
  const struct {
    DWORD dwCode;
    BOOL bKnown;
    const char* szName;  // null: none
  } cases[] = {
      {0, FALSE, nullptr},         {1, TRUE, "BACK"},           {4, TRUE, "STOP"},
      {13, TRUE, "STOP"},          {48, TRUE, "RECORD"},        {52, TRUE, "CHANNEL_DOWN"},
      {53, FALSE, nullptr},        {10000, FALSE, nullptr},     {10001, TRUE, nullptr},
      {10066, TRUE, nullptr},      {10067, FALSE, nullptr},     {0xFFFFFFFF, FALSE, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsKnownRemoteKey(c.dwCode), c.bKnown) << c.dwCode;
    LPCWSTR szName = GetRemoteKeyName(c.dwCode);
    EXPECT_EQ(szName ? tx::ToUtf8(szName) : "-", c.szName ? c.szName : "-") << c.dwCode;
  }
  // Entry i holds code i + 1, without gaps; a new name has to keep that order.
  for (int i = 0; i < REMOTE_KEY_NAME_COUNT; ++i) EXPECT_EQ(g_RemoteKeyNames[i].dwCode, DWORD(i + 1));
}

// The engine beside the program, registered with the window, posts the record key to it.
TEST(RemoteControlTest, TheEngineBesideTheProgramPostsTheRecordKeyToTheWindow) {
  const std::filesystem::path module = KVRCENGINE3_MODULE;
  setenv("TX_PROGRAM_DIR", module.parent_path().c_str(), 1);
  txtest::InputFifo fifo(txtest::SandboxDir() / "remote");
  setenv("TX_REMOTE_INPUT", fifo.Path().c_str(), 1);
  HWND hWnd = txtest::MakeKeyWindow();
  CDllClassObjectLoader loader;
  IRCEngine3* pEngine = nullptr;
  ASSERT_EQ(CreateRemoteControlEngine(loader, hWnd, &pEngine), S_OK);
  ASSERT_NE(pEngine, nullptr);
  ASSERT_TRUE(fifo.Connect());
  ASSERT_TRUE(fifo.Write(txtest::Bytes({txtest::KeyRecord(KEY_RECORD, 1), txtest::KeyRecord(KEY_RECORD, 0)})));
  // Pumping ends at the first key heard, or after 30 s. 48 is the code that the table names
  // RECORD.
  EXPECT_TRUE(txtest::PumpMessagesUntil([] { return !txtest::HeardKeys().empty(); }, 30000));
  EXPECT_EQ(txtest::HeardKeys(), std::vector<WPARAM>{48});
  // The engine is released while the window it posts to and the loader it came from still exist.
  pEngine->Release();
  DestroyWindow(hWnd);
}

// Without the engine's library, or without a window, there is no engine and no error to show.
TEST(RemoteControlTest, WithoutTheLibraryOrAWindowThereIsNoEngine) {
  // Not null at first, so the null checks prove that a failed creation clears the pointer.
  IRCEngine3* pEngine = reinterpret_cast<IRCEngine3*>(1);
  {
    setenv("TX_PROGRAM_DIR", txtest::MakeDir("empty").c_str(), 1);
    // The inner block ends this loader before the second case begins with one of its own.
    CDllClassObjectLoader loader;
    EXPECT_EQ(CreateRemoteControlEngine(loader, txtest::MakeKeyWindow(), &pEngine),
              HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(pEngine, nullptr);
  }
  const std::filesystem::path module = KVRCENGINE3_MODULE;
  setenv("TX_PROGRAM_DIR", module.parent_path().c_str(), 1);
  CDllClassObjectLoader loader;
  // The library can be found this time, so the missing window alone causes the failure.
  EXPECT_EQ(CreateRemoteControlEngine(loader, nullptr, &pEngine), E_HANDLE);
  EXPECT_EQ(pEngine, nullptr);
}

}  // namespace
