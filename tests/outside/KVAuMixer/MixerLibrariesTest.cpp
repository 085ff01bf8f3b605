// Both mixer libraries loaded by file name over the fake sound system, as the programs load them.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "outside/KVAuMixer/KVAuMixerAPI.h"
#include "outside/KVVistaAudioMixer/KVVistaAudioAPI.h"
#include "platform/base/wstr.h"
#include "tests/support/sandbox.h"

namespace {

class Library {
 public:
  explicit Library(const char* name) {
    m_handle = dlopen((txtest::ProgramBuildDir() / name).c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(m_handle, nullptr) << dlerror();
  }
  ~Library() {
    if (m_handle) dlclose(m_handle);
  }
  template <typename T>
  T Get(const char* name) {
    return reinterpret_cast<T>(dlsym(m_handle, name));
  }

 private:
  void* m_handle = nullptr;
};

std::atomic<int> g_volumeCalls{0}, g_muteCalls{0}, g_lastValue{-1};
std::atomic<bool> g_otherThread{false};
std::thread::id g_testThread;

int OnVolume(void* ctx, DWORD, DWORD, DWORD, DWORD, int value) {
  g_lastValue = value;
  g_otherThread = std::this_thread::get_id() != g_testThread;
  ++g_volumeCalls;
  return 1;
}
int OnMute(void*, DWORD, DWORD, DWORD, DWORD, int value) {
  g_lastValue = value;
  ++g_muteCalls;
  return 1;
}

std::atomic<int> g_controlCalls{0}, g_controlVolume{-1}, g_controlNumber{-1};
std::u16string g_controlName;
int OnControl(void*, KVVistaDeviceRecord record, int volume, int, int) {
  g_controlNumber = record.nDeviceNumber;
  g_controlName = record.szName;
  g_controlVolume = volume;
  ++g_controlCalls;
  return 1;
}

bool WaitUntil(const std::atomic<int>& counter, int n) {
  for (int i = 0; i < 1000 && counter < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return counter >= n;
}

using FakeChange = int (*)(const WCHAR*, int, int);

}  // namespace

TEST(KVAuMixer, VolumeAndMuteOfTheDefaultDeviceWithCallbacks) {
  setenv("TX_AUDIO_MIXER", "fake", 1);
  g_testThread = std::this_thread::get_id();
  Library lib("KVAuMixer.so");
  ASSERT_NE(lib.Get<PFN_GetMixerCount>("GetMixerCount"), nullptr);
  ASSERT_NE(lib.Get<PFN_EnumMixer>("EnumMixer"), nullptr);
  EXPECT_EQ(lib.Get<PFN_GetMixerCount>("GetMixerCount")(), 1);
  CKVAuMixerAPI* api = nullptr;
  ASSERT_EQ(lib.Get<PFN_GetKVAuMixerAPI>("GetKVAuMixerAPI")(&api, KVAUMIXER_LINE_MASTER), S_OK);
  ASSERT_NE(api, nullptr);

  int volume = -1;
  ASSERT_EQ(api->GetVolume(&volume, KVAUMIXER_LINE_MASTER), S_OK);
  EXPECT_EQ(volume, 5) << "the fake device starts at half volume";
  EXPECT_EQ(api->RegisterPlayVolCallback(&volume, &OnVolume), S_OK);
  EXPECT_EQ(api->RegisterPlayMuteCallback(&volume, &OnMute), S_OK);
  EXPECT_EQ(api->Open(101), S_OK);

  EXPECT_EQ(api->SetVolume(7, KVAUMIXER_LINE_MASTER), S_OK);
  EXPECT_EQ(api->SetLineVolume(3, 8), S_OK) << "other lines leave the device as it is";
  ASSERT_EQ(api->GetVolume(&volume, KVAUMIXER_LINE_MASTER), S_OK);
  EXPECT_EQ(volume, 7);
  EXPECT_EQ(api->SetVolume(11, KVAUMIXER_LINE_MASTER), E_INVALIDARG);
  ASSERT_TRUE(WaitUntil(g_volumeCalls, 1));
  EXPECT_TRUE(g_otherThread);

  auto change = lib.Get<FakeChange>("TxFakeMixerChange");
  ASSERT_EQ(change(u"Fake speakers", 20, 1), 1);
  EXPECT_GE(g_muteCalls, 1);
  EXPECT_EQ(g_lastValue, 1);
  BOOL mute = FALSE;
  ASSERT_EQ(api->GetMute(&mute, KVAUMIXER_LINE_MASTER), S_OK);
  EXPECT_TRUE(mute);
  EXPECT_EQ(change(u"No such device", 20, 1), 0);

  EXPECT_EQ(api->UnregisterPlayVolCallback(&volume), S_OK);
  EXPECT_EQ(api->UnregisterPlayMuteCallback(&volume), S_OK);
  int before = g_volumeCalls + g_muteCalls;
  ASSERT_EQ(change(u"Fake speakers", 80, 0), 1);
  EXPECT_EQ(g_volumeCalls + g_muteCalls, before) << "no callback after unregistering";
  delete api;
}

TEST(KVVistaAudioMixer, EnumeratesDevicesByNumberAndReportsChanges) {
  setenv("TX_AUDIO_MIXER", "fake", 1);
  setenv("TX_FAKE_MIXER_DEVICES", "Speakers,Headphones", 1);
  Library lib("KVVistaAudioMixer.so");
  auto count = lib.Get<PFN_GetNumOfDevice>("GetNumOfDevice");
  auto enumerate = lib.Get<PFN_EnumDevice>("EnumDevice");
  ASSERT_EQ(count(1, 1), 2);
  KVVistaDeviceRecord record;
  std::memset(&record, 0xAB, sizeof(record));
  ASSERT_EQ(enumerate(1, 1, 1, &record), S_OK);
  EXPECT_EQ(record.nDeviceNumber, 2);
  EXPECT_EQ(tx::ToUtf8(record.szName), "Headphones");
  EXPECT_EQ(enumerate(1, 1, 2, &record), E_INVALIDARG);
  EXPECT_EQ(enumerate(1, 1, -1, &record), E_INVALIDARG);

  IKVVistaAudioAPI* api = nullptr;
  ASSERT_EQ(lib.Get<PFN_GetIKVVistaAudioAPI>("GetIKVVistaAudioAPI")(&api), S_OK);
  EXPECT_EQ(api->RegisterControlCallback(nullptr, u"Speakers", &OnControl), S_OK);
  EXPECT_EQ(api->SetVolume(u"Speakers", 66), S_OK);
  ASSERT_TRUE(WaitUntil(g_controlCalls, 1));
  EXPECT_EQ(g_controlNumber, 1);
  EXPECT_EQ(tx::ToUtf8(g_controlName), "Speakers");
  EXPECT_EQ(g_controlVolume, 66);
  int volume = 0;
  ASSERT_EQ(api->GetVolume(u"Headphones", &volume), S_OK);
  EXPECT_EQ(volume, 50) << "the other device is untouched";
  EXPECT_EQ(api->SetVolume(u"Nowhere", 10), E_FAIL);
  EXPECT_EQ(api->SetVolume(u"Speakers", 101), E_INVALIDARG);
  EXPECT_EQ(api->UnregisterControlCallback(u"Speakers"), S_OK);
  EXPECT_EQ(api->UnregisterCallbacks(), S_OK);
  lib.Get<PFN_ReleaseIKVVistaAudioAPI>("ReleaseIKVVistaAudioAPI")(&api);
  EXPECT_EQ(api, nullptr);
}

TEST(KVAuMixer, WithoutSoundCardThereIsNoMixer) {
  if (access("/dev/snd", F_OK) == 0) GTEST_SKIP() << "this machine has a sound card";
  unsetenv("TX_AUDIO_MIXER");
  Library lib("KVAuMixer.so");
  CKVAuMixerAPI* api = reinterpret_cast<CKVAuMixerAPI*>(1);
  EXPECT_EQ(lib.Get<PFN_GetKVAuMixerAPI>("GetKVAuMixerAPI")(&api, KVAUMIXER_LINE_MASTER), E_FAIL);
  EXPECT_EQ(api, nullptr);
  Library vista("KVVistaAudioMixer.so");
  EXPECT_EQ(vista.Get<PFN_GetNumOfDevice>("GetNumOfDevice")(1, 1), 0);
}
