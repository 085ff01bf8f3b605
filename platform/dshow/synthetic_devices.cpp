// Synthetic capture devices: the environment's list, hot-plug, and the numbered pictures.
#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/base/wstr.h"
#include "platform/dshow/device_list.h"
#include "platform/dshow/mtype.h"
#include "platform/user/device_change.h"

namespace tx::dshow {
namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

bool ParseCount(const std::string& text, int* count) {
  if (text.empty() || text.size() > 3) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  *count = std::atoi(text.c_str());
  return true;
}

bool ParseHex16(const std::string& text, uint16_t* value) {
  if (text.empty() || text.size() > 4) return false;
  char* end = nullptr;
  unsigned long v = std::strtoul(text.c_str(), &end, 16);
  if (*end != '\0') return false;
  *value = static_cast<uint16_t>(v);
  return true;
}

bool ParseFormat(const std::string& text, SyntheticFormat* format) {
  size_t colon = text.find(':');
  size_t x = text.find('x', colon == std::string::npos ? 0 : colon);
  if (colon == std::string::npos || x == std::string::npos) return false;
  std::string kind = text.substr(0, colon);
  if (kind == "YUY2")
    format->subtype = MEDIASUBTYPE_YUY2;
  else if (kind == "RGB24")
    format->subtype = MEDIASUBTYPE_RGB24;
  else if (kind == "RGB32")
    format->subtype = MEDIASUBTYPE_RGB32;
  else if (kind == "MJPG")
    format->subtype = MEDIASUBTYPE_MJPG;
  else
    return false;
  int w = std::atoi(text.substr(colon + 1, x - colon - 1).c_str());
  int h = std::atoi(text.substr(x + 1).c_str());
  // Even widths keep YUY2 pairs whole; the limit keeps buffer sizes within a LONG.
  if (w < 2 || h < 1 || w > 8192 || h > 8192 || w % 2) return false;
  format->width = w;
  format->height = h;
  return true;
}

std::vector<SyntheticFormat> DefaultFormats() {
  return {{MEDIASUBTYPE_YUY2, 640, 480},
          {MEDIASUBTYPE_RGB24, 640, 480},
          {MEDIASUBTYPE_YUY2, 320, 240},
          {MEDIASUBTYPE_RGB24, 320, 240}};
}

struct DeviceTable {
  std::mutex lock;
  std::vector<SyntheticDevice> devices;
  int nextInstance = 0;
};

std::u16string NewPath(DeviceTable& table, bool video, uint16_t vid, uint16_t pid) {
  std::u16string instance = (video ? u"synthetic-camera-" : u"synthetic-microphone-") +
                            tx::FromUtf8(std::to_string(table.nextInstance++));
  return UsbDevicePath(vid, pid, instance);
}

DeviceTable& Table() {
  static DeviceTable* table = [] {
    auto* t = new DeviceTable;
    std::vector<SyntheticCamera> cameras;
    if (const char* text = std::getenv("TX_SYNTHETIC_CAMERAS");
        text && ParseSyntheticCameras(text, &cameras)) {
      for (auto& camera : cameras) {
        auto device = std::make_shared<SyntheticDeviceState>();
        device->camera = camera;
        device->path = NewPath(*t, true, camera.vid, camera.pid);
        t->devices.push_back(device);
      }
    }
    std::vector<SyntheticMicrophone> microphones;
    if (const char* text = std::getenv("TX_SYNTHETIC_MICROPHONES");
        text && ParseSyntheticMicrophones(text, &microphones)) {
      for (auto& microphone : microphones) {
        auto device = std::make_shared<SyntheticDeviceState>();
        device->video = false;
        device->microphone = microphone;
        device->path = NewPath(*t, false, 0x1D6B, 0x0200);
        t->devices.push_back(device);
      }
    }
    return t;
  }();
  return *table;
}

}  // namespace

