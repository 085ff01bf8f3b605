// A call of the video-chat stand-in that runs until the test ends it through a folder, and the
// frames it saves there when asked: the picture the video chat receives.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Program/Helper/ImageHelper.h"
#include "outside/FxRuntime/effect.h"
#include "platform/base/wstr.h"
#include "platform/gdi/gdiplus.h"
#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"

namespace txtest {

// The stand-in's arguments for a call that runs until the test ends it through the folder.
inline std::vector<std::string> GrabbedCallArgs(const std::filesystem::path& folder) {
  return {TXVIDEOCHAT, "--device", "TX web camera filter", "--size", "320x240", "--frames", "1000000",
          "--timeout", "600000",   "--grab", folder.string()};
}

// The latest frame the stand-in received, top-down, once it has written it; empty when it does
// not in time.
inline fx::Image GrabFrame(const std::filesystem::path& folder) {
  fx::Image image;
  const std::filesystem::path picture = folder / "frame.png";
  std::filesystem::remove(picture);
  txtest::WriteFile(folder / "grab", "");
  if (!WaitFor([&] { return std::filesystem::exists(picture); }, std::chrono::seconds(30))) return image;
  StartupGdiplus();
  Gdiplus::Bitmap bitmap(tx::FromUtf8(picture.string()).c_str());
  const Gdiplus::Rect all(0, 0, static_cast<INT>(bitmap.GetWidth()), static_cast<INT>(bitmap.GetHeight()));
  Gdiplus::BitmapData data = {};
  if (bitmap.LockBits(&all, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppARGB, &data) != Gdiplus::Ok) return image;
  fx::ReadPixels(data.Scan0, static_cast<int>(data.Width), static_cast<int>(data.Height), data.Stride, 2, image);
  bitmap.UnlockBits(&data);
  return image;
}

}  // namespace txtest
