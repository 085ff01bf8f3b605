#include "platform/user/clipboard.h"

#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/base/wstr.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/threads.h"
#include "platform/user/display.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

namespace {

HGLOBAL MakeBlock(const void* data, size_t size) {
  HGLOBAL h = GlobalAlloc(GHND, size);
  if (h && size) std::memcpy(GlobalLock(h), data, size);
  GlobalUnlock(h);
  return h;
}

std::vector<BYTE> BytesOf(HGLOBAL h) {
  const auto* p = static_cast<const BYTE*>(GlobalLock(h));
  std::vector<BYTE> bytes;
  if (p) bytes.assign(p, p + GlobalSize(h));
  GlobalUnlock(h);
  return bytes;
}

struct Clipboard {
  std::mutex lock;
  DWORD openThread = 0;
  HWND openWindow = nullptr;
  HWND owner = nullptr;
  bool changed = false;
  std::map<UINT, HANDLE> data;
};

Clipboard& TheClipboard() {
  static Clipboard* c = new Clipboard;
  return *c;
}

void FreeData(UINT format, HANDLE h) {
  if (format == CF_BITMAP)
    DeleteObject(h);
  else
    GlobalFree(h);
}

void EmptyLocked(Clipboard& c) {
  for (auto& [format, h] : c.data) FreeData(format, h);
  c.data.clear();
}

bool OpenByCaller(Clipboard& c) {
  return c.openThread == GetCurrentThreadId();
}

// A CF_DIB block (header and 32-bit bottom-up rows) of a bitmap.
HGLOBAL DibOfBitmap(HBITMAP bitmap) {
  BITMAP bm{};
  if (!GetObjectW(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = bm.bmWidth;
  info.bmiHeader.biHeight = bm.bmHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biSizeImage = static_cast<DWORD>(bm.bmWidth) * bm.bmHeight * 4;
  std::vector<BYTE> bytes(sizeof(BITMAPINFOHEADER) + info.bmiHeader.biSizeImage);
  HDC dc = CreateCompatibleDC(nullptr);
  GetDIBits(dc, bitmap, 0, static_cast<UINT>(bm.bmHeight), bytes.data() + sizeof(BITMAPINFOHEADER), &info,
            DIB_RGB_COLORS);
  DeleteDC(dc);
  std::memcpy(bytes.data(), &info.bmiHeader, sizeof(BITMAPINFOHEADER));
  return MakeBlock(bytes.data(), bytes.size());
}

HBITMAP BitmapOfDib(HGLOBAL dib) {
  std::vector<BYTE> bytes = BytesOf(dib);
  if (bytes.size() < sizeof(BITMAPINFOHEADER)) return nullptr;
  BITMAPINFO info{};
  std::memcpy(&info.bmiHeader, bytes.data(), sizeof(BITMAPINFOHEADER));
  const BITMAPINFOHEADER& h = info.bmiHeader;
  if (h.biWidth <= 0 || h.biHeight == 0 || (h.biBitCount != 24 && h.biBitCount != 32)) return nullptr;
  size_t offset = h.biSize + (h.biCompression == BI_BITFIELDS ? 12 : 0);
  size_t stride = ((static_cast<size_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
  size_t rows = static_cast<size_t>(h.biHeight < 0 ? -h.biHeight : h.biHeight);
  if (offset > bytes.size() || (bytes.size() - offset) / stride < rows) return nullptr;
  return CreateDIBitmap(nullptr, &info.bmiHeader, CBM_INIT, bytes.data() + offset, &info, DIB_RGB_COLORS);
}

// Offers what the program put there to the desktop once it closes the clipboard.
void Publish(const std::map<UINT, HANDLE>& data) {
  auto dib = data.find(CF_DIB);
  std::vector<BYTE> dibBytes;
  if (dib != data.end()) {
    dibBytes = BytesOf(dib->second);
  } else if (auto bm = data.find(CF_BITMAP); bm != data.end()) {
    HGLOBAL made = DibOfBitmap(static_cast<HBITMAP>(bm->second));
    dibBytes = BytesOf(made);
    GlobalFree(made);
  }
  std::u16string text;
  bool hasText = false;
  if (auto t = data.find(CF_UNICODETEXT); t != data.end()) {
    std::vector<BYTE> b = BytesOf(t->second);
    text.assign(reinterpret_cast<const char16_t*>(b.data()), b.size() / 2);
    hasText = true;
  } else if (auto a = data.find(CF_TEXT); a != data.end()) {
    std::vector<BYTE> b = BytesOf(a->second);
    text = tx::FromUtf8(std::string(reinterpret_cast<const char*>(b.data()), b.size()));
    hasText = true;
  }
  if (hasText) text = text.substr(0, text.find(u'\0'));
  if (!dibBytes.empty() || hasText)
    tx::user::PushDesktopClipboard(hasText ? &text : nullptr, dibBytes.empty() ? nullptr : &dibBytes);
}

}  // namespace

BOOL OpenClipboard(HWND owner) {
  Clipboard& c = TheClipboard();
  {
    std::lock_guard<std::mutex> guard(c.lock);
    if (c.openThread && !OpenByCaller(c)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    c.openThread = GetCurrentThreadId();
    c.openWindow = owner;
    c.changed = false;
  }
  std::u16string text;
  std::vector<BYTE> dib;
  if (tx::user::PullDesktopClipboard(&text, &dib)) {
    std::lock_guard<std::mutex> guard(c.lock);
    EmptyLocked(c);
    c.owner = nullptr;
    if (!text.empty()) c.data[CF_UNICODETEXT] = MakeBlock(text.c_str(), (text.size() + 1) * sizeof(char16_t));
    if (!dib.empty()) c.data[CF_DIB] = MakeBlock(dib.data(), dib.size());
  }
  return TRUE;
}

BOOL CloseClipboard() {
  Clipboard& c = TheClipboard();
  std::map<UINT, HANDLE> published;
  {
    std::lock_guard<std::mutex> guard(c.lock);
    if (!OpenByCaller(c)) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return FALSE;
    }
    c.openThread = 0;
    c.openWindow = nullptr;
    if (c.changed) published = c.data;
    c.changed = false;
    // The blocks stay the clipboard's: Publish only reads them while no one else can open it.
    if (!published.empty()) c.openThread = GetCurrentThreadId();
  }
  if (!published.empty()) {
    Publish(published);
    std::lock_guard<std::mutex> guard(c.lock);
    c.openThread = 0;
  }
  return TRUE;
}

BOOL EmptyClipboard() {
  Clipboard& c = TheClipboard();
  std::lock_guard<std::mutex> guard(c.lock);
  if (!OpenByCaller(c)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  EmptyLocked(c);
  c.owner = c.openWindow ? c.openWindow : reinterpret_cast<HWND>(static_cast<uintptr_t>(1));
  c.changed = true;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  Clipboard& c = TheClipboard();
  std::lock_guard<std::mutex> guard(c.lock);
  if (!OpenByCaller(c) || !data) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  if (auto it = c.data.find(format); it != c.data.end() && it->second != data) FreeData(format, it->second);
  c.data[format] = data;
  // A format set here replaces what another format would have stood in for.
  UINT twin = format == CF_DIB           ? CF_BITMAP
              : format == CF_BITMAP      ? CF_DIB
              : format == CF_TEXT        ? CF_UNICODETEXT
              : format == CF_UNICODETEXT ? CF_TEXT
                                         : 0;
  if (twin) {
    if (auto it = c.data.find(twin); it != c.data.end()) {
      FreeData(twin, it->second);
      c.data.erase(it);
    }
  }
  c.changed = true;
  return data;
}

HANDLE GetClipboardData(UINT format) {
  Clipboard& c = TheClipboard();
  std::lock_guard<std::mutex> guard(c.lock);
  if (!OpenByCaller(c)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  if (auto it = c.data.find(format); it != c.data.end()) return it->second;
  HANDLE made = nullptr;
  if (format == CF_DIB && c.data.count(CF_BITMAP))
    made = DibOfBitmap(static_cast<HBITMAP>(c.data[CF_BITMAP]));
  if (format == CF_BITMAP && c.data.count(CF_DIB)) made = BitmapOfDib(c.data[CF_DIB]);
  if (format == CF_UNICODETEXT && c.data.count(CF_TEXT)) {
    std::vector<BYTE> b = BytesOf(c.data[CF_TEXT]);
    std::u16string text = tx::FromUtf8(std::string(
        reinterpret_cast<const char*>(b.data()), strnlen(reinterpret_cast<const char*>(b.data()), b.size())));
    made = MakeBlock(text.c_str(), (text.size() + 1) * sizeof(char16_t));
  }
  if (format == CF_TEXT && c.data.count(CF_UNICODETEXT)) {
    std::vector<BYTE> b = BytesOf(c.data[CF_UNICODETEXT]);
    std::u16string wide(reinterpret_cast<const char16_t*>(b.data()), b.size() / 2);
    std::string text = tx::ToUtf8(wide.substr(0, wide.find(u'\0')));
    made = MakeBlock(text.c_str(), text.size() + 1);
  }
  if (made) c.data[format] = made;
  return made;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  Clipboard& c = TheClipboard();
  std::lock_guard<std::mutex> guard(c.lock);
  auto has = [&](UINT f) { return c.data.count(f) != 0; };
  switch (format) {
    case CF_DIB:
    case CF_BITMAP:
      return has(CF_DIB) || has(CF_BITMAP);
    case CF_TEXT:
    case CF_UNICODETEXT:
      return has(CF_TEXT) || has(CF_UNICODETEXT);
    default:
      return has(format);
  }
}

HWND GetClipboardOwner() {
  Clipboard& c = TheClipboard();
  std::lock_guard<std::mutex> guard(c.lock);
  return c.owner == reinterpret_cast<HWND>(static_cast<uintptr_t>(1)) ? nullptr : c.owner;
}