std::u16string UsbDevicePath(uint16_t vid, uint16_t pid, const std::u16string& instance) {
  char ids[40];
  std::snprintf(ids, sizeof ids, "\\\\?\\usb#vid_%04x&pid_%04x&mi_00#", vid, pid);
  return tx::FromUtf8(ids) + instance + u"#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";
}

bool ParseSyntheticCameras(const std::string& text, std::vector<SyntheticCamera>* cameras) {
  cameras->clear();
  int count = 0;
  if (ParseCount(Trim(text), &count)) {
    for (int i = 0; i < count; ++i) {
      SyntheticCamera camera;
      camera.name = u"Synthetic Camera " + tx::FromUtf8(std::to_string(i + 1));
      camera.pid = static_cast<uint16_t>(0x0100 + i);
      camera.formats = DefaultFormats();
      cameras->push_back(camera);
    }
    return true;
  }
  for (const std::string& entry : Split(text, ';')) {
    std::vector<std::string> fields = Split(entry, ',');
    if (fields.empty() || Trim(fields[0]).empty()) continue;
    SyntheticCamera camera;
    camera.name = DeviceName(Trim(fields[0]));
    camera.pid = static_cast<uint16_t>(0x0100 + cameras->size());
    for (size_t i = 1; i < fields.size(); ++i) {
      std::string field = Trim(fields[i]);
      size_t eq = field.find('=');
      if (eq == std::string::npos) return false;
      std::string key = field.substr(0, eq), value = field.substr(eq + 1);
      if (key == "vid") {
        if (!ParseHex16(value, &camera.vid)) return false;
      } else if (key == "pid") {
        if (!ParseHex16(value, &camera.pid)) return false;
      } else if (key == "formats") {
        for (const std::string& f : Split(value, '+')) {
          SyntheticFormat format;
          if (!ParseFormat(f, &format)) return false;
          camera.formats.push_back(format);
        }
      } else if (key == "fps") {
        camera.fps = std::atoi(value.c_str());
        if (camera.fps < 1 || camera.fps > 240) return false;
      } else if (key == "still") {
        camera.still = value != "0";
      } else if (key == "crossbar") {
        camera.crossbar = value != "0";
      } else if (key == "pages") {
        camera.pages = value != "0";
      } else if (key == "caps") {
        camera.capsSize = std::atoi(value.c_str());
        if (camera.capsSize < 1 || camera.capsSize > 1024) return false;
      } else if (key == "unplug") {
        if (value.empty()) return false;
        camera.unplugWhen = value;
      } else if (key == "noise") {
        camera.noise = value != "0";
      } else if (key == "first") {
        camera.firstNumber = std::atoll(value.c_str());
        if (camera.firstNumber < 0 || camera.firstNumber > 0xFFFFFFF) return false;
      } else if (key == "fail") {
        if (value == "open")
          camera.failOpen = true;
        else if (value == "format")
          camera.failFormat = true;
        else if (value.rfind("frames:", 0) == 0)
          camera.framesBeforeStall = std::atoi(value.c_str() + 7);
        else
          return false;
      } else {
        return false;
      }
    }
    if (camera.formats.empty()) camera.formats = DefaultFormats();
    cameras->push_back(camera);
  }
  return true;
}

bool ParseSyntheticMicrophones(const std::string& text, std::vector<SyntheticMicrophone>* microphones) {
  microphones->clear();
  int count = 0;
  if (ParseCount(Trim(text), &count)) {
    for (int i = 0; i < count; ++i) {
      SyntheticMicrophone microphone;
      microphone.name = u"Synthetic Microphone " + tx::FromUtf8(std::to_string(i + 1));
      microphones->push_back(microphone);
    }
    return true;
  }
  for (const std::string& entry : Split(text, ';')) {
    std::vector<std::string> fields = Split(entry, ',');
    if (fields.empty() || Trim(fields[0]).empty()) continue;
    SyntheticMicrophone microphone;
    microphone.name = DeviceName(Trim(fields[0]));
    for (size_t i = 1; i < fields.size(); ++i) {
      std::string field = Trim(fields[i]);
      size_t eq = field.find('=');
      if (eq == std::string::npos) return false;
      std::string key = field.substr(0, eq), value = field.substr(eq + 1);
      if (key == "signal") {
        if (value != "tone" && value != "noise") return false;
        microphone.noise = value == "noise";
      } else if (key == "rate") {
        microphone.rate = std::atoi(value.c_str());
        if (microphone.rate < 8000 || microphone.rate > 192000) return false;
      } else if (key == "channels") {
        microphone.channels = std::atoi(value.c_str());
        if (microphone.channels < 1 || microphone.channels > 2) return false;
      } else {
        return false;
      }
    }
    microphones->push_back(microphone);
  }
  return true;
}

