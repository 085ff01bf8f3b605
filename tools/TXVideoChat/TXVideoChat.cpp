// TXVideoChat --list
// TXVideoChat --device <name> [--size WxH] [--frames N] [--timeout ms] [--save N:path]...
//             [--not-im] [--effect class:path]... [--stroke ARGB:x0,y0,x1,y1] [--timestamp ARGB]
//             [--snapshot path]
// The last four drive the virtual camera's own interfaces, as the capture engine does: settings
// after the connection, the snapshot while frames still arrive.
// Prints what it found and received, one "key: value" line each.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Interfaces/IFreeHandDrawer.h"
#include "Interfaces/ISetWebCameraProperty.h"
#include "Interfaces/ITimeStampMaker.h"
#include "Interfaces/IWebCamEffectSetting.h"
#include "tools/TXVideoChat/CTXVideoChat.h"

namespace {

std::u16string Widen(const char* s) {
  std::u16string out;
  for (; *s; ++s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s)));
  return out;
}

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

struct TXCameraSettings {
  bool bNotIM = false;
  std::vector<std::pair<int, std::u16string>> effects;
  bool bStroke = false;
  DWORD dwStrokeColor = 0;
  float stroke[4] = {};
  bool bTimeStamp = false;
  DWORD dwTimeStampColor = 0;
  std::u16string snapshot;
};

template <typename T>
CComPtr<T> CameraInterface(CTXVideoChat& chat, REFIID riid) {
  CComPtr<T> p;
  if (chat.GetCamera()) chat.GetCamera()->QueryInterface(riid, reinterpret_cast<void**>(&p));
  return p;
}

