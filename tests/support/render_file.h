// A headless render handed from a child test to its parent through a file: the width, the
// height, then the pixels as the layer renders them.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/user/testing.h"
#include "tests/support/sandbox.h"

namespace txtest {

struct RenderFile {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  static void Write(const std::filesystem::path& file, const tx::RenderedWindow& render) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&render.width), sizeof render.width);
    out.write(reinterpret_cast<const char*>(&render.height), sizeof render.height);
    out.write(reinterpret_cast<const char*>(render.pixels.data()),
              static_cast<std::streamsize>(render.pixels.size() * sizeof(uint32_t)));
  }
  // False when the file is missing or its size does not match the size it gives.
  bool Read(const std::filesystem::path& file) {
    const std::string bytes = ReadFile(file);
    if (bytes.size() < 8) return false;
    std::memcpy(&width, bytes.data(), 4);
    std::memcpy(&height, bytes.data() + 4, 4);
    pixels.resize(static_cast<size_t>(width) * height);
    if (bytes.size() != 8 + pixels.size() * 4) return false;
    std::memcpy(pixels.data(), bytes.data() + 8, pixels.size() * 4);
    return true;
  }
  uint32_t Pixel(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

}  // namespace txtest