std::vector<SyntheticDevice> SyntheticDevices(bool video) {
  DeviceTable& table = Table();
  std::lock_guard<std::mutex> hold(table.lock);
  std::vector<SyntheticDevice> out;
  for (auto& d : table.devices)
    if (d->video == video) out.push_back(d);
  return out;
}

std::u16string PlugSyntheticCamera(const SyntheticCamera& camera) {
  DeviceTable& table = Table();
  auto device = std::make_shared<SyntheticDeviceState>();
  device->camera = camera;
  if (device->camera.formats.empty()) device->camera.formats = DefaultFormats();
  {
    std::lock_guard<std::mutex> hold(table.lock);
    device->path = NewPath(table, true, camera.vid, camera.pid);
    table.devices.push_back(device);
  }
  tx::BroadcastCaptureDeviceChange(DBT_DEVICEARRIVAL, tx::CaptureDeviceKind::kVideo, device->path);
  return device->path;
}

std::u16string PlugSyntheticMicrophone(const SyntheticMicrophone& microphone) {
  DeviceTable& table = Table();
  auto device = std::make_shared<SyntheticDeviceState>();
  device->video = false;
  device->microphone = microphone;
  {
    std::lock_guard<std::mutex> hold(table.lock);
    device->path = NewPath(table, false, 0x1D6B, 0x0200);
    table.devices.push_back(device);
  }
  tx::BroadcastCaptureDeviceChange(DBT_DEVICEARRIVAL, tx::CaptureDeviceKind::kAudio, device->path);
  return device->path;
}

bool UnplugSyntheticDevice(const std::u16string& devicePath) {
  DeviceTable& table = Table();
  SyntheticDevice device;
  {
    std::lock_guard<std::mutex> hold(table.lock);
    for (auto it = table.devices.begin(); it != table.devices.end(); ++it) {
      if ((*it)->path == devicePath) {
        device = *it;
        table.devices.erase(it);
        break;
      }
    }
  }
  if (!device) return false;
  device->unplugged = true;
  tx::BroadcastCaptureDeviceChange(
      DBT_DEVICEREMOVECOMPLETE, device->video ? tx::CaptureDeviceKind::kVideo : tx::CaptureDeviceKind::kAudio,
      devicePath);
  return true;
}

bool PressSyntheticStillButton(const std::u16string& devicePath) {
  for (const SyntheticDevice& device : SyntheticDevices(true)) {
    if (device->path == devicePath) {
      device->stillButton = true;
      return true;
    }
  }
  return false;
}

int SyntheticPagesAsked(const std::u16string& devicePath) {
  for (const SyntheticDevice& device : SyntheticDevices(true)) {
    if (device->path == devicePath) return device->pagesAsked;
  }
  return -1;
}

// ---- pictures ----

