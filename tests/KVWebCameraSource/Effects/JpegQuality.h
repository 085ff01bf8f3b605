// The encoder quality a JPEG file was written with, read back from its quantisation tables.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/sandbox.h"

namespace txtest {

// The quantisation tables of a JPEG file, each as its 64 values.
inline std::vector<std::vector<int>> QuantTables(const std::string& bytes) {
  std::vector<std::vector<int>> tables;
  for (size_t i = 2; i + 4 <= bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) != 0xFF) break;
    unsigned marker = static_cast<unsigned char>(bytes[i + 1]);
    size_t length =
        static_cast<unsigned char>(bytes[i + 2]) * 256u + static_cast<unsigned char>(bytes[i + 3]);
    if (marker == 0xDA) break;
    if (marker == 0xDB) {
      for (size_t p = i + 4; p + 65 <= i + 2 + length; p += 65) {
        std::vector<int> table;
        for (size_t k = 0; k < 64; ++k) table.push_back(static_cast<unsigned char>(bytes[p + 1 + k]));
        tables.push_back(table);
      }
    }
    i += 2 + length;
  }
  return tables;
}

// The standard luminance table at a quality, as the JPEG reference encoder scales it.
inline std::vector<int> LuminanceTableAt(int quality) {
  static const int kBase[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
  int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
  std::vector<int> table;
  for (int v : kBase) table.push_back(std::clamp((v * scale + 50) / 100, 1, 255));
  return table;
}

inline bool HasLuminanceTableAt(const std::filesystem::path& file, int quality) {
  std::vector<int> want = LuminanceTableAt(quality);
  std::sort(want.begin(), want.end());
  for (std::vector<int> table : QuantTables(ReadFile(file))) {
    std::sort(table.begin(), table.end());
    if (table == want) return true;
  }
  return false;
}

}  // namespace txtest
