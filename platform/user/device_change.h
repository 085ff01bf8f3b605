// Device-change notifications: windows register for device-interface classes and receive
// WM_DEVICECHANGE when a device of such a class arrives or goes. The capture-device layer (its
// synthetic devices, and udev for real ones) announces changes with tx::BroadcastDeviceChange.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/guid.h"
#include "platform/base/types.h"

TX_DECLARE_HANDLE(HDEVNOTIFY);

constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 5;

constexpr DWORD DEVICE_NOTIFY_WINDOW_HANDLE = 0x00000000;
constexpr DWORD DEVICE_NOTIFY_ALL_INTERFACE_CLASSES = 0x00000004;

struct DEV_BROADCAST_HDR {
  DWORD dbch_size;
  DWORD dbch_devicetype;
  DWORD dbch_reserved;
};
using PDEV_BROADCAST_HDR = DEV_BROADCAST_HDR*;

// The name is NUL-terminated and runs past the declared single character; dbcc_size covers it.
struct DEV_BROADCAST_DEVICEINTERFACE_W {
  DWORD dbcc_size;
  DWORD dbcc_devicetype;
  DWORD dbcc_reserved;
  GUID dbcc_classguid;
  WCHAR dbcc_name[1];
};
using PDEV_BROADCAST_DEVICEINTERFACE_W = DEV_BROADCAST_DEVICEINTERFACE_W*;
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) == 32);

// Kernel-streaming interface classes of capture devices.
inline constexpr GUID KSCATEGORY_CAPTURE = {
    0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr GUID KSCATEGORY_VIDEO = {
    0x6994AD05, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr GUID KSCATEGORY_AUDIO = {
    0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

// The filter is a DEV_BROADCAST_DEVICEINTERFACE_W naming the class (any class with
// DEVICE_NOTIFY_ALL_INTERFACE_CLASSES); only window recipients are supported.
HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags);
BOOL UnregisterDeviceNotification(HDEVNOTIFY handle);

namespace tx {

enum class CaptureDeviceKind { kVideo, kAudio };

// Sends WM_DEVICECHANGE (event DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE) with a
// DEV_BROADCAST_DEVICEINTERFACE_W of that class and path to every window of this process
// registered for it, one after the other; a window that does not answer within five seconds is
// passed over. The record's name is the path up to its first NUL, at most MAX_PATH - 1
// characters, terminated, and dbcc_size covers exactly that. Answers how many windows got it.
int BroadcastDeviceChange(WPARAM event, const GUID& interfaceClass, std::u16string_view path);
// A capture device has its interface in KSCATEGORY_CAPTURE and in KSCATEGORY_VIDEO or
// KSCATEGORY_AUDIO: one broadcast for each.
int BroadcastCaptureDeviceChange(WPARAM event, CaptureDeviceKind kind, std::u16string_view path);

// Real devices: a udev monitor thread, started by the first registration for a capture class (or
// for all classes), broadcasts arrivals and removals of video4linux capture nodes and ALSA capture
// PCM devices. The path it reports comes from the function given here, which the capture-device
// layer sets so that the paths are those its enumerator lists; by default it is the device node
// ("/dev/video0").
using DevicePathOf = std::u16string (*)(CaptureDeviceKind kind, const char* devnode, const char* syspath);
void SetCaptureDevicePathOf(DevicePathOf function);
void StartCaptureDeviceWatcher();

}  // namespace tx
