// TXVideoChat --list
// TXVideoChat --device <name> [--size WxH] [--frames N] [--timeout ms] [--save N:path]...
// Prints what it found and received, one "key: value" line each.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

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

}  // namespace

int main(int argc, char** argv) {
  bool bList = false;
  std::u16string device;
  LONG nWidth = 0;
  LONG nHeight = 0;
  LONG nFrames = 30;
  DWORD dwTimeout = 10000;
  std::vector<std::pair<LONG, std::u16string>> saves;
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
    } else if (!std::strcmp(a, "--save") && v && std::strchr(v, ':')) {
      saves.emplace_back(std::atol(v), Widen(std::strchr(v, ':') + 1));
      ++i;
    } else {
      std::fprintf(stderr,
                   "usage: TXVideoChat --list | --device <name> [--size WxH] [--frames N] "
                   "[--timeout ms] [--save N:path]...\n");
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
  LONG nGot = chat.Receive(nFrames, dwTimeout);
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
