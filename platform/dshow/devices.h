// Capture devices behind the System Device Enumerator: V4L2 cameras, ALSA microphones, synthetic
// cameras and microphones, and software sources registered in the video input category.
//
// Category layout. A category lists, in this order:
//   video input: V4L2 capture nodes, synthetic cameras, then the filters registered under
//     HKEY_CLASSES_ROOT\CLSID\{860BB310-5D01-11D0-BD3B-00A0C911CE86}\Instance\{clsid} (values
//     "FriendlyName", "CLSID", "Merit", as the filter mapper writes them); those have no
//     "DevicePath" and bind through CoCreateInstance of their class;
//   audio input: ALSA capture PCMs, then synthetic microphones.
// Every device moniker's property bag holds "FriendlyName" and, for hardware and synthetic devices,
// "DevicePath" in the USB interface form the Windows capture stack gives:
//   \\?\usb#vid_046d&pid_0825&mi_00#<instance>#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global
//
// Synthetic cameras: TX_SYNTHETIC_CAMERAS is either a count ("2": two default cameras) or entries
// separated by ';', each "Name[,key=value...]" with keys
//   vid=046d pid=0825           USB ids (hex; default 1d6b and 0100 + index)
//   formats=YUY2:640x480+RGB24:320x240+MJPG:1280x720   (default YUY2 and RGB24 at 640x480 and 320x240)
//   fps=30                      frame rate of every format
//   still=1|0                   a still pin (default 1)
//   crossbar=1|0                answers IAMCrossbar, as an analogue capture card does (default 0)
//   pages=1|0                   the settings pages of its controls (default 1)
//   fail=open|format|frames:N   binding fails; SetFormat is refused; frames stop after N
//   caps=128                    the size of a capability record it reports (another size tests callers)
//   first=0                     the number of its first frame (tells cameras of one format apart)
//   noise=1|0                   noise below the frame number, so that an encoder has much to write
//   unplug=/path/to/file        the camera unplugs itself once that file exists (for a test that
//                               cannot reach the process)
// Every frame carries its number (see ReadFrameNumber). Synthetic microphones:
// TX_SYNTHETIC_MICROPHONES is a count or entries "Name[,signal=tone|noise][,rate=44100][,channels=2]".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dshow/dshow.h"

namespace tx::dshow {

struct SyntheticFormat {
  GUID subtype;  // MEDIASUBTYPE_YUY2, _RGB24, _RGB32 or _MJPG
  int width;
  int height;
};

struct SyntheticCamera {
  std::u16string name;
  uint16_t vid = 0x1D6B;
  uint16_t pid = 0x0100;
  std::vector<SyntheticFormat> formats;
  int fps = 30;
  bool still = true;
  bool crossbar = false;
  bool pages = true;
  bool failOpen = false;
  bool failFormat = false;
  int framesBeforeStall = -1;  // -1: never stalls
  int capsSize = 128;
  int64_t firstNumber = 0;
  bool noise = false;
  std::string unplugWhen;  // the file whose appearance unplugs the camera; empty for none
};

struct SyntheticMicrophone {
  std::u16string name;
  bool noise = false;  // otherwise a 440 Hz tone
  int rate = 44100;
  int channels = 2;
};

// Parses the syntax above; false on a malformed entry.
bool ParseSyntheticCameras(const std::string& text, std::vector<SyntheticCamera>* cameras);
bool ParseSyntheticMicrophones(const std::string& text, std::vector<SyntheticMicrophone>* microphones);

// Hot-plug: adds a device and broadcasts its arrival (platform/user's device-change broadcast);
// answers its device path. Unplugging broadcasts the removal; a stream running from that device
// ends with EC_DEVICE_LOST and EC_ERRORABORT.
std::u16string PlugSyntheticCamera(const SyntheticCamera& camera);
std::u16string PlugSyntheticMicrophone(const SyntheticMicrophone& microphone);
bool UnplugSyntheticDevice(const std::u16string& devicePath);
// The camera's own still button: its still pin delivers one picture unasked.
bool PressSyntheticStillButton(const std::u16string& devicePath);
// How often a camera was asked for its settings pages (-1: no such camera).
int SyntheticPagesAsked(const std::u16string& devicePath);

// The frame number drawn into a synthetic frame: 32 cells of 8x8 pixels along the top picture
// row, most significant bit first, white for 1; a red 8x8 marker sits below the first cell so a
// mirrored or flipped picture shows which way it was turned. RGB24/RGB32 are bottom-up DIBs.
// Answers -1 when the pattern is not there.
int64_t ReadFrameNumber(const BYTE* pixels, const GUID& subtype, int width, int height, int stride);

// The USB device path of a capture device.
std::u16string UsbDevicePath(uint16_t vid, uint16_t pid, const std::u16string& instance);

// The V4L2 calls of the camera filter and the enumerator, which tests replace with a fake device.
// Device nodes are listed through the seam too, so a fake can be the only camera there is.
class V4l2Seam {
 public:
  virtual ~V4l2Seam() = default;
  virtual std::vector<std::string> ListNodes() = 0;
  // The USB ids of the node (false when it is not on USB).
  virtual bool UsbIds(const std::string& node, uint16_t* vid, uint16_t* pid) = 0;
  virtual int Open(const char* path, int flags) = 0;
  virtual int Close(int fd) = 0;
  virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
  virtual void* Mmap(void* start, size_t length, int prot, int flags, int fd, int64_t offset) = 0;
  virtual int Munmap(void* start, size_t length) = 0;
  virtual int Poll(int fd, short events, int timeoutMs) = 0;  // >0 ready, 0 time-out, <0 error
};
// Null restores the real calls. The seam must outlive every filter made while it is set.
void SetV4l2Seam(V4l2Seam* seam);
V4l2Seam* CurrentV4l2Seam();

// Creates the camera filter of a V4L2 node (the enumerator's moniker binds through this).
HRESULT CreateV4l2Camera(const std::string& node, const std::u16string& name, IBaseFilter** filter);

}  // namespace tx::dshow
