// Simple MAPI's send call, as the mail sender uses it, and the in-process "MAPI32.DLL" that hands
// a message to the user's mail program through xdg-email. The module exists only when xdg-email
// is on PATH, so a machine without a mail program has no mail library, as on Windows.
#pragma once

#include "platform/base/base.h"

using LHANDLE = ULONG_PTR;
using FLAGS = ULONG;

constexpr ULONG SUCCESS_SUCCESS = 0;
constexpr ULONG MAPI_USER_ABORT = 1;
constexpr ULONG MAPI_E_FAILURE = 2;
constexpr ULONG MAPI_E_ATTACHMENT_NOT_FOUND = 11;
constexpr FLAGS MAPI_LOGON_UI = 0x00000001;
constexpr FLAGS MAPI_DIALOG = 0x00000008;

struct MapiFileDesc {
  ULONG ulReserved;
  ULONG flFlags;
  ULONG nPosition;
  LPSTR lpszPathName;  // the file to attach
  LPSTR lpszFileName;  // the name the message shows
  LPVOID lpFileType;
};

struct MapiRecipDesc {
  ULONG ulReserved;
  ULONG ulRecipClass;
  LPSTR lpszName;
  LPSTR lpszAddress;
  ULONG ulEIDSize;
  LPVOID lpEntryID;
};

struct MapiMessage {
  ULONG ulReserved;
  LPSTR lpszSubject;
  LPSTR lpszNoteText;
  LPSTR lpszMessageType;
  LPSTR lpszDateReceived;
  LPSTR lpszConversationID;
  FLAGS flFlags;
  MapiRecipDesc* lpOriginator;
  ULONG nRecipCount;
  MapiRecipDesc* lpRecips;
  ULONG nFileCount;
  MapiFileDesc* lpFiles;
};

using LPMAPISENDMAIL = ULONG (*)(LHANDLE lhSession, ULONG_PTR ulUIParam, MapiMessage* lpMessage,
                                 FLAGS flFlags, ULONG ulReserved);

// Registers "MAPI32.DLL" when xdg-email is found on PATH; once per process.
void RegisterSimpleMapiModule();