namespace {

struct Rgb {
  BYTE r, g, b;
};

int CellSize(int width) {
  int cell = width / 32;
  return cell > 8 ? 8 : cell;
}

// The picture in top-down RGB, a row at a time: the frame number's bits and the marker in the
// top two cell rows, below them red rising across and green rising down, blue from the number.
class PictureRows {
 public:
  // Rows of the given number of columns (a pair-wise reader may look one past the width).
  PictureRows(int width, int height, int64_t number, int columns)
      : m_columns(columns), m_height(height), m_number(number), m_cell(CellSize(width)), m_row(columns) {
    m_reds.resize(columns);
    for (int x = 0; x < columns; ++x) m_reds[x] = static_cast<BYTE>(x * 255 / (width > 1 ? width - 1 : 1));
  }
  // Whether row y is row y - 1 again: below the marks, rows of one green are alike, and most
  // greens come twice at camera heights.
  bool SameAsAbove(int y) const {
    if (y == 0 || InMarks(y) || InMarks(y - 1)) return false;
    return Green(y) == Green(y - 1);
  }
  const Rgb* Row(int y) {
    if (InMarks(y)) {
      for (int x = 0; x < m_columns; ++x) m_row[x] = Marked(x, y);
      return m_row.data();
    }
    const BYTE green = Green(y);
    const BYTE blue = static_cast<BYTE>((m_number * 4) & 0xFF);
    for (int x = 0; x < m_columns; ++x) m_row[x] = Rgb{m_reds[x], green, blue};
    return m_row.data();
  }

 private:
  bool InMarks(int y) const { return m_cell > 0 && m_height >= 2 * m_cell && y < 2 * m_cell; }
  BYTE Green(int y) const { return static_cast<BYTE>(y * 255 / (m_height > 1 ? m_height - 1 : 1)); }
  Rgb Marked(int x, int y) const {
    if (y < m_cell && x < 32 * m_cell) {
      int bit = 31 - x / m_cell;
      bool on = (static_cast<uint64_t>(m_number) >> bit) & 1;
      return on ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
    }
    return x < m_cell ? Rgb{255, 0, 0} : Rgb{0, 0, 0};
  }

  int m_columns, m_height;
  int64_t m_number;
  int m_cell;
  std::vector<BYTE> m_reds;
  std::vector<Rgb> m_row;
};

void ToYuv(Rgb p, int* y, int* u, int* v) {
  *y = ((66 * p.r + 129 * p.g + 25 * p.b + 128) >> 8) + 16;
  *u = ((-38 * p.r - 74 * p.g + 112 * p.b + 128) >> 8) + 128;
  *v = ((112 * p.r - 94 * p.g - 18 * p.b + 128) >> 8) + 128;
}

int RgbStride(int width, int bytes) {
  return (width * bytes + 3) & ~3;
}

}  // namespace

LONG FrameBytes(const SyntheticFormat& f) {
  if (f.subtype == MEDIASUBTYPE_YUY2) return f.width * 2 * f.height;
  if (f.subtype == MEDIASUBTYPE_RGB24) return RgbStride(f.width, 3) * f.height;
  if (f.subtype == MEDIASUBTYPE_RGB32) return f.width * 4 * f.height;
  return f.width * f.height * 3 + 1024;  // a JPEG of this picture fits easily
}

