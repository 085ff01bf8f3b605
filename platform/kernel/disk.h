// Volumes: free space and drive kinds. A "fixed" drive is a local file system that is not on a
// removable, optical or network device.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/base/types.h"

constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;

// Free bytes for the caller (what an ordinary user may still write), total bytes, and total free
// bytes (the blocks only root may use included) of the volume holding the path.
BOOL GetDiskFreeSpaceExW(LPCWSTR path, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree);
// The kind of the volume that holds the path (any path on it, not only its root).
UINT GetDriveTypeW(LPCWSTR path);
// A bit mask of volumes; Linux always has its root, so this is never 0.
DWORD GetLogicalDrives();
// The volume that holds the path (any path on it, not only its root): its file system's Windows
// name ("NTFS", "FAT32", "exFAT", else the Linux type as it stands). The volume name is empty and
// the serial number 0; fsFlags are none. Every out-argument may be null.
BOOL GetVolumeInformationW(LPCWSTR path, LPWSTR volumeName, DWORD volumeNameSize, LPDWORD serial,
                           LPDWORD maxComponentLength, LPDWORD fsFlags, LPWSTR fsName, DWORD fsNameSize);

namespace tx {

// Tests replace the drive kind of a path (an empty function restores the real one).
using DriveTypeProbe = std::function<UINT(const std::string& nativePath)>;
void SetDriveTypeProbe(DriveTypeProbe probe);
// Tests replace the Linux file-system type of a path's volume ("ntfs3", "vfat"...).
using FileSystemProbe = std::function<std::string(const std::string& nativePath)>;
void SetFileSystemProbe(FileSystemProbe probe);
// What statvfs answers for a volume, counted in its fragments.
struct VolumeBlocks {
  ULONGLONG fragmentSize = 1;     // f_frsize
  ULONGLONG blocks = 0;           // f_blocks
  ULONGLONG freeBlocks = 0;       // f_bfree: the blocks held back for root included
  ULONGLONG availableBlocks = 0;  // f_bavail: what an ordinary user may write
};
// Tests replace the statvfs answer for the nearest existing folder of a path; no answer is a
// failed query. An empty function restores the real one.
using VolumeBlocksProbe = std::function<std::optional<VolumeBlocks>(const std::string& nativePath)>;
void SetVolumeBlocksProbe(VolumeBlocksProbe probe);

// The Windows name of a Linux file-system type; exposed for tests.
std::string FileSystemNameOf(const std::string& fsType);

// The kind of a mount from its file-system type and whether its block device is removable or
// optical; exposed for tests.
UINT DriveTypeOfMount(const std::string& fsType, const std::string& source, bool removable, bool optical);

}  // namespace tx
