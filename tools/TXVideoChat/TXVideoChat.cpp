// TXVideoChat --list
// TXVideoChat --device <name> [--size WxH] [--frames N] [--timeout ms] [--save N:path]...
//             [--not-im] [--effect class:path]... [--stroke ARGB:x0,y0,x1,y1] [--timestamp ARGB]
//             [--snapshot path] [--still-format WxH] [--still N:path] [--switch N:index] [--unplug N]
//             [--grab folder]
// The last eight drive the virtual camera's own interfaces, as the capture engine does: settings
// after the connection, the snapshot while frames still arrive, the still pin's format before the
// start, a still picture, a device switch or the camera's unplugging once N frames have arrived.
// Unplugging is a test hook of the synthetic cameras: it happens in this process, where the
// camera filter runs, and the client then waits for its graph to abort instead of for frames.
// With --grab the call runs until the file "stop" appears in the folder (or the frames or the time
// run out), and each time a file "grab" appears there the latest frame is written to "frame.png"
// and "grab" removed: a test can look at what arrives as it happens.
// Prints what it found and received, one "key: value" line each.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "Interfaces/IFreeHandDrawer.h"
#include "Interfaces/ISetWebCameraProperty.h"
#include "Interfaces/IStillStreamConfig.h"
#include "Interfaces/ITimeStampMaker.h"
#include "Interfaces/IWebCamEffectSetting.h"
#include "platform/dshow/devices.h"
#include "platform/kernel/kernel.h"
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
  LONG nStillWidth = 0;
  LONG nStillHeight = 0;
};

// What the client does once a number of frames has arrived.
struct TXStep {
  enum Kind { kStill, kSwitch, kUnplug } kind;
  LONG nFrame;
  int nDevice;
  std::u16string path;
};

// Hears the still pictures the camera reports, as the main program's sink does.
class CTXStillSink : public IKVEffectEventSink {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid != IID_IUnknown) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++m_nRef; }
  ULONG Release() override { return --m_nRef; }  // lives on main's stack
  HRESULT OnStillEvent(HRESULT hrResult, const WCHAR* szPath) override {
    std::lock_guard<std::mutex> hold(m_lock);
    m_hrResult = hrResult;
    m_path = szPath ? szPath : u"";
    m_bHeard = true;
    m_changed.notify_all();
    return S_OK;
  }
  HRESULT OnProcessingRateLow(const FLOAT*) override { return S_OK; }
  // False when no still was reported within ms.
  bool Wait(DWORD ms, HRESULT* phr, std::u16string* pPath) {
    std::unique_lock<std::mutex> hold(m_lock);
    if (!m_changed.wait_for(hold, std::chrono::milliseconds(ms), [this] { return m_bHeard; })) return false;
    m_bHeard = false;
    *phr = m_hrResult;
    *pPath = m_path;
    return true;
  }

 private:
  std::atomic<ULONG> m_nRef{1};
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_bHeard = false;
  HRESULT m_hrResult = S_OK;
  std::u16string m_path;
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

void PrintDevice(CTXVideoChat& chat) {
  CComPtr<ISetWebCameraProperty> pProperty =
      CameraInterface<ISetWebCameraProperty>(chat, IID_ISetWebCameraProperty);
  int nIndex = -1;
  WCHAR szName[256] = {};
  if (pProperty) {
    pProperty->GetNowSelectedVideoDevice(&nIndex);
    pProperty->GetRealVideoDeviceName(nIndex, szName);
  }
  std::printf("device: %d %s\n", nIndex, Narrow(szName).c_str());
}

// Picks the still pin's capability of that size and keeps it for the start.
HRESULT SetStillFormat(IStillStreamConfig* pStill, LONG nWidth, LONG nHeight) {
  INT nCount = 0;
  INT nSize = 0;
  HRESULT hr = pStill->GetStillNumberOfCapabilities(&nCount, &nSize);
  if (FAILED(hr)) return hr;
  std::vector<BYTE> caps(static_cast<size_t>(nSize > 128 ? nSize : 128));
  for (INT i = 0; i < nCount; ++i) {
    AM_MEDIA_TYPE* pmt = nullptr;
    if (FAILED(pStill->GetStillStreamCaps(i, &pmt, caps.data())) || !pmt) continue;
    const auto* pvih = pmt->formattype == FORMAT_VideoInfo && pmt->pbFormat
                           ? reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat)
                           : nullptr;
    hr = VFW_E_NO_ACCEPTABLE_TYPES;
    if (pvih && pvih->bmiHeader.biWidth == nWidth && pvih->bmiHeader.biHeight == nHeight)
      hr = pStill->SetStillStreamFormat(pmt);
    DeleteMediaType(pmt);
    if (hr != VFW_E_NO_ACCEPTABLE_TYPES) return hr;
  }
  return VFW_E_NO_ACCEPTABLE_TYPES;
}