LONG DrawSyntheticFrame(const SyntheticFormat& f, int64_t number, BYTE* buffer, LONG size) {
  if (size < FrameBytes(f)) return 0;
  const int w = f.width, h = f.height;
  if (f.subtype == MEDIASUBTYPE_YUY2) {
    PictureRows picture(w, h, number, w + 1);
    for (int y = 0; y < h; ++y) {
      BYTE* row = buffer + static_cast<ptrdiff_t>(y) * w * 2;
      if (picture.SameAsAbove(y)) {
        std::memcpy(row, row - w * 2, static_cast<size_t>(w) * 2);
        continue;
      }
      const Rgb* pixels = picture.Row(y);
      for (int x = 0; x < w; x += 2) {
        int y0, u0, v0, y1, u1, v1;
        ToYuv(pixels[x], &y0, &u0, &v0);
        ToYuv(pixels[x + 1], &y1, &u1, &v1);
        row[x * 2] = static_cast<BYTE>(y0);
        row[x * 2 + 1] = static_cast<BYTE>((u0 + u1) / 2);
        row[x * 2 + 2] = static_cast<BYTE>(y1);
        row[x * 2 + 3] = static_cast<BYTE>((v0 + v1) / 2);
      }
    }
    return FrameBytes(f);
  }
  if (f.subtype == MEDIASUBTYPE_RGB24 || f.subtype == MEDIASUBTYPE_RGB32) {
    const int bytes = f.subtype == MEDIASUBTYPE_RGB24 ? 3 : 4;
    const int stride = RgbStride(w, bytes);
    PictureRows picture(w, h, number, w);
    for (int y = 0; y < h; ++y) {
      BYTE* row = buffer + static_cast<ptrdiff_t>(h - 1 - y) * stride;  // bottom-up
      if (picture.SameAsAbove(y)) {
        std::memcpy(row, row + stride, static_cast<size_t>(w) * bytes);
        continue;
      }
      const Rgb* pixels = picture.Row(y);
      for (int x = 0; x < w; ++x) {
        const Rgb p = pixels[x];
        BYTE* d = row + x * bytes;
        d[0] = p.b;
        d[1] = p.g;
        d[2] = p.r;
        if (bytes == 4) d[3] = 0;
      }
    }
    return FrameBytes(f);
  }
  // MJPG: the same picture, compressed.
  std::vector<BYTE> rgb(static_cast<size_t>(w) * h * 3);
  PictureRows picture(w, h, number, w);
  for (int y = 0; y < h; ++y) {
    const Rgb* pixels = picture.Row(y);
    for (int x = 0; x < w; ++x) {
      const Rgb p = pixels[x];
      BYTE* d = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      d[0] = p.r;
      d[1] = p.g;
      d[2] = p.b;
    }
  }
  tjhandle jpeg = tjInitCompress();
  if (!jpeg) return 0;
  unsigned char* out = buffer;
  unsigned long outSize = static_cast<unsigned long>(size);
  int rc = tjCompress2(jpeg, rgb.data(), w, 0, h, TJPF_RGB, &out, &outSize, TJSAMP_420, 90, TJFLAG_NOREALLOC);
  tjDestroy(jpeg);
  return rc == 0 ? static_cast<LONG>(outSize) : 0;
}

void ApplySyntheticBrightness(const SyntheticFormat& f, int brightness, BYTE* buffer, LONG written) {
  const int delta = brightness - kSyntheticDefaultBrightness;
  if (delta == 0 || !buffer) return;
  const bool yuy2 = f.subtype == MEDIASUBTYPE_YUY2;
  if (!yuy2 && f.subtype != MEDIASUBTYPE_RGB24 && f.subtype != MEDIASUBTYPE_RGB32) return;
  const LONG bytes = std::min(written, FrameBytes(f));
  for (LONG i = 0; i < bytes; i += yuy2 ? 2 : 1) buffer[i] = static_cast<BYTE>(std::clamp(buffer[i] + delta, 0, 255));
}

void AddSyntheticNoise(const SyntheticFormat& f, int64_t number, BYTE* buffer, LONG written) {
  if (f.subtype != MEDIASUBTYPE_RGB24 && f.subtype != MEDIASUBTYPE_RGB32) return;
  const int bytes = f.subtype == MEDIASUBTYPE_RGB24 ? 3 : 4;
  const int stride = RgbStride(f.width, bytes);
  // Rows below the number's two cell rows; bottom-up, so they are the first in the buffer.
  const int rows = f.height - 2 * CellSize(f.width);
  if (rows <= 0 || static_cast<LONG>(stride) * f.height > written) return;
  uint32_t state = static_cast<uint32_t>(number) * 2654435761u + 1;
  for (int y = 0; y < rows; ++y) {
    BYTE* row = buffer + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < f.width * bytes; ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      row[x] = static_cast<BYTE>(state);
    }
  }
}

