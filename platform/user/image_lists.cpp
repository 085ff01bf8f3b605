#include "platform/user/image_lists.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace {

struct Entry {
  SIZE size;
  tx::ImageListDrawFn draw;
};

std::mutex g_lock;
uintptr_t g_next = 0x1000;
std::map<uintptr_t, std::shared_ptr<Entry>>& Lists() {
  static auto* lists = new std::map<uintptr_t, std::shared_ptr<Entry>>;
  return *lists;
}

std::shared_ptr<Entry> Find(HIMAGELIST list) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = Lists().find(reinterpret_cast<uintptr_t>(list));
  return it == Lists().end() ? nullptr : it->second;
}

}  // namespace

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  std::shared_ptr<Entry> e = Find(list);
  if (!e) return FALSE;
  if (cx) *cx = e->size.cx;
  if (cy) *cy = e->size.cy;
  return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST list, int image, HDC dc, int x, int y, UINT style) {
  std::shared_ptr<Entry> e = Find(list);
  return e && e->draw ? e->draw(image, dc, x, y, style) : FALSE;
}

namespace tx {

HIMAGELIST RegisterImageList(SIZE iconSize, ImageListDrawFn draw) {
  std::lock_guard<std::mutex> guard(g_lock);
  uintptr_t handle = g_next++;
  Lists()[handle] = std::make_shared<Entry>(Entry{iconSize, std::move(draw)});
  return reinterpret_cast<HIMAGELIST>(handle);
}

void UnregisterImageList(HIMAGELIST list) {
  std::lock_guard<std::mutex> guard(g_lock);
  Lists().erase(reinterpret_cast<uintptr_t>(list));
}

}  // namespace tx
