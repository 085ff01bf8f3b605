// The process's single player and media-information components, created on first use.
#pragma once

#include "platform/com/com.h"

// Creates the class asking for its first interface, then keeps the second one; nullptr when
// either step fails. The caller owns the reference.
IUnknown* CreatePlayerEngine();
IUnknown* CreateMediaInfoEngine();

// The kept interface of a process-wide holder (released at exit); nullptr when it could not be made.
IUnknown* GetPlayerEngine();
IUnknown* GetMediaInfoEngine();