void PrintStillFormat(IStillStreamConfig* pStill) {
  AM_MEDIA_TYPE* pmt = nullptr;
  if (SUCCEEDED(pStill->GetStillStreamFormat(&pmt)) && pmt) {
    if (pmt->formattype == FORMAT_VideoInfo && pmt->pbFormat) {
      const auto* pvih = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat);
      std::printf("still format: %dx%d\n", pvih->bmiHeader.biWidth, pvih->bmiHeader.biHeight);
    }
    DeleteMediaType(pmt);
  }
}

// Runs one step; false when the client should stop waiting for frames and wait for the end.
bool RunStep(CTXVideoChat& chat, const TXStep& step, CTXStillSink* pSink, DWORD dwWait) {
  CComPtr<ISetWebCameraProperty> pProperty =
      CameraInterface<ISetWebCameraProperty>(chat, IID_ISetWebCameraProperty);
  switch (step.kind) {
    case TXStep::kStill: {
      CComPtr<IStillStreamConfig> pStill = CameraInterface<IStillStreamConfig>(chat, IID_IStillStreamConfig);
      HRESULT hr = pStill ? pStill->TakeStillPicture(step.path.c_str()) : E_NOINTERFACE;
      std::printf("still: 0x%08X\n", static_cast<unsigned>(hr));
      HRESULT hrSaved = E_FAIL;
      std::u16string path;
      if (SUCCEEDED(hr) && pSink->Wait(dwWait, &hrSaved, &path))
        std::printf("still saved: 0x%08X %s\n", static_cast<unsigned>(hrSaved), Narrow(path).c_str());
      return true;
    }
    case TXStep::kSwitch: {
      HRESULT hr = pProperty ? pProperty->SetVideoDevice(step.nDevice) : E_NOINTERFACE;
      std::printf("switch: 0x%08X\n", static_cast<unsigned>(hr));
      PrintDevice(chat);
      return true;
    }
    case TXStep::kUnplug: {
      int nIndex = -1;
      WCHAR szName[256] = {};
      WCHAR szPath[260] = {};
      if (pProperty) {
        pProperty->GetNowSelectedVideoDevice(&nIndex);
        pProperty->GetVideoDeviceNameAndPath(nIndex, szName, szPath);
      }
      bool bGone = tx::dshow::UnplugSyntheticDevice(szPath);
      std::printf("unplug: %s %s\n", bGone ? "done" : "failed", Narrow(szName).c_str());
      return !bGone;
    }
  }
  return true;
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
  std::vector<TXStep> steps;
  std::filesystem::path grab;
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
    } else if (!std::strcmp(a, "--still-format") && v &&
               std::sscanf(v, "%dx%d", &settings.nStillWidth, &settings.nStillHeight) == 2) {
      ++i;
    } else if (!std::strcmp(a, "--still") && v && std::strchr(v, ':')) {
      steps.push_back({TXStep::kStill, std::atoi(v), 0, Widen(std::strchr(v, ':') + 1)});
      ++i;
    } else if (!std::strcmp(a, "--switch") && v && std::strchr(v, ':')) {
      steps.push_back({TXStep::kSwitch, std::atoi(v), std::atoi(std::strchr(v, ':') + 1), {}});
      ++i;
    } else if (!std::strcmp(a, "--unplug") && v) {
      steps.push_back({TXStep::kUnplug, std::atoi(v), 0, {}});
      ++i;
    } else if (!std::strcmp(a, "--grab") && v) {
      grab = v;
      ++i;
    } else if (!std::strcmp(a, "--save") && v && std::strchr(v, ':')) {
      saves.emplace_back(std::atol(v), Widen(std::strchr(v, ':') + 1));
      ++i;
    } else {
      std::fprintf(stderr,
                   "usage: TXVideoChat --list | --device <name> [--size WxH] [--frames N] "
                   "[--timeout ms] [--save N:path]... [--not-im] [--effect class:path]... "
                   "[--stroke ARGB:x0,y0,x1,y1] [--timestamp ARGB] [--snapshot path] "
                   "[--still-format WxH] [--still N:path] [--switch N:index] [--unplug N] "
                   "[--grab folder]\n");
      return 2;
    }
  }

  // The camera may hold the sink until it goes, so the sink outlives the client.
  CTXStillSink sink;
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
  PrintDevice(chat);
  DWORD dwCookie = 0;
  CComPtr<IWebCamEffectSetting> pSinkHost;
  const bool bStill =
      std::any_of(steps.begin(), steps.end(), [](const TXStep& s) { return s.kind == TXStep::kStill; });
  if (bStill) {
    // The still path is built with the camera graph, so it is asked for before the start.
    CComPtr<IStillStreamConfig> pStill = CameraInterface<IStillStreamConfig>(chat, IID_IStillStreamConfig);
    pSinkHost = CameraInterface<IWebCamEffectSetting>(chat, IID_IWebCamEffectSetting);
    if (pSinkHost) pSinkHost->AdviseCallback(&sink, &dwCookie);
    if (pStill) {
      pStill->EnableStillPin(TRUE);
      if (settings.nStillWidth > 0) {
        hr = SetStillFormat(pStill, settings.nStillWidth, settings.nStillHeight);
        std::printf("still format set: 0x%08X\n", static_cast<unsigned>(hr));
      }
      PrintStillFormat(pStill);
    }
  }
  hr = chat.Negotiate(nWidth, nHeight);
  if (FAILED(hr)) {
    std::printf("error: format 0x%08X\n", static_cast<unsigned>(hr));
    return 1;
  }
  for (const auto& s : saves) chat.GetRenderer()->KeepFrame(s.first);
  if (!grab.empty()) chat.GetRenderer()->KeepFrame(CChatRenderer::kLatest);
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
  std::stable_sort(steps.begin(), steps.end(),
                   [](const TXStep& x, const TXStep& y) { return x.nFrame < y.nFrame; });
  const ULONGLONG ullEnd = GetTickCount64() + dwTimeout;
  auto left = [ullEnd] {
    ULONGLONG ullNow = GetTickCount64();
    return static_cast<DWORD>(ullNow < ullEnd ? ullEnd - ullNow : 0);
  };
  // A graph that does not run gets no frames: nothing to wait for.
  const bool bRunning = SUCCEEDED(chat.Run());
  bool bWaitForEnd = false;
  for (const TXStep& step : steps) {
    if (!bRunning || bWaitForEnd || chat.GetRenderer()->WaitForFrames(step.nFrame, left()) < step.nFrame)
      break;
    bWaitForEnd = !RunStep(chat, step, &sink, left());
  }
  if (bRunning && !bWaitForEnd && !grab.empty()) {
    std::error_code ec;
    while (chat.GetRenderer()->GetFrameCount() < nFrames && left() > 0 && !std::filesystem::exists(grab / "stop", ec)) {
      chat.GetRenderer()->WaitForFrames(chat.GetRenderer()->GetFrameCount() + 1, std::min<DWORD>(100, left()));
      if (!std::filesystem::exists(grab / "grab", ec)) continue;
      // Renamed into place, so that the reader never sees half a picture.
      const std::filesystem::path part = grab / "frame.part.png";
      if (SUCCEEDED(chat.SaveFrame(CChatRenderer::kLatest, Widen(part.string().c_str()).c_str())))
        std::filesystem::rename(part, grab / "frame.png", ec);
      std::filesystem::remove(grab / "grab", ec);
    }
    // Told to stop, the call got what it was asked for.
    if (std::filesystem::exists(grab / "stop", ec)) nFrames = chat.GetRenderer()->GetFrameCount();
  } else if (bRunning && !bWaitForEnd) {
    chat.GetRenderer()->WaitForFrames(nFrames, left());
  } else if (bWaitForEnd) {
    LONG nCode = chat.WaitForEnd(left());
    std::printf("end: %s\n", nCode == EC_ERRORABORT ? "abort" : nCode ? "other" : "none");
  }
  // A frame may arrive between the wait and this look; the client takes the number it asked for.
  LONG nGot = std::min(chat.GetRenderer()->GetFrameCount(), nFrames);
  if (!settings.snapshot.empty()) {
    CComPtr<IWebCamEffectSetting> pEffects =
        CameraInterface<IWebCamEffectSetting>(chat, IID_IWebCamEffectSetting);
    HRESULT hrShot = pEffects ? pEffects->TakeSnapshot(settings.snapshot.c_str()) : E_NOINTERFACE;
    std::printf("snapshot: 0x%08X\n", static_cast<unsigned>(hrShot));
  }
  chat.Stop();
  if (dwCookie) pSinkHost->UnadviseCallback(dwCookie);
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
