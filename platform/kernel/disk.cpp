#include "platform/kernel/disk.h"

#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/base/result.h"
#include "platform/base/wstr.h"
#include "platform/kernel/files.h"

namespace fs = std::filesystem;

namespace {

struct Mount {
  std::string point;
  std::string fsType;
  std::string source;
  std::string device;  // "major:minor"
};

std::mutex g_probeLock;
tx::DriveTypeProbe g_probe;
tx::FileSystemProbe g_fileSystemProbe;
tx::VolumeBlocksProbe g_volumeBlocksProbe;

// Mount points in /proc/self/mountinfo escape blanks as octal sequences.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size()) {
      int v = 0;
      bool ok = true;
      for (size_t k = 1; k <= 3; ++k) {
        if (i + k >= s.size() || s[i + k] < '0' || s[i + k] > '7') {
          ok = false;
          break;
        }
        v = v * 8 + (s[i + k] - '0');
      }
      if (ok) {
        out += static_cast<char>(v);
        i += 3;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

bool MountOf(const std::string& path, Mount& found) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  std::string target = p.string();
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  size_t best = 0;
  bool any = false;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string id, parent, device, root, point, options, field;
    ls >> id >> parent >> device >> root >> point >> options;
    while (ls >> field && field != "-") {
    }
    Mount m;
    ls >> m.fsType >> m.source;
    m.point = Unescape(point);
    m.device = device;
    bool prefix = target == m.point || m.point == "/" ||
                  (target.compare(0, m.point.size(), m.point) == 0 && target.size() > m.point.size() &&
                   target[m.point.size()] == '/');
    if (prefix && m.point.size() >= best) {
      best = m.point.size();
      found = m;
      any = true;
    }
  }
  return any;
}

bool ReadFlag(const std::string& path) {
  std::ifstream in(path);
  int v = 0;
  return (in >> v) && v != 0;
}

void DeviceTraits(const std::string& device, bool& removable, bool& optical) {
  removable = optical = false;
  std::string base = "/sys/dev/block/" + device;
  std::error_code ec;
  if (!fs::exists(base, ec)) return;
  fs::path real = fs::canonical(base, ec);
  removable = ReadFlag(base + "/removable") || ReadFlag(real.parent_path().string() + "/removable");
  std::string name = real.filename().string();
  optical = name.rfind("sr", 0) == 0;
  // USB disks often report removable 0; their sysfs path runs through the USB bus.
  if (real.string().find("/usb") != std::string::npos) removable = true;
}

std::optional<tx::VolumeBlocks> VolumeBlocksOf(const std::string& existingPath) {
  {
    std::lock_guard<std::mutex> g(g_probeLock);
    if (g_volumeBlocksProbe) return g_volumeBlocksProbe(existingPath);
  }
  struct statvfs v;
  if (::statvfs(existingPath.c_str(), &v) != 0) return std::nullopt;
  return tx::VolumeBlocks{v.f_frsize, v.f_blocks, v.f_bfree, v.f_bavail};
}

}  // namespace

namespace tx {

void SetDriveTypeProbe(DriveTypeProbe probe) {
  std::lock_guard<std::mutex> g(g_probeLock);
  g_probe = std::move(probe);
}

void SetFileSystemProbe(FileSystemProbe probe) {
  std::lock_guard<std::mutex> g(g_probeLock);
  g_fileSystemProbe = std::move(probe);
}

void SetVolumeBlocksProbe(VolumeBlocksProbe probe) {
  std::lock_guard<std::mutex> g(g_probeLock);
  g_volumeBlocksProbe = std::move(probe);
}

std::string FileSystemNameOf(const std::string& fsType) {
  if (fsType == "ntfs" || fsType == "ntfs3") return "NTFS";
  if (fsType == "vfat" || fsType == "msdos" || fsType == "fat") return "FAT32";
  if (fsType == "exfat") return "exFAT";
  return fsType;
}

UINT DriveTypeOfMount(const std::string& fsType, const std::string& source, bool removable, bool optical) {
  static const char* kRemote[] = {
      "nfs",        "nfs4",      "cifs",       "smb3",  "smbfs", "9p",          "afs",
      "ceph",       "glusterfs", "fuse.sshfs", "sshfs", "davfs", "fuse.davfs2", "fuse.gvfsd-fuse",
      "fuse.rclone"};
  for (const char* r : kRemote) {
    if (fsType == r) return DRIVE_REMOTE;
  }
  if (fsType == "iso9660" || fsType == "udf" || optical) return DRIVE_CDROM;
  if (removable) return DRIVE_REMOVABLE;
  // tmpfs, overlay and the like are local, non-removable storage: count them as fixed so that a
  // temporary folder in memory is not refused.
  return DRIVE_FIXED;
}

}  // namespace tx

UINT GetDriveTypeW(LPCWSTR path) {
  std::string native = tx::NativePath(path);
  if (native.empty()) native = "/";
  {
    std::lock_guard<std::mutex> g(g_probeLock);
    if (g_probe) return g_probe(native);
  }
  Mount m;
  if (!MountOf(native, m)) return DRIVE_NO_ROOT_DIR;
  bool removable = false, optical = false;
  DeviceTraits(m.device, removable, optical);
  return tx::DriveTypeOfMount(m.fsType, m.source, removable, optical);
}

BOOL GetVolumeInformationW(LPCWSTR path, LPWSTR volumeName, DWORD volumeNameSize, LPDWORD serial,
                           LPDWORD maxComponentLength, LPDWORD fsFlags, LPWSTR fsName, DWORD fsNameSize) {
  std::string native = tx::NativePath(path);
  if (native.empty()) native = "/";
  std::string fsType;
  bool probed = false;
  {
    std::lock_guard<std::mutex> g(g_probeLock);
    if (g_fileSystemProbe) {
      fsType = g_fileSystemProbe(native);
      probed = true;
    }
  }
  if (!probed) {
    Mount m;
    if (!MountOf(native, m)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return FALSE;
    }
    fsType = m.fsType;
  }
  const std::u16string name = tx::FromUtf8(tx::FileSystemNameOf(fsType));
  if (fsName && fsNameSize > 0) {
    if (name.size() >= fsNameSize) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    std::copy(name.begin(), name.end(), fsName);
    fsName[name.size()] = 0;
  }
  if (volumeName && volumeNameSize > 0) volumeName[0] = 0;
  if (serial) *serial = 0;
  if (maxComponentLength) *maxComponentLength = 255;
  if (fsFlags) *fsFlags = 0;
  return TRUE;
}

DWORD GetLogicalDrives() {
  return 1u << 2;
}

BOOL GetDiskFreeSpaceExW(LPCWSTR path, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree) {
  std::string native = tx::NativePath(path);
  if (native.empty()) native = ".";
  // The volume of a path that does not exist yet is that of its nearest existing folder.
  std::error_code ec;
  fs::path p(native);
  while (!p.empty() && !fs::exists(p, ec)) p = p.parent_path();
  if (p.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  const std::optional<tx::VolumeBlocks> blocks = VolumeBlocksOf(p.string());
  if (!blocks) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (freeToCaller) freeToCaller->QuadPart = blocks->availableBlocks * blocks->fragmentSize;
  if (total) total->QuadPart = blocks->blocks * blocks->fragmentSize;
  if (totalFree) totalFree->QuadPart = blocks->freeBlocks * blocks->fragmentSize;
  return TRUE;
}
