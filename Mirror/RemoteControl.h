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

// What the main window does with a code: nothing, come to the front, or also take a photo.
enum RemoteKeyAction { REMOTE_KEY_IGNORE, REMOTE_KEY_FOREGROUND, REMOTE_KEY_SNAPSHOT };
RemoteKeyAction GetRemoteKeyAction(DWORD dwCode);
// "RECORD", in any case, takes a photo.
BOOL IsRecordKeyName(LPCWSTR szName);

// "KVRCEngine3.dll" beside the program, registered with hWnd as target and owner. Null in *ppEngine
// on any failure: the program works without a remote control.
HRESULT CreateRemoteControlEngine(CDllClassObjectLoader& loader, HWND hWnd, IRCEngine3** ppEngine);
