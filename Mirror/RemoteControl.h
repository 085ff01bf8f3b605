// The mirror's side of the remote control: the engine's creation and what each key code it posts
// does.
#pragma once

#include "Interfaces/IKVRCEngine3.h"
#include "platform/base/base.h"

class CDllClassObjectLoader;

struct RemoteKeyName {
  DWORD dwCode;
  LPCWSTR szName;
};

// The application-command codes 1 to 52 by name, in code order ("STOP" stands at 4 and 13).
constexpr int REMOTE_KEY_NAME_COUNT = 52;
extern const RemoteKeyName g_RemoteKeyNames[REMOTE_KEY_NAME_COUNT];

// Whether the main window answers a code by coming to the front: the named codes and the
// media-centre keys 10001 to 10066.
BOOL IsKnownRemoteKey(DWORD dwCode);
// The name of a code 1 to 52; null for any other code.
LPCWSTR GetRemoteKeyName(DWORD dwCode);

// "KVRCEngine3.dll" beside the program, registered with hWnd as target and owner. Null in *ppEngine
// on any failure: the program works without a remote control.
HRESULT CreateRemoteControlEngine(CDllClassObjectLoader& loader, HWND hWnd, IRCEngine3** ppEngine);
