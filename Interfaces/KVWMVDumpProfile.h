// The recording profile handed from the main programs through the capture engine to the WMV
// writer: output file and encoder settings, 560 bytes laid out as they cross the deliverables.
#pragma once

#include <cstddef>

#include "platform/base/types.h"

#pragma pack(push, 1)
struct KVWMVDumpProfile {
  WCHAR wszOutputFileName[260];
  DWORD dwProfileKind;  // 1: the encoder fields below are given
  DWORD dwProfileFlag;
  int nOutputWidth;
  int nOutputHeight;
  DWORD dwVBitrate;
  DWORD dwVFrameRate;
  DWORD dwVQualityLevel;
  DWORD dwABitrate;
  DWORD dwASampleRate;
  DWORD dwAChannels;
};
#pragma pack(pop)
static_assert(sizeof(KVWMVDumpProfile) == 560);
static_assert(offsetof(KVWMVDumpProfile, dwProfileKind) == 520);
static_assert(offsetof(KVWMVDumpProfile, nOutputWidth) == 528);
static_assert(offsetof(KVWMVDumpProfile, dwAChannels) == 556);

// Record flags: video only, no audio stream.
constexpr DWORD KVWMVDUMP_RECFLAG_VIDEOONLY = 2;
