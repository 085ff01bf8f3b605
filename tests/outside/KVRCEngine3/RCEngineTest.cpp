/*
 * Tests the remote control engine by feeding it Linux input records from files and FIFOs instead
 * of a device. TX_REMOTE_INPUT names the sources, separated by colons, and has to be set before
 * the engine is created. The engine posts a code to its registered window for each accepted key,
 * and the tests pump messages until enough codes were heard, then compare the whole list. The
 * module's entry points are called directly, without COM registration.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/outside/KVRCEngine3/input_records.h"
#include "tests/support/message_pump.h"
#include "tests/support/sandbox.h"
#include "platform/base/wstr.h"
#include "platform/kernel/module.h"

namespace {

using txtest::KeyRecord;
using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT (*)();

// The module and its two entry points. A pointer stays null when loading or the lookup fails, so
// callers check before use.
struct Engine {
  HMODULE hModule = nullptr;
  GetClassObjectFn getClassObject = nullptr;
  CanUnloadNowFn canUnloadNow = nullptr;
};

Engine LoadEngine() {
  Engine e;
  e.hModule = LoadLibraryW(tx::FromUtf8(KVRCENGINE3_MODULE).c_str());
  if (!e.hModule) return e;
  e.getClassObject = reinterpret_cast<GetClassObjectFn>(GetProcAddress(e.hModule, "DllGetClassObject"));
  e.canUnloadNow = reinterpret_cast<CanUnloadNowFn>(GetProcAddress(e.hModule, "DllCanUnloadNow"));
  return e;
}

// Returns a reference the caller must release, or null when the factory or the engine cannot be
// had.
IRCEngine3* CreateEngine(const Engine& e) {
  IClassFactory* factory = nullptr;
  if (FAILED(e.getClassObject(CLSID_RCEngine3, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) return nullptr;
  IRCEngine3* engine = nullptr;
  factory->CreateInstance(nullptr, IID_RCEngine3, reinterpret_cast<void**>(&engine));
  factory->Release();
  return engine;
}

// An engine reading these sources (TX_REMOTE_INPUT), registered with a window of its own.
struct RegisteredEngine {
  explicit RegisteredEngine(const std::string& sources) {
    setenv("TX_REMOTE_INPUT", sources.c_str(), 1);
    module = LoadEngine();
    if (!module.getClassObject || !module.canUnloadNow) return;
    engine = CreateEngine(module);
    hWnd = txtest::MakeKeyWindow();
    // The test is true only if each step worked, so tests need to check just this flag. The &&
    // order keeps RegisterWindow from being called on a null engine.
    registered = engine && hWnd && engine->RegisterWindow(hWnd, hWnd) == S_OK;
  }
  ~RegisteredEngine() {
    // The engine is released before its window goes, since it posts to that window. A test that
    // releases the engine itself must set the pointer to null.
    if (engine) engine->Release();
    if (hWnd) DestroyWindow(hWnd);
  }

  Engine module;
  IRCEngine3* engine = nullptr;
  HWND hWnd = nullptr;
  bool registered = false;
};

// Waits up to 30 s for at least n keys. Extra keys do not fail here; they show when the full list
// is compared.
bool HeardCount(size_t n) {
  return txtest::PumpMessagesUntil([n] { return txtest::HeardKeys().size() >= n; }, 30000);
}

// Key-down only: repeats and releases take no photo, nor do keys a remote does not have; a record
// that arrives in two pieces counts once.
TEST(RCEngineTest, EachKeyDownIsPostedOnceWithItsCode) {
  txtest::InputFifo fifo(txtest::SandboxDir() / "remote");
  RegisteredEngine r(fifo.Path().string());
  ASSERT_TRUE(r.registered);
  ASSERT_TRUE(fifo.Connect());

  const std::string play = txtest::Bytes({KeyRecord(KEY_PLAY, 1)});
  // Of these seven records only the first counts: the rest are a sync event, two repeats, a
  // release, a key no remote has and an event of another type. The first 10 bytes of a play record
  // follow.
  ASSERT_TRUE(fifo.Write(txtest::Bytes({KeyRecord(KEY_RECORD, 1), KeyRecord(0, 0, EV_SYN), KeyRecord(KEY_RECORD, 2),
                                        KeyRecord(KEY_RECORD, 2), KeyRecord(KEY_RECORD, 0), KeyRecord(KEY_A, 1),
                                        KeyRecord(KEY_RECORD, 1, EV_MSC)}) +
                         play.substr(0, 10)));
  ASSERT_TRUE(HeardCount(1));
  ASSERT_TRUE(fifo.Write(play.substr(10) + txtest::Bytes({KeyRecord(KEY_CHANNELDOWN, 1), KeyRecord(KEY_NUMERIC_0, 1)})));
  ASSERT_TRUE(HeardCount(4));
  // In order: record, play joined from its two pieces, channel down, and digit 0.
  EXPECT_EQ(txtest::HeardKeys(), (std::vector<WPARAM>{48, 46, 52, 10001}));

  // The device goes away: the engine lets it go and still stops at once.
  fifo.Close();
  EXPECT_EQ(r.module.canUnloadNow(), S_FALSE) << "an engine is alive";
  // Release returns 0 when the last reference goes; only then may the module report that it can be
  // unloaded.
  EXPECT_EQ(r.engine->Release(), 0u);
  r.engine = nullptr;
  EXPECT_EQ(r.module.canUnloadNow(), S_OK);
}

// The keys of a remote by their codes: the application commands, then the media-centre keys.
TEST(RCEngineTest, RemoteKeysMapToTheirCodes) {
  const struct {
    uint16_t key;
    WPARAM code;
  } cases[] = {
      {KEY_BACK, 1},         {KEY_FORWARD, 2},      {KEY_STOP, 4},     {KEY_MUTE, 8},          {KEY_VOLUMEDOWN, 9},
      {KEY_VOLUMEUP, 10},    {KEY_NEXTSONG, 11},    {KEY_PREVIOUSSONG, 12}, {KEY_STOPCD, 13}, {KEY_PLAYPAUSE, 14},
      {KEY_PLAY, 46},        {KEY_PLAYCD, 46},      {KEY_PAUSECD, 47}, {KEY_RECORD, 48},       {KEY_FASTFORWARD, 49},
      {KEY_REWIND, 50},      {KEY_CHANNELUP, 51},   {KEY_CHANNELDOWN, 52}, {KEY_NUMERIC_9, 10010}, {KEY_OK, 10014},
      {KEY_EPG, 10020},
  };
  // Each key is pressed and released, giving 42 records for 21 keys but only 21 expected codes.
  // Play and PlayCD share code 46, so the lists are compared by position.
  std::vector<input_event> events;
  std::vector<WPARAM> want;
  for (const auto& c : cases) {
    events.push_back(KeyRecord(c.key, 1));
    events.push_back(KeyRecord(c.key, 0));
    want.push_back(c.code);
  }
  const auto file = txtest::SandboxDir() / "keys.bin";
  txtest::WriteFile(file, txtest::Bytes(events));
  RegisteredEngine r(file.string());
  ASSERT_TRUE(r.registered);
  ASSERT_TRUE(HeardCount(want.size()));
  EXPECT_EQ(txtest::HeardKeys(), want);
}

// A source that sends what no input device sends is dropped; the others go on.
TEST(RCEngineTest, ASourceSendingGarbageIsDroppedAndTheOthersStay) {
  const auto garbage = txtest::SandboxDir() / "garbage.bin";
  // Key values are 0, 1 or 2, so the 7 marks the source as garbage. The play key before it is
  // still posted; the record key after it is not.
  txtest::WriteFile(garbage, txtest::Bytes({KeyRecord(KEY_PLAY, 1), KeyRecord(KEY_RECORD, 7),
                                            KeyRecord(KEY_RECORD, 1)}));
  const auto words = txtest::SandboxDir() / "words.txt";
  // 240 bytes make ten whole records where input_event takes 24 bytes, so the content and not a
  // short read gives this source away.
  txtest::WriteFile(words, std::string(240, 'x'));
  txtest::InputFifo fifo(txtest::SandboxDir() / "remote");
  // The double colon adds an empty entry and the next path does not exist; neither may keep the
  // FIFO at the end from being read.
  const std::string list = garbage.string() + ":" + words.string() + "::/no/such/device:" + fifo.Path().string();
  RegisteredEngine r(list);
  ASSERT_TRUE(r.registered);
  ASSERT_TRUE(HeardCount(1));
  // Whatever the garbage file would still give lies in the queue before this key.
  ASSERT_TRUE(fifo.Connect());
  ASSERT_TRUE(fifo.Write(txtest::Bytes({KeyRecord(KEY_STOP, 1)})));
  ASSERT_TRUE(HeardCount(2));
  // Gives a stray extra key time to arrive before the list is compared.
  tx::RunMessagesFor(50);
  EXPECT_EQ(txtest::HeardKeys(), (std::vector<WPARAM>{46, 4}));
}

// Without a readable device the engine registers, posts nothing and stops at once.
TEST(RCEngineTest, WithoutADeviceNothingIsPosted) {
  setenv("TX_REMOTE_INPUT", "/no/such/device", 1);
  Engine e = LoadEngine();
  IClassFactory* factory = nullptr;
  // An interface ID is passed as the class ID, so the module has to refuse it and leave the
  // factory null.
  EXPECT_EQ(e.getClassObject(IID_RCEngine3, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(factory, nullptr);
  IRCEngine3* engine = CreateEngine(e);
  ASSERT_NE(engine, nullptr);
  // A refused registration does not use up the engine: the same one accepts a real window below.
  EXPECT_EQ(engine->RegisterWindow(nullptr, nullptr), E_INVALIDARG);
  HWND hWnd = txtest::MakeKeyWindow();
  EXPECT_EQ(engine->RegisterWindow(hWnd, hWnd), S_OK);
  tx::RunMessagesFor(100);
  EXPECT_TRUE(txtest::HeardKeys().empty());
  EXPECT_EQ(engine->Release(), 0u);
  DestroyWindow(hWnd);
}

}  // namespace
