// The pixels of 32-bit DIB sections, top row first, as the player and media-information
// components exchange them with the programs.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/gdi/gdi.h"

namespace media {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, top row first
};

// Nullopt for anything but a 32-bit DIB section.
std::optional<Picture> ReadBitmap(HBITMAP bitmap);
// A new top-down 32-bit DIB section holding the picture; null when it cannot be made.
HBITMAP MakeBitmap(const Picture& picture);
// Copies the picture into a 32-bit DIB section of the same size; false otherwise.
bool WriteBitmap(HBITMAP bitmap, const Picture& picture);
// The size of a 32-bit DIB section; false for any other bitmap.
bool BitmapSize(HBITMAP bitmap, int* width, int* height);

}  // namespace media
