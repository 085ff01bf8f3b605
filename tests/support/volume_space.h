// A volume as statvfs would describe it: what an ordinary user may still write, and the blocks the
// file system holds back for root on top of that. The two differ on every real disk, so a rule that
// counts the reserve as free shows at the boundary.
#pragma once

#include "platform/kernel/disk.h"

namespace txtest {

constexpr ULONGLONG kRootReserve = 5ULL << 30;

// Every path's volume leaves the user that many bytes and root the reserve more.
inline void SetUserFreeSpace(ULONGLONG ullAvailable, ULONGLONG ullReserve = kRootReserve) {
  tx::SetVolumeBlocksProbe([ullAvailable, ullReserve](const std::string&) {
    return std::optional<tx::VolumeBlocks>(tx::VolumeBlocks{1, ullAvailable + ullReserve + (1ULL << 30),
                                                            ullAvailable + ullReserve, ullAvailable});
  });
}

inline void RestoreFreeSpace() {
  tx::SetVolumeBlocksProbe(nullptr);
}

}  // namespace txtest
