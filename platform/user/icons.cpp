#include "platform/user/icons.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#include "platform/base/resource.h"
#include "platform/base/file_bytes.h"
#include "platform/base/wstr.h"
#include "platform/kernel/kernel.h"
#include "platform/user/metrics.h"

namespace {

constexpr DWORD kResourceNameNotFound = 1814;

struct Icon {
  HBITMAP bitmap = nullptr;  // premultiplied 32-bit, top-down
  SIZE size{0, 0};
  bool shared = false;
};

struct Table {
  std::mutex lock;
  uintptr_t next = 0x40000000;  // apart from the standard cursors' small numbers
  std::map<uintptr_t, Icon> icons;
  std::map<std::tuple<HINSTANCE, UINT, int, int>, uintptr_t> shared;
};

Table& TheTable() {
  static auto* table = new Table;
  return *table;
}

// The bitmap at cx x cy (its own size when either is 0); the source goes when it is replaced.
HBITMAP Scaled(HBITMAP source, int cx, int cy) {
  BITMAP bm{};
  if (!source || !GetObjectW(source, sizeof bm, &bm)) return nullptr;
  int w = bm.bmWidth, h = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
  if (cx <= 0 || cy <= 0 || (cx == w && cy == h)) return source;
  HBITMAP out = tx::gdi::CreateDib32(cx, cy);
  if (!out) return nullptr;
  HDC from = CreateCompatibleDC(nullptr), to = CreateCompatibleDC(nullptr);
  HGDIOBJ oldFrom = SelectObject(from, source), oldTo = SelectObject(to, out);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 0xFF, AC_SRC_ALPHA};
  AlphaBlend(to, 0, 0, cx, cy, from, 0, 0, w, h, blend);
  SelectObject(from, oldFrom);
  SelectObject(to, oldTo);
  DeleteDC(from);
  DeleteDC(to);
  DeleteObject(source);
  return out;
}

HICON Store(HBITMAP bitmap, bool shared) {
  BITMAP bm{};
  if (!bitmap || !GetObjectW(bitmap, sizeof bm, &bm)) return nullptr;
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  uintptr_t handle = t.next++;
  t.icons[handle] = Icon{bitmap, SIZE{bm.bmWidth, bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight}, shared};
  return reinterpret_cast<HICON>(handle);
}

bool Find(HICON icon, Icon& out) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.icons.find(reinterpret_cast<uintptr_t>(icon));
  if (it == t.icons.end()) return false;
  out = it->second;
  return true;
}

using LoadDataFn = int (*)(const char* kind, UINT id, void* buf, int cb);

// The module that holds a module's icons: itself, or the resource module when it has none.
HINSTANCE IconModule(HINSTANCE instance) {
  if (GetProcAddress(instance, "TxLoadResourceData")) return instance;
  return GetProcAddress(AfxGetResourceHandle(), "TxLoadResourceData") ? AfxGetResourceHandle() : nullptr;
}

// The PNG bytes of an icon or bitmap ("icon", "bitmap").
std::vector<BYTE> ResourceData(HINSTANCE module, const char* kind, UINT id) {
  auto load = reinterpret_cast<LoadDataFn>(GetProcAddress(module, "TxLoadResourceData"));
  if (!load) return {};
  int size = load(kind, id, nullptr, 0);
  if (size <= 0) return {};
  std::vector<BYTE> data(static_cast<size_t>(size));
  if (load(kind, id, data.data(), size) != size) return {};
  return data;
}

