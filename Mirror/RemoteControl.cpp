/*
 * Names the remote control's key codes and starts the engine that delivers them. The name lookup
 * indexes a table directly, and the test for known keys builds on it. Engine creation goes through
 * the caller's loader and hands out an engine only once a window is registered with it.
 */
#include "Mirror/RemoteControl.h"

#include "Mirror/CDllClassObjectLoader.h"
#include "platform/base/wstr.h"
#include "platform/user/window.h"

// Code n must stand at index n - 1, because GetRemoteKeyName indexes the table without comparing
// dwCode.
const RemoteKeyName g_RemoteKeyNames[REMOTE_KEY_NAME_COUNT] = {
    {1, u"BACK"},
    {2, u"FORWARD"},
    {3, u"REFRESH"},
    {4, u"STOP"},
    {5, u"SEARCH"},
    {6, u"FAVORITES"},
    {7, u"HOME"},
    {8, u"MUTE"},
    {9, u"VOLUME_DOWN"},
    {10, u"VOLUME_UP"},
    {11, u"NEXT"},
    {12, u"PREVIOUS"},
    {13, u"STOP"},
    {14, u"PLAYPAUSE"},
    {15, u"MAIL"},
    {16, u"MEDIA_SELECT"},
    {17, u"APP1"},
    {18, u"APP2"},
    {19, u"BASS_DOWN"},
    {20, u"BASS_BOOST"},
    {21, u"BASS_UP"},
    {22, u"TREBLE_DOWN"},
    {23, u"TREBLE_UP"},
    {24, u"MICROPHONE_VOLUME_MUTE"},
    {25, u"MICROPHONE_VOLUME_DOWN"},
    {26, u"MICROPHONE_VOLUME_UP"},
    {27, u"HELP"},
    {28, u"FIND"},
    {29, u"NEW"},
    {30, u"OPEN"},
    {31, u"CLOSE"},
    {32, u"SAVE"},
    {33, u"PRINT"},
    {34, u"UNDO"},
    {35, u"REDO"},
    {36, u"COPY"},
    {37, u"CUT"},
    {38, u"PASTE"},
    {39, u"REPLY_TO_MAIL"},
    {40, u"FORWARD_MAIL"},
    {41, u"SEND_MAIL"},
    {42, u"SPELL_CHECK"},
    {43, u"DICTATE_OR_COMMAND_CONTROL_TOGGLE"},
    {44, u"MIC_ON_OFF_TOGGLE"},
    {45, u"CORRECTION_LIST"},
    {46, u"PLAY"},
    {47, u"PAUSE"},
    {48, u"RECORD"},
    {49, u"FASTFORWARD"},
    {50, u"REWIND"},
    {51, u"CHANNEL_UP"},
    {52, u"CHANNEL_DOWN"},
};

namespace {

constexpr WCHAR kEngineLibrary[] = u"KVRCEngine3.dll";
constexpr DWORD kFirstMediaCentreKey = 10001;
constexpr DWORD kLastMediaCentreKey = 10066;

}  // namespace

BOOL IsKnownRemoteKey(DWORD dwCode) {
  // The media-centre keys count as known although GetRemoteKeyName returns null for them.
  return GetRemoteKeyName(dwCode) || (dwCode >= kFirstMediaCentreKey && dwCode <= kLastMediaCentreKey);
}

LPCWSTR GetRemoteKeyName(DWORD dwCode) {
  // The lower bound also keeps code 0 from wrapping to a huge unsigned index.
  return dwCode >= 1 && dwCode <= REMOTE_KEY_NAME_COUNT ? g_RemoteKeyNames[dwCode - 1].szName : nullptr;
}

HRESULT CreateRemoteControlEngine(CDllClassObjectLoader& loader, HWND hWnd, IRCEngine3** ppEngine) {
  *ppEngine = nullptr;
  IRCEngine3* pEngine = nullptr;
  HRESULT hr = loader.CreateInstance(nullptr, kEngineLibrary, CLSID_RCEngine3, IID_RCEngine3,
                                     reinterpret_cast<void**>(&pEngine));
  // Success with a null pointer is turned into an error, so S_OK from this function means a usable
  // engine.
  if (FAILED(hr) || !pEngine) return FAILED(hr) ? hr : E_NOINTERFACE;
  // From here on the engine is held, so each failure path must release it before returning.
  if (!hWnd || !IsWindow(hWnd)) {
    pEngine->Release();
    return E_HANDLE;
  }
  hr = pEngine->RegisterWindow(hWnd, hWnd);
  if (FAILED(hr)) {
    pEngine->Release();
    return hr;
  }
  *ppEngine = pEngine;
  // The reference from CreateInstance passes to the caller, who has to release it.
  return S_OK;
}
