// Volumes: free space and drive kinds. A "fixed" drive is a local file system that is not on a
// removable, optical or network device.
#pragma once

#include <functional>
#include <string>

#include "platform/base/types.h"

constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;

// Free bytes for the caller, total bytes, and total free bytes of the volume holding the path.
BOOL GetDiskFreeSpaceExW(LPCWSTR path, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree);
// The kind of the volume that holds the path (any path on it, not only its root).
UINT GetDriveTypeW(LPCWSTR path);
// A bit mask of volumes; Linux always has its root, so this is never 0.
DWORD GetLogicalDrives();

namespace tx {

// Tests replace the drive kind of a path (an empty function restores the real one).
using DriveTypeProbe = std::function<UINT(const std::string& nativePath)>;
void SetDriveTypeProbe(DriveTypeProbe probe);

// The kind of a mount from its file-system type and whether its block device is removable or
// optical; exposed for tests.
UINT DriveTypeOfMount(const std::string& fsType, const std::string& source, bool removable, bool optical);

}  // namespace tx