std::vector<BYTE> FileData(LPCWSTR path) {
  std::vector<BYTE> data;
  tx::ReadFileBytes(tx::ToNativePath(path), &data);
  return data;
}

}  // namespace

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  if (type == IMAGE_BITMAP && name && ((flags & LR_LOADFROMFILE) || (instance && IS_INTRESOURCE(name)))) {
    std::vector<BYTE> data =
        (flags & LR_LOADFROMFILE)
            ? FileData(name)
            : ResourceData(IconModule(instance), "bitmap", static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)));
    HBITMAP picture = tx::gdi::CreateBitmapFromPicture(data.data(), data.size());
    HBITMAP bitmap = Scaled(picture, cx, cy);
    if (picture && bitmap != picture) DeleteObject(picture);
    if (!bitmap) SetLastError(ERROR_FILE_NOT_FOUND);
    return bitmap;
  }
  if (type != IMAGE_ICON || !name) return nullptr;
  if (flags & LR_DEFAULTSIZE) {
    if (cx == 0) cx = GetSystemMetrics(SM_CXICON);
    if (cy == 0) cy = GetSystemMetrics(SM_CYICON);
  }
  bool fromFile = flags & LR_LOADFROMFILE;
  if (!fromFile && (!instance || !IS_INTRESOURCE(name))) return nullptr;
  if (!fromFile) instance = IconModule(instance);
  auto id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
  bool shared = (flags & LR_SHARED) && !fromFile;
  auto key = std::make_tuple(instance, id, cx, cy);
  if (shared) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.shared.find(key);
    if (it != t.shared.end() && t.icons.count(it->second)) return reinterpret_cast<HANDLE>(it->second);
  }
  std::vector<BYTE> data = fromFile ? FileData(name) : ResourceData(instance, "icon", id);
  HBITMAP bitmap = Scaled(tx::gdi::CreateBitmapFromPicture(data.data(), data.size()), cx, cy);
  HICON icon = Store(bitmap, shared);
  if (!icon) {
    if (bitmap) DeleteObject(bitmap);
    SetLastError(kResourceNameNotFound);
    return nullptr;
  }
  if (shared) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    t.shared[key] = reinterpret_cast<uintptr_t>(icon);
  }
  return icon;
}

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
  return static_cast<HBITMAP>(LoadImageW(instance, name, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  return static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH, UINT flags) {
  Icon i;
  if (!dc || !Find(icon, i)) return FALSE;
  if (cx == 0) cx = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : i.size.cx;
  if (cy == 0) cy = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : i.size.cy;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, i.bitmap);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 0xFF, AC_SRC_ALPHA};
  BOOL ok = AlphaBlend(dc, x, y, cx, cy, mem, 0, 0, i.size.cx, i.size.cy, blend);
  SelectObject(mem, old);
  DeleteDC(mem);
  return ok;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
  return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}

HICON CopyIcon(HICON icon) {
  Icon i;
  BITMAP bm{};
  if (!Find(icon, i) || !GetObjectW(i.bitmap, sizeof bm, &bm) || !bm.bmBits) return nullptr;
  HBITMAP copy = tx::gdi::CreateDib32(i.size.cx, i.size.cy);
  BITMAP to{};
  if (!copy || !GetObjectW(copy, sizeof to, &to) || !to.bmBits) return nullptr;
  std::memcpy(to.bmBits, bm.bmBits, static_cast<size_t>(bm.bmWidthBytes) * static_cast<size_t>(i.size.cy));
  return Store(copy, false);
}

BOOL DestroyIcon(HICON icon) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.icons.find(reinterpret_cast<uintptr_t>(icon));
  if (it == t.icons.end()) return FALSE;
  if (it->second.shared) return TRUE;
  DeleteObject(it->second.bitmap);
  t.icons.erase(it);
  return TRUE;
}

namespace tx {

SIZE GetIconSize(HICON icon) {
  Icon i;
  return Find(icon, i) ? i.size : SIZE{0, 0};
}

bool GetIconPixels(HICON icon, SIZE* size, std::vector<uint32_t>* pixels) {
  Icon i;
  BITMAP bm{};
  if (!Find(icon, i) || !GetObjectW(i.bitmap, sizeof bm, &bm) || !bm.bmBits) return false;
  if (size) *size = i.size;
  if (!pixels) return true;
  pixels->resize(static_cast<size_t>(i.size.cx) * static_cast<size_t>(i.size.cy));
  for (int y = 0; y < i.size.cy; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(
        static_cast<const BYTE*>(bm.bmBits) + static_cast<size_t>(y) * static_cast<size_t>(bm.bmWidthBytes));
    for (int x = 0; x < i.size.cx; ++x) {
      uint32_t p = row[x], a = p >> 24;
      auto straight = [&](int shift) {
        return a ? std::min<uint32_t>(255, (((p >> shift) & 0xFF) * 255 + a / 2) / a) << shift : 0;
      };
      (*pixels)[static_cast<size_t>(y) * static_cast<size_t>(i.size.cx) + static_cast<size_t>(x)] =
          (a << 24) | straight(16) | straight(8) | straight(0);
    }
  }
  return true;
}

}  // namespace tx
