// What the engine tests do as a client does: register the modules, choose the microphone and the
// capture size, and fill a profile.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "Interfaces/IKVFxRec.h"
#include "Interfaces/KVWMVDumpProfile.h"
#include "platform/base/wstr.h"
#include "tests/support/sandbox.h"

namespace kvtest {

// Registers modules of the build's program folder with the registration tool.
inline ::testing::AssertionResult RegisterModules(std::initializer_list<const char*> modules) {
  const std::filesystem::path bin = txtest::ProgramBuildDir();
  for (const char* szModule : modules) {
    // Both paths are quoted so that spaces in the build folder do not split them; the tool's
    // standard output is dropped.
    const std::string command =
        "\"" + (bin / "TXRegSvr").string() + "\" \"" + (bin / szModule).string() + "\" >/dev/null";
    // The first module that fails ends the loop, and the message holds the whole command so that
    // it can be run by hand.
    if (std::system(command.c_str()) != 0) return ::testing::AssertionFailure() << command;
  }
  return ::testing::AssertionSuccess();
}

// Looks for a device whose name equals szName exactly and makes it current. Success needs S_FALSE
// from EnumAudioDevice; any other answer, S_OK included, is reported as no devices.
inline ::testing::AssertionResult ChooseMicrophone(IKVFxRec* pRec, const char16_t* szName = u"Synthetic Microphone 1") {
  if (pRec->EnumAudioDevice() != S_FALSE) return ::testing::AssertionFailure() << "no audio devices";
  // Starts at 0, so if no count is written the loop is skipped and the device is reported as not
  // found.
  int nCount = 0;
  pRec->GetAudioDeviceCount(&nCount);
  for (int i = 0; i < nCount; ++i) {
    WCHAR szDevice[260] = {};
    if (pRec->GetAudioDeviceName(i, szDevice) == S_OK && std::u16string(szDevice) == szName)
      return pRec->SetCurrentAudioDevice(i) == S_OK ? ::testing::AssertionSuccess()
                                                    : ::testing::AssertionFailure() << "not taken";
  }
  return ::testing::AssertionFailure() << "no " << tx::ToUtf8(szName);
}

// Enumerates anew, so the engine must be initialised, then picks the first entry of the size
// whatever its rate or subtype.
inline ::testing::AssertionResult ChooseSize(IKVFxRec* pRec, int nWidth, int nHeight) {
  if (pRec->EnumVideoCap() != S_OK) return ::testing::AssertionFailure() << "no capture formats";
  int nCount = 0;
  pRec->GetVideoCapCount(&nCount);
  for (int i = 0; i < nCount; ++i) {
    int size[2] = {};
    // A bitmap height is negative when the rows run from the top down, so 480 and -480 are the
    // same size here.
    if (pRec->GetVideoCapInfo(i, KVFXREC_CAPINFO_SIZE, size) == S_OK && size[0] == nWidth &&
        (size[1] == nHeight || size[1] == -nHeight))
      return pRec->SetVideoCap(i) == S_OK ? ::testing::AssertionSuccess()
                                          : ::testing::AssertionFailure() << "not taken";
  }
  return ::testing::AssertionFailure() << "no capture size " << nWidth << "x" << nHeight;
}

// WMV2 at 500 kbit/s and 15 frames a second, WMA2 at 32 kbit/s, 22,050 Hz mono.
inline KVWMVDumpProfile TestProfile(const std::filesystem::path& path, int nWidth, int nHeight) {
  KVWMVDumpProfile p{};
  // Copies at most 259 characters and a terminator; a longer path is cut.
  lstrcpynW(p.wszOutputFileName, tx::FromUtf8(path.string()).c_str(), 260);
  // Kind 1 makes the engine take the encoder settings below; with kind 0 it keeps the ones it had.
  p.dwProfileKind = 1;
  p.dwProfileFlag = 1;
  p.nOutputWidth = nWidth;
  p.nOutputHeight = nHeight;
  p.dwVBitrate = 500000;
  p.dwVFrameRate = 15;
  p.dwVQualityLevel = 0;
  p.dwABitrate = 32000;
  p.dwASampleRate = 22050;
  p.dwAChannels = 1;
  return p;
}

}  // namespace kvtest
