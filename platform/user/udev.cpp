// Real capture devices coming and going: a udev monitor thread turns video4linux capture nodes and
// ALSA capture PCM devices into device-change broadcasts.
#include <libudev.h>
#include <poll.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/wstr.h"
#include "platform/user/device_change.h"

namespace tx {

namespace {

std::atomic<DevicePathOf> g_pathOf{nullptr};

std::u16string PathOf(CaptureDeviceKind kind, const char* devnode, const char* syspath) {
  if (DevicePathOf f = g_pathOf.load()) return f(kind, devnode, syspath);
  return FromUtf8(devnode ? devnode : syspath);
}

// Which capture kind a device is, if any. A removal still carries the properties udev kept.
bool KindOf(udev_device* device, CaptureDeviceKind* kind) {
  const char* subsystem = udev_device_get_subsystem(device);
  const char* sysname = udev_device_get_sysname(device);
  if (!subsystem || !sysname) return false;
  if (std::strcmp(subsystem, "video4linux") == 0) {
    if (std::strncmp(sysname, "video", 5) != 0) return false;
    // Metadata and output nodes of the same camera are not capture devices.
    const char* caps = udev_device_get_property_value(device, "ID_V4L_CAPABILITIES");
    if (caps && !std::strstr(caps, ":capture:")) return false;
    *kind = CaptureDeviceKind::kVideo;
    return true;
  }
  if (std::strcmp(subsystem, "sound") == 0) {
    size_t n = std::strlen(sysname);
    if (std::strncmp(sysname, "pcmC", 4) != 0 || n == 0 || sysname[n - 1] != 'c') return false;
    *kind = CaptureDeviceKind::kAudio;
    return true;
  }
  return false;
}

void Watch(udev_monitor* monitor) {
  pollfd fds{udev_monitor_get_fd(monitor), POLLIN, 0};
  for (;;) {
    int n = poll(&fds, 1, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;
    udev_device* device = udev_monitor_receive_device(monitor);
    if (!device) continue;
    const char* action = udev_device_get_action(device);
    CaptureDeviceKind kind;
    if (action && KindOf(device, &kind)) {
      WPARAM event = std::strcmp(action, "add") == 0      ? DBT_DEVICEARRIVAL
                     : std::strcmp(action, "remove") == 0 ? DBT_DEVICEREMOVECOMPLETE
                                                          : 0;
      if (event) {
        BroadcastCaptureDeviceChange(
            event, kind, PathOf(kind, udev_device_get_devnode(device), udev_device_get_syspath(device)));
      }
    }
    udev_device_unref(device);
  }
}

}  // namespace

void SetCaptureDevicePathOf(DevicePathOf function) {
  g_pathOf.store(function);
}

void StartCaptureDeviceWatcher() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Without udev (a container, a test sandbox without devices) there is nothing to watch.
    udev* context = udev_new();
    if (!context) return;
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor, "video4linux", nullptr) < 0 ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor, "sound", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor) < 0) {
      if (monitor) udev_monitor_unref(monitor);
      udev_unref(context);
      return;
    }
    // The monitor lives as long as the process: broadcasts may come until the end.
    std::thread(Watch, monitor).detach();
  });
}

}  // namespace tx
