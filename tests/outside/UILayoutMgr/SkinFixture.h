// Small skins made by the tests: layout files, BMP pictures of known colours, and a capture of
// the traces the libraries write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "platform/base/debug.h"
#include "platform/base/wstr.h"
#include "platform/gdi/gdi.h"
#include "tests/support/sandbox.h"

namespace skintest {

// A 24-bit picture whose pixel (x, y) is colour(x, y) as 0xRRGGBB.
inline void WriteBmp(const std::filesystem::path& path, int w, int h,
                     const std::function<uint32_t(int, int)>& colour) {
  int stride = (w * 3 + 3) & ~3;
  std::string bytes(54 + static_cast<size_t>(stride) * h, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, static_cast<uint32_t>(bytes.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  bytes[26] = 1;
  bytes[28] = 24;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t c = colour(x, y);
      size_t at = 54 + static_cast<size_t>(h - 1 - y) * stride + x * 3;
      bytes[at] = static_cast<char>(c);
      bytes[at + 1] = static_cast<char>(c >> 8);
      bytes[at + 2] = static_cast<char>(c >> 16);
    }
  }
  std::filesystem::create_directories(path.parent_path());
  txtest::WriteFile(path, bytes);
}

inline void WriteSolidBmp(const std::filesystem::path& path, int w, int h, uint32_t rgb) {
  WriteBmp(path, w, h, [rgb](int, int) { return rgb; });
}

inline std::u16string W(const std::filesystem::path& p) {
  return tx::FromUtf8(p.string());
}

// The colour of a bitmap's pixel as 0xRRGGBB.
inline uint32_t PixelOf(HBITMAP bitmap, int x, int y) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  COLORREF c = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return (static_cast<uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// Everything written to the debugger output while it lives.
class TraceCapture {
 public:
  TraceCapture() {
    m_previous = tx::SetDebugSink([this](std::u16string_view text) {
      std::lock_guard<std::mutex> g(m_lock);
      m_text += tx::ToUtf8(text);
    });
  }
  ~TraceCapture() { tx::SetDebugSink(m_previous); }
  std::string Text() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_text;
  }

 private:
  tx::DebugSink m_previous;
  std::mutex m_lock;
  std::string m_text;
};

}  // namespace skintest
