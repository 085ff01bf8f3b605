#include "Program/Helper/CAudioMixer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Program/Helper/CVistaAudioMixer.h"
#include "Program/Helper/IPlaybackCallback.h"
#include "platform/base/wstr.h"
#include "platform/kernel/module.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

// What the fake libraries were asked, in order.
std::vector<std::string> g_calls;
void Call(const std::string& what) {
  g_calls.push_back(what);
}
std::string Calls() {
  std::string all;
  for (const auto& c : g_calls) all += (all.empty() ? "" : " ") + c;
  return all;
}

class COwner : public IPlaybackCallback {
 public:
  void OnMixerChanged() override {
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_nChanges;
    m_thread = std::this_thread::get_id();
    m_changed.notify_all();
  }
  // Waits (bounded) for the count to reach n.
  bool WaitFor(int n) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_nChanges >= n; });
  }
  int Changes() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nChanges;
  }
  std::mutex m_lock;
  std::condition_variable m_changed;
  int m_nChanges = 0;
  std::thread::id m_thread;
};

class CFakeAuMixerAPI : public CKVAuMixerAPI {
 public:
  ~CFakeAuMixerAPI() override { Call("delete"); }
  HRESULT RegisterPlayVolCallback(void* c, KVAUMIXER_CALLBACK) override { return Rec("3", c); }
  HRESULT UnregisterPlayVolCallback(void*) override { return Rec("4"); }
  HRESULT RegisterPlayMuteCallback(void* c, KVAUMIXER_CALLBACK) override { return Rec("5", c); }
  HRESULT UnregisterPlayMuteCallback(void*) override { return Rec("6"); }
  HRESULT RegisterRecVolCallback(void* c, KVAUMIXER_CALLBACK) override { return Rec("7", c); }
  HRESULT UnregisterRecVolCallback(void*) override { return Rec("8"); }
  HRESULT RegisterRecLineCallback(void* c, KVAUMIXER_CALLBACK) override { return Rec("9", c); }
  HRESULT UnregisterRecLineCallback(void*) override { return Rec("10"); }
  HRESULT Open(int n) override { return Rec("13(" + std::to_string(n) + ")"); }
  HRESULT SetVolume(int v, int line) override {
    return Rec("15(" + std::to_string(v) + "," + std::to_string(line) + ")");
  }
  HRESULT GetVolume(int* v, int line) override {
    *v = s_nVolume;
    return Rec("16(" + std::to_string(line) + ")");
  }
  HRESULT SetLineVolume(int v, int line) override {
    return Rec("17(" + std::to_string(v) + "," + std::to_string(line) + ")");
  }
  HRESULT SetMute(BOOL m, int line) override {
    return Rec("19(" + std::to_string(m) + "," + std::to_string(line) + ")");
  }
  HRESULT GetMute(BOOL* m, int line) override {
    *m = TRUE;
    return Rec("20(" + std::to_string(line) + ")");
  }
  HRESULT SetLineMute(BOOL m, int line, int ch) override {
    return Rec("21(" + std::to_string(m) + "," + std::to_string(line) + "," + std::to_string(ch) + ")");
  }
  static int s_nVolume;
  static void* s_pContext;

 private:
  HRESULT Rec(const std::string& what, void* context = nullptr) {
    if (context) s_pContext = context;
    Call(what);
    return S_OK;
  }
};
int CFakeAuMixerAPI::s_nVolume = 0;
void* CFakeAuMixerAPI::s_pContext = nullptr;

HRESULT FakeGetKVAuMixerAPI(CKVAuMixerAPI** pp, int line) {
  Call("Get(" + std::to_string(line) + ")");
  *pp = new CFakeAuMixerAPI();
  return S_OK;
}
int FakeGetMixerCount() {
  return 1;
}
HRESULT FakeEnumMixer(int, WCHAR*) {
  return S_OK;
}

void RegisterAuMixer(bool withEnum) {
  tx::ModuleExports exports = {{"GetMixerCount", reinterpret_cast<void*>(&FakeGetMixerCount)},
                               {"GetKVAuMixerAPI", reinterpret_cast<void*>(&FakeGetKVAuMixerAPI)}};
  if (withEnum) exports["EnumMixer"] = reinterpret_cast<void*>(&FakeEnumMixer);
  tx::RegisterVirtualModule(u"KVAuMixer.dll", exports);
}

