// The video-chat stand-in run as a process of its own over modules registered in the sandbox's
// registry, which the child shares, and the pictures it saves.
#pragma once

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dshow/devices.h"
#include "platform/gdi/gdiplus.h"
#include "platform/kernel/kernel.h"

namespace txe2e {

inline std::u16string Widen(const std::string& s) {
  std::u16string out;
  for (char c : s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

// Registers the module at that path in the sandbox's registry.
inline HRESULT Register(const std::filesystem::path& module) {
  using RegisterFn = HRESULT (*)();
  HMODULE hModule = LoadLibraryW(Widen(module.string()).c_str());
  if (!hModule) return E_FAIL;
  auto pRegister = reinterpret_cast<RegisterFn>(GetProcAddress(hModule, "DllRegisterServer"));
  return pRegister ? pRegister() : E_FAIL;
}

// Runs the client and answers its output; the exit code goes to *pnExit. A client that hangs is
// killed after a minute and reported with exit code 124.
inline std::string RunClient(const std::string& args, int* pnExit) {
  std::string command = std::string("timeout -k 5 60 '") + TXVIDEOCHAT + "' " + args + " 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  int status = pclose(pipe);
  *pnExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

struct SavedFrame {
  UINT width = 0;
  UINT height = 0;
  int64_t number = -1;
};

// The size of a saved picture and the frame number a synthetic camera drew into it (-1: none).
inline SavedFrame ReadSaved(const std::filesystem::path& path) {
  SavedFrame f;
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
  {
    Gdiplus::Bitmap picture(Widen(path.string()).c_str());
    f.width = picture.GetWidth();
    f.height = picture.GetHeight();
    Gdiplus::Rect rect(0, 0, static_cast<INT>(f.width), static_cast<INT>(f.height));
    Gdiplus::BitmapData data = {};
    if (f.width && picture.LockBits(&rect, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat24bppRGB, &data) ==
                       Gdiplus::Ok) {
      // The number reader takes a DIB: bottom-up rows.
      int stride = (static_cast<int>(f.width) * 3 + 3) & ~3;
      std::vector<BYTE> dib(static_cast<size_t>(stride) * f.height);
      for (UINT y = 0; y < f.height; ++y) {
        std::memcpy(dib.data() + static_cast<size_t>(f.height - 1 - y) * stride,
                    static_cast<const BYTE*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride,
                    f.width * 3);
      }
      picture.UnlockBits(&data);
      f.number = tx::dshow::ReadFrameNumber(dib.data(), MEDIASUBTYPE_RGB24, static_cast<int>(f.width),
                                            static_cast<int>(f.height), stride);
    }
  }
  Gdiplus::GdiplusShutdown(token);
  return f;
}

}  // namespace txe2e
