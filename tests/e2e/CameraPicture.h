// What the synthetic camera shows, and how near a picture someone received comes to a render of it.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "outside/FxRuntime/effect.h"
#include "platform/dshow/device_list.h"

namespace txtest {

// The camera's picture as the synthetic camera draws it, top-down.
inline fx::Image CameraPicture(int nWidth, int nHeight) {
  std::vector<BYTE> bottomUp(static_cast<size_t>(nWidth) * nHeight * 4);
  tx::dshow::DrawSyntheticFrame({MEDIASUBTYPE_RGB32, nWidth, nHeight}, 0, bottomUp.data(),
                                static_cast<LONG>(bottomUp.size()));
  std::vector<BYTE> topDown(bottomUp.size());
  for (int y = 0; y < nHeight; ++y) {
    std::memcpy(&topDown[static_cast<size_t>(y) * nWidth * 4],
                &bottomUp[static_cast<size_t>(nHeight - 1 - y) * nWidth * 4], static_cast<size_t>(nWidth) * 4);
  }
  fx::Image image;
  fx::ReadPixels(topDown.data(), nWidth, nHeight, nWidth * 4, 2, image);
  return image;
}

// The mean difference per pixel between what was received (its pixel at a picture's place, FALSE
// where it has none) and the picture, within part and below the rows where the camera draws its
// frame number. Only red and green count: the camera's blue runs with its frame number, so a
// picture of a live camera matches a render of frame 0 in blue only a few frames in sixty-four.
inline double Distance(const std::function<bool(int x, int y, uint32_t* pPixel)>& received,
                       const fx::Image& picture, const fx::Rect& part = {}) {
  double dSum = 0;
  long nCount = 0;
  const int nTopRow = std::max(24, static_cast<int>(part.top * picture.height));
  const int nBottomRow = static_cast<int>(part.bottom * picture.height);
  for (int y = nTopRow; y < nBottomRow; y += 2) {
    for (int x = static_cast<int>(part.left * picture.width); x < static_cast<int>(part.right * picture.width);
         x += 2) {
      uint32_t a = 0;
      if (!received(x, y, &a)) continue;
      const uint32_t b = picture.At(x, y);
      for (int shift : {8, 16})
        dSum += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
      ++nCount;
    }
  }
  return nCount ? dSum / nCount : 1e9;
}

}  // namespace txtest