// The Vista library's fake: devices as (number, name).
std::vector<std::pair<int, std::u16string>> g_devices;

class CFakeVistaAPI;
// Objects a library without its release export leaves behind.
std::vector<CFakeVistaAPI*> g_leftOver;

class CFakeVistaAPI : public IKVVistaAudioAPI {
 public:
  CFakeVistaAPI() { g_leftOver.push_back(this); }
  HRESULT Open(int n) override { return Rec("1(" + std::to_string(n) + ")"); }
  HRESULT SetVolume(LPCWSTR d, int v) override {
    return Rec("17(" + tx::ToUtf8(d) + "," + std::to_string(v) + ")");
  }
  HRESULT GetVolume(LPCWSTR d, int* v) override {
    *v = 42;
    return Rec("18(" + tx::ToUtf8(d) + ")");
  }
  HRESULT SetMute(LPCWSTR d, BOOL m) override {
    return Rec("22(" + tx::ToUtf8(d) + "," + std::to_string(m) + ")");
  }
  HRESULT GetMute(LPCWSTR d, BOOL* m) override {
    *m = FALSE;
    return Rec("23(" + tx::ToUtf8(d) + ")");
  }
  HRESULT RegisterControlCallback(void*, LPCWSTR d, KVVISTA_CONTROL_CALLBACK) override {
    return Rec("42(" + tx::ToUtf8(d) + ")");
  }
  HRESULT UnregisterControlCallback(LPCWSTR d) override { return Rec("43(" + tx::ToUtf8(d) + ")"); }
  HRESULT RegisterDeviceCallback(void*, KVVISTA_DEVICE_CALLBACK) override { return Rec("51"); }
  HRESULT UnregisterCallbacks() override { return Rec("52"); }
  ~CFakeVistaAPI() override {}

 private:
  HRESULT Rec(const std::string& what) {
    Call(what);
    return S_OK;
  }
};

HRESULT FakeGetVistaAPI(IKVVistaAudioAPI** pp) {
  *pp = new CFakeVistaAPI();
  return S_OK;
}
void FakeReleaseVistaAPI(IKVVistaAudioAPI** pp) {
  Call("release");
  std::erase(g_leftOver, static_cast<CFakeVistaAPI*>(*pp));
  delete static_cast<CFakeVistaAPI*>(*pp);
  *pp = nullptr;
}
int FakeGetNumOfDevice(int flow, int state) {
  return static_cast<int>(g_devices.size());
}
HRESULT FakeEnumDevice(int, int, int i, KVVistaDeviceRecord* r) {
  r->nDeviceNumber = g_devices[static_cast<size_t>(i)].first;
  lstrcpynW(r->szName, g_devices[static_cast<size_t>(i)].second.c_str(), 260);
  return S_OK;
}

void RegisterVistaMixer(bool withRelease) {
  tx::ModuleExports exports = {{"GetIKVVistaAudioAPI", reinterpret_cast<void*>(&FakeGetVistaAPI)},
                               {"GetNumOfDevice", reinterpret_cast<void*>(&FakeGetNumOfDevice)},
                               {"EnumDevice", reinterpret_cast<void*>(&FakeEnumDevice)}};
  if (withRelease) exports["ReleaseIKVVistaAudioAPI"] = reinterpret_cast<void*>(&FakeReleaseVistaAPI);
  tx::RegisterVirtualModule(u"KVVistaAudioMixer.dll", exports);
}

// A program folder with the built mixer libraries, driving the fake sound system.
void UseBuiltLibraries() {
  fs::path folder = txtest::MakeDir("program");
  setenv("TX_PROGRAM_DIR", folder.c_str(), 1);
  setenv("TX_AUDIO_MIXER", "fake", 1);
  for (const char* name : {"KVAuMixer.so", "KVVistaAudioMixer.so"}) {
    fs::create_symlink(txtest::ProgramBuildDir() / name, folder / name);
  }
}