// Effects, a pen stroke and the time stamp, each reported as "<what>: 0x<result>".
void ApplySettings(CTXVideoChat& chat, const TXCameraSettings& settings) {
  if (CComPtr<IWebCamEffectSetting> pEffects =
          CameraInterface<IWebCamEffectSetting>(chat, IID_IWebCamEffectSetting)) {
    for (const auto& e : settings.effects) {
      HRESULT hr = pEffects->SetEffect(e.second.c_str(), e.first, 0);
      std::printf("effect %d: 0x%08X\n", e.first, static_cast<unsigned>(hr));
    }
    if (settings.bStroke) pEffects->ShowFreeHandCanvas(1);
  }
  if (settings.bStroke) {
    CComPtr<IFreeHandDrawer> pDrawer = CameraInterface<IFreeHandDrawer>(chat, IID_IFreeHandDrawer);
    LONG nWidth = 0, nHeight = 0;
    WORD nBits = 0;
    chat.GetRenderer()->GetFormat(&nWidth, &nHeight, &nBits);
    HRESULT hr = pDrawer ? pDrawer->CreateCanvas(nWidth, nHeight) : E_NOINTERFACE;
    if (SUCCEEDED(hr)) hr = pDrawer->SetPenColor(&settings.dwStrokeColor);
    if (SUCCEEDED(hr)) hr = pDrawer->SetPenWidth(8);
    if (SUCCEEDED(hr)) hr = pDrawer->BeginPenStroke(settings.stroke[0], settings.stroke[1]);
    if (SUCCEEDED(hr)) hr = pDrawer->StrokeTo(settings.stroke[2], settings.stroke[3]);
    if (SUCCEEDED(hr)) hr = pDrawer->EndPenStroke(settings.stroke[2], settings.stroke[3]);
    std::printf("stroke: 0x%08X\n", static_cast<unsigned>(hr));
  }
  if (settings.bTimeStamp) {
    CComPtr<ITimeStampMaker> pMaker = CameraInterface<ITimeStampMaker>(chat, IID_ITimeStampMaker);
    HRESULT hr = E_NOINTERFACE;
    if (pMaker) {
      KVTimeStampFormat format = {};
      pMaker->GetTimeStampFormat(&format);
      const char16_t kTime[] = u"HH':'mm':'ss";
      std::copy(std::begin(kTime), std::end(kTime), format.szTimePicture);
      pMaker->SetTimeStampFormat(&format);
      KVTimeStampFont font = {};
      pMaker->GetTimeStampFont(&font);
      font.dwColor = settings.dwTimeStampColor;
      hr = pMaker->SetTimeStampFont(&font);
      const FLOAT kPlace[2] = {0.02f, 0.02f};
      if (SUCCEEDED(hr)) hr = pMaker->SetTimeStampPosition(kPlace);
      pMaker->EnableTimeStamp(1);
    }
    std::printf("timestamp: 0x%08X\n", static_cast<unsigned>(hr));
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool bList = false;
  std::u16string device;
  LONG nWidth = 0;
  LONG nHeight = 0;
  LONG nFrames = 30;
  DWORD dwTimeout = 10000;
  std::vector<std::pair<LONG, std::u16string>> saves;
  TXCameraSettings settings;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!std::strcmp(a, "--list")) {
      bList = true;
    } else if (!std::strcmp(a, "--device") && v) {
      device = Widen(v);
      ++i;
    } else if (!std::strcmp(a, "--size") && v && std::sscanf(v, "%dx%d", &nWidth, &nHeight) == 2) {
      ++i;
    } else if (!std::strcmp(a, "--frames") && v) {
      nFrames = std::atol(v);
      ++i;
    } else if (!std::strcmp(a, "--timeout") && v) {
      dwTimeout = static_cast<DWORD>(std::atol(v));
      ++i;
    } else if (!std::strcmp(a, "--not-im")) {
      settings.bNotIM = true;
    } else if (!std::strcmp(a, "--effect") && v && std::strchr(v, ':')) {
      settings.effects.emplace_back(std::atoi(v), Widen(std::strchr(v, ':') + 1));
      ++i;
    } else if (!std::strcmp(a, "--stroke") && v &&
               std::sscanf(v, "%x:%f,%f,%f,%f", &settings.dwStrokeColor, &settings.stroke[0],
                           &settings.stroke[1], &settings.stroke[2], &settings.stroke[3]) == 5) {
      settings.bStroke = true;
      ++i;
    } else if (!std::strcmp(a, "--timestamp") && v && std::sscanf(v, "%x", &settings.dwTimeStampColor) == 1) {
      settings.bTimeStamp = true;
      ++i;
    } else if (!std::strcmp(a, "--snapshot") && v) {
      settings.snapshot = Widen(v);
      ++i;
    } else if (!std::strcmp(a, "--save") && v && std::strchr(v, ':')) {
      saves.emplace_back(std::atol(v), Widen(std::strchr(v, ':') + 1));
      ++i;
    } else {
      std::fprintf(stderr,
                   "usage: TXVideoChat --list | --device <name> [--size WxH] [--frames N] "
                   "[--timeout ms] [--save N:path]... [--not-im] [--effect class:path]... "
                   "[--stroke ARGB:x0,y0,x1,y1] [--timestamp ARGB] [--snapshot path]\n");
      return 2;
    }
  }

  CTXVideoChat chat;
  if (bList) {
    std::vector<std::u16string> names;
    HRESULT hr = chat.ListCameras(&names);
    for (const auto& name : names) std::printf("camera: %s\n", Narrow(name).c_str());
    std::printf("cameras: %zu\n", names.size());
    return FAILED(hr) ? 1 : 0;
  }
  if (device.empty()) return 2;
  HRESULT hr = chat.OpenCamera(device.c_str());
  if (FAILED(hr)) {
    std::printf("error: open 0x%08X\n", static_cast<unsigned>(hr));
    return 1;
  }
  if (settings.bNotIM) {
    if (CComPtr<ISetWebCameraProperty> pProperty =
            CameraInterface<ISetWebCameraProperty>(chat, IID_ISetWebCameraProperty))
      pProperty->SetIMMode(FALSE);
  }
  hr = chat.Negotiate(nWidth, nHeight);
  if (FAILED(hr)) {
    std::printf("error: format 0x%08X\n", static_cast<unsigned>(hr));
    return 1;
  }
  for (const auto& s : saves) chat.GetRenderer()->KeepFrame(s.first);
  hr = chat.Connect();
  if (FAILED(hr)) {
    std::printf("error: connect 0x%08X\n", static_cast<unsigned>(hr));
    return 1;
  }
  LONG nWidthNow = 0;
  LONG nHeightNow = 0;
  WORD nBits = 0;
  chat.GetRenderer()->GetFormat(&nWidthNow, &nHeightNow, &nBits);
  std::printf("format: RGB%u %dx%d\n", nBits, nWidthNow, nHeightNow);
  ApplySettings(chat, settings);
  LONG nGot = chat.Receive(nFrames, dwTimeout);
  if (!settings.snapshot.empty()) {
    CComPtr<IWebCamEffectSetting> pEffects =
        CameraInterface<IWebCamEffectSetting>(chat, IID_IWebCamEffectSetting);
    HRESULT hrShot = pEffects ? pEffects->TakeSnapshot(settings.snapshot.c_str()) : E_NOINTERFACE;
    std::printf("snapshot: 0x%08X\n", static_cast<unsigned>(hrShot));
  }
  chat.Stop();
  std::printf("frames: %d\n", nGot);
  std::printf("gaps: %d\n", chat.GetRenderer()->GetTimeStampGaps());
  std::printf("fps: %.1f\n", chat.GetRenderer()->GetFrameRate());
  int rc = nGot >= nFrames ? 0 : 1;
  for (const auto& s : saves) {
    if (SUCCEEDED(chat.SaveFrame(s.first, s.second.c_str()))) {
      std::printf("saved: %s\n", Narrow(s.second).c_str());
    } else {
      std::printf("error: save %d\n", s.first);
      rc = 1;
    }
  }
  std::fflush(stdout);
  return rc;
}