int64_t ReadFrameNumber(const BYTE* pixels, const GUID& subtype, int width, int height, int stride) {
  int cell = CellSize(width);
  if (!pixels || cell == 0 || height < 2 * cell) return -1;
  auto luma = [&](int x, int y, int* r, int* g, int* b) {
    if (subtype == MEDIASUBTYPE_YUY2) {
      const BYTE* row = pixels + static_cast<ptrdiff_t>(y) * stride;
      int Y = row[x * 2];
      int U = row[(x & ~1) * 2 + 1] - 128, V = row[(x & ~1) * 2 + 3] - 128;
      int c = Y - 16;
      *r = (298 * c + 409 * V + 128) >> 8;
      *g = (298 * c - 100 * U - 208 * V + 128) >> 8;
      *b = (298 * c + 516 * U + 128) >> 8;
      return;
    }
    const int bytes = subtype == MEDIASUBTYPE_RGB24 ? 3 : 4;
    const BYTE* p = pixels + static_cast<ptrdiff_t>(height - 1 - y) * stride + x * bytes;
    *b = p[0];
    *g = p[1];
    *r = p[2];
  };
  int r, g, b;
  luma(cell / 2, cell + cell / 2, &r, &g, &b);
  if (!(r > 160 && g < 96 && b < 96)) return -1;
  int64_t number = 0;
  for (int bit = 0; bit < 32; ++bit) {
    luma(bit * cell + cell / 2, cell / 2, &r, &g, &b);
    number = (number << 1) | ((r + g + b) / 3 > 128 ? 1 : 0);
  }
  return number;
}

void MakeVideoType(const SyntheticFormat& f, int fps, CMediaType* mt) {
  mt->InitMediaType();
  mt->SetType(&MEDIATYPE_Video);
  mt->SetSubtype(&f.subtype);
  mt->SetFormatType(&FORMAT_VideoInfo);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  std::memset(vih, 0, sizeof *vih);
  vih->AvgTimePerFrame = UNITS / fps;
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = f.width;
  vih->bmiHeader.biHeight = f.height;
  vih->bmiHeader.biPlanes = 1;
  if (f.subtype == MEDIASUBTYPE_YUY2) {
    vih->bmiHeader.biBitCount = 16;
    vih->bmiHeader.biCompression = MAKEFOURCC('Y', 'U', 'Y', '2');
  } else if (f.subtype == MEDIASUBTYPE_RGB24) {
    vih->bmiHeader.biBitCount = 24;
  } else if (f.subtype == MEDIASUBTYPE_RGB32) {
    vih->bmiHeader.biBitCount = 32;
  } else {
    vih->bmiHeader.biBitCount = 24;
    vih->bmiHeader.biCompression = MAKEFOURCC('M', 'J', 'P', 'G');
  }
  vih->bmiHeader.biSizeImage = static_cast<DWORD>(FrameBytes(f));
  vih->dwBitRate = static_cast<DWORD>(static_cast<int64_t>(vih->bmiHeader.biSizeImage) * 8 * fps);
  if (f.subtype == MEDIASUBTYPE_MJPG) {
    mt->SetVariableSize();
    mt->SetTemporalCompression(FALSE);
  } else {
    mt->SetSampleSize(vih->bmiHeader.biSizeImage);
  }
}

std::u16string DeviceName(std::string_view utf8) {
  // A lead byte among the last four whose sequence runs past the end starts a cut character.
  for (size_t back = 1; back <= 4 && back <= utf8.size(); ++back) {
    auto b = static_cast<unsigned char>(utf8[utf8.size() - back]);
    if ((b & 0xC0) == 0x80) continue;
    size_t length = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    if (length > back) utf8.remove_suffix(back);
    break;
  }
  return tx::FromUtf8(utf8);
}

bool SysfsUsbIds(const std::string& sysDevice, uint16_t* vid, uint16_t* pid) {
  // The USB device is the interface's parent, or further up for composite devices.
  std::string dir = sysDevice;
  for (int depth = 0; depth < 4 && !dir.empty(); ++depth) {
    std::ifstream v(dir + "/idVendor"), p(dir + "/idProduct");
    std::string vs, ps;
    if (v >> vs && p >> ps) return ParseHex16(vs, vid) && ParseHex16(ps, pid);
    dir += "/..";
  }
  return false;
}

}  // namespace tx::dshow