using PFN_FakeChange = int (*)(const WCHAR*, int, int);

}  // namespace

TEST(CAudioMixer, DrivesTheLibraryInThePartsOrderAndScale) {
  RegisterAuMixer(true);
  COwner owner;
  {
    CAudioMixer mixer(&owner);
    EXPECT_EQ(Calls(), "Get(65535) 5 3 9 7 13(101)");
    g_calls.clear();
    EXPECT_TRUE(mixer.SetVolume(0.66f));
    EXPECT_EQ(Calls(), "15(7,65535) 17(7,8)") << "6.6 + 0.5 cut to 7";
    CFakeAuMixerAPI::s_nVolume = 7;
    EXPECT_FLOAT_EQ(mixer.GetVolume(), 0.7f);
    g_calls.clear();
    EXPECT_TRUE(mixer.SetVolumeMute(TRUE));
    EXPECT_EQ(Calls(), "19(1,65535) 21(1,8,0)");
    EXPECT_TRUE(mixer.IsVolumeMute());
    g_calls.clear();
  }
  EXPECT_EQ(Calls(), "6 4 10 8 delete");
}

TEST(CAudioMixer, MissingExportLeavesAMixerThatFails) {
  RegisterAuMixer(false);
  CAudioMixer mixer(nullptr);
  EXPECT_EQ(Calls(), "");
  EXPECT_FALSE(mixer.SetVolume(0.5f));
  EXPECT_EQ(mixer.GetVolume(), 0.0f);
  EXPECT_FALSE(mixer.SetVolumeMute(TRUE));
  EXPECT_FALSE(mixer.IsVolumeMute());
}

TEST(CAudioMixer, MissingLibraryLeavesAMixerThatFails) {
  UseBuiltLibraries();
  fs::remove(txtest::SandboxDir() / "program/KVAuMixer.so");
  fs::remove(txtest::SandboxDir() / "program/KVVistaAudioMixer.so");
  CAudioMixer mixer(nullptr);
  EXPECT_FALSE(mixer.SetVolume(0.5f));
  EXPECT_EQ(mixer.GetVolume(), 0.0f);
  CVistaAudioMixer vista(nullptr);
  EXPECT_FALSE(vista.SetVolumeMute(TRUE));
  EXPECT_FALSE(vista.IsVolumeMute());
}

