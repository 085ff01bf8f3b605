// Plain descriptions of a Windows Media profile and its streams, owned by whoever holds them.
#pragma once

#include "platform/wm/wmsdk.h"

struct WMStreamInfo {
  WCHAR* pszCodecName;  // null when unknown
  DWORD dwStreamNumber;
  WCHAR* pszStreamName;
  WCHAR* pszConnectionName;
  DWORD dwBitrate;
  DWORD dwBufferWindow;
  WM_MEDIA_TYPE* pMediaType;  // one block: the record, then its format
  DWORD dwSampleRateOrWidth;  // audio: samples per second; video: bitmap width
  DWORD dwChannelsOrHeight;   // audio: channels; video: bitmap height
  DWORD dwFrameRate;          // video
  DWORD dwQuality;            // video
  DWORD dwKeyFrameSpacing;    // video, whole seconds
};

struct WMProfileInfo {
  DWORD dwReserved[2];
  WCHAR* pszName;
  WCHAR* pszDescription;
  IWMProfile* pProfile;
  DWORD dwStreamCount;
  WMStreamInfo* pAudio;  // the first audio stream, or null
  WORD wVideoCount;
  WMStreamInfo* pVideo;  // wVideoCount streams in profile order
  WCHAR* pszFile;
};
