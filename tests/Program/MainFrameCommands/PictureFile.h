// What a snapshot file shows of the synthetic camera.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/dshow/devices.h"
#include "platform/dshow/formats.h"
#include "platform/gdi/gdiplus.h"

namespace txtest {

// The camera's frame number drawn into the picture; -1 when it cannot be read.
inline int64_t FrameNumberIn(const std::filesystem::path& file) {
  Gdiplus::Bitmap picture(tx::FromUtf8(file.string()).c_str());
  const INT nWidth = static_cast<INT>(picture.GetWidth());
  const INT nHeight = static_cast<INT>(picture.GetHeight());
  if (nWidth <= 0 || nHeight <= 0) return -1;
  const Gdiplus::Rect whole(0, 0, nWidth, nHeight);
  Gdiplus::BitmapData data = {};
  if (picture.LockBits(&whole, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppRGB, &data) != Gdiplus::Ok)
    return -1;
  // The number is read from a bottom-up picture, as the camera's RGB formats are.
  std::vector<BYTE> bottomUp(static_cast<size_t>(nWidth) * nHeight * 4);
  for (INT y = 0; y < nHeight; ++y) {
    std::memcpy(&bottomUp[static_cast<size_t>(nHeight - 1 - y) * nWidth * 4],
                static_cast<const BYTE*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride,
                static_cast<size_t>(nWidth) * 4);
  }
  picture.UnlockBits(&data);
  return tx::dshow::ReadFrameNumber(bottomUp.data(), MEDIASUBTYPE_RGB32, nWidth, nHeight, nWidth * 4);
}

}  // namespace txtest