TEST(CAudioMixer, CallbacksNeedContextAndOwner) {
  COwner owner;
  RegisterAuMixer(true);
  CAudioMixer withOwner(&owner);
  CAudioMixer withoutOwner(nullptr);
  EXPECT_EQ(CAudioMixer::PlayVolChangeCallBack(nullptr, 0, 0, 0, 0, 5), 0);
  EXPECT_EQ(CAudioMixer::PlayMuteChangeCallBack(&withoutOwner, 0, 0, 0, 0, 1), 0);
  EXPECT_EQ(CAudioMixer::PlayVolChangeCallBack(&withOwner, 0, 0, 0, 0, 5), 1);
  EXPECT_EQ(CAudioMixer::RecVolChangeCallBack(&withOwner, 0, 0, 0, 0, 5), 1);
  EXPECT_EQ(CAudioMixer::RecLineChangeCallBack(&withOwner, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(CAudioMixer::PlayMuteChangeCallBack(&withOwner, 0, 0, 0, 0, 1), 1);
  EXPECT_EQ(owner.Changes(), 4);
  EXPECT_EQ(CVistaAudioMixer::DeviceChangeCallBack(nullptr), 0);
}

TEST(CVistaAudioMixer, LastDeviceNumberedOneWinsAndScaleIsHundred) {
  g_devices = {{1, u"First"}, {2, u"Other"}, {1, u"Second"}};
  RegisterVistaMixer(true);
  COwner owner;
  {
    CVistaAudioMixer mixer(&owner);
    EXPECT_EQ(tx::ToUtf8(mixer.GetDeviceName()), "Second");
    EXPECT_EQ(Calls(), "42(Second) 51 1(101)");
    g_calls.clear();
    EXPECT_TRUE(mixer.SetVolume(0.66f));
    EXPECT_EQ(Calls(), "17(Second,66)") << "66.5 cut to 66";
    EXPECT_FLOAT_EQ(mixer.GetVolume(), 0.42f);
    EXPECT_TRUE(mixer.SetVolumeMute(TRUE));
    EXPECT_FALSE(mixer.IsVolumeMute());
    g_calls.clear();
    KVVistaDeviceRecord record = {};
    EXPECT_EQ(CVistaAudioMixer::APControlChangeCallBack(&mixer, record, 50, 0, 1), 1);
    EXPECT_EQ(owner.Changes(), 1);
  }
  EXPECT_EQ(Calls(), "43(Second) 52 release");
}

TEST(CVistaAudioMixer, NoDeviceNumberedOneEndsWithoutApi) {
  for (bool withRelease : {true, false}) {
    g_calls.clear();
    g_devices = {{2, u"Other"}, {0, u"None"}};
    tx::UnregisterVirtualModule(u"KVVistaAudioMixer.dll");
    RegisterVistaMixer(withRelease);
    CVistaAudioMixer mixer(nullptr);
    EXPECT_EQ(Calls(), withRelease ? "42() 51 1(101) 43() 52 release" : "42() 51 1(101) 43() 52");
    g_calls.clear();
    EXPECT_FALSE(mixer.SetVolume(0.5f)) << "the object went with its library";
    EXPECT_EQ(mixer.GetVolume(), 0.0f);
    EXPECT_FALSE(mixer.IsVolumeMute());
    EXPECT_EQ(Calls(), "");
  }
  for (CFakeVistaAPI* p : g_leftOver) delete p;
}

TEST(CAudioMixer, OverTheBuiltLibraryReportsChangesOnTheLibrarysThread) {
  UseBuiltLibraries();
  COwner owner;
  CAudioMixer mixer(&owner);
  ASSERT_TRUE(mixer.SetVolume(0.3f));
  EXPECT_FLOAT_EQ(mixer.GetVolume(), 0.3f);
  ASSERT_TRUE(owner.WaitFor(1));
  EXPECT_NE(owner.m_thread, std::this_thread::get_id());

  HMODULE hLibrary = GetModuleHandleW(u"KVAuMixer.dll");
  ASSERT_NE(hLibrary, nullptr);
  auto pfnChange = reinterpret_cast<PFN_FakeChange>(
      reinterpret_cast<void (*)()>(GetProcAddress(hLibrary, "TxFakeMixerChange")));
  ASSERT_NE(pfnChange, nullptr);
  int before = owner.Changes();
  ASSERT_EQ(pfnChange(u"Fake speakers", 90, 1), 1);
  EXPECT_GE(owner.Changes(), before + 1);
  EXPECT_FLOAT_EQ(mixer.GetVolume(), 0.9f);
  EXPECT_TRUE(mixer.IsVolumeMute());
}

TEST(CVistaAudioMixer, OverTheBuiltLibraryDrivesTheDefaultDevice) {
  UseBuiltLibraries();
  setenv("TX_FAKE_MIXER_DEVICES", "Speakers,Headphones", 1);
  COwner owner;
  CVistaAudioMixer mixer(&owner);
  EXPECT_EQ(tx::ToUtf8(mixer.GetDeviceName()), "Speakers");
  ASSERT_TRUE(mixer.SetVolume(0.66f));
  EXPECT_FLOAT_EQ(mixer.GetVolume(), 0.66f);
  ASSERT_TRUE(mixer.SetVolumeMute(TRUE));
  EXPECT_TRUE(mixer.IsVolumeMute());
  EXPECT_TRUE(owner.WaitFor(2));
}

TEST(CAudioMixer, WithoutSoundCardTheMixersFailQuietly) {
  UseBuiltLibraries();
  setenv("TX_AUDIO_MIXER", "alsa", 1);
  CAudioMixer mixer(nullptr);
  CVistaAudioMixer vista(nullptr);
  if (fs::exists("/dev/snd")) GTEST_SKIP() << "this machine has a sound card";
  EXPECT_FALSE(mixer.SetVolume(0.5f));
  EXPECT_EQ(vista.GetVolume(), 0.0f);
  EXPECT_FALSE(vista.SetVolumeMute(TRUE));
}
