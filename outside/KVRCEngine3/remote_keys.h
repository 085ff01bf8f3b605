// Which remote-control code a Linux key stands for.
#pragma once

#include <cstdint>

namespace rc {

// The application-command code (1 to 52) or media-centre code (10001 upward) of a key; 0 when the
// key means nothing to a remote control.
uint32_t RemoteKeyCode(uint16_t linuxKey);

}  // namespace rc
