// The media-information component: the thumbnails made of files, kept in memory by path with
// the file's modification time and size, so that a changed or replaced file is made again.
#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "Interfaces/IKVMediaInfoEngine.h"
#include "outside/MediaBitmap/media_bitmap.h"
#include "platform/dshow/baseclasses.h"

namespace {

namespace fs = std::filesystem;

// Enough for every file of a well-filled capture folder; the least recently used go first.
constexpr size_t kMaxThumbnails = 1024;
constexpr int kMaxSide = 1024;

struct Stamp {
  fs::file_time_type time;
  uintmax_t size = 0;
  bool operator==(const Stamp&) const = default;
};

// Empty for a null or empty path and for a file that can't be examined. A folder gets size 0, so
// only its time tells of a change.
std::optional<Stamp> StampOf(LPCWSTR path) {
  if (!path || !*path) return std::nullopt;
  fs::path file = tx::ToNativePath(path);
  std::error_code ec;
  Stamp stamp;
  stamp.time = fs::last_write_time(file, ec);
  if (ec) return std::nullopt;
  stamp.size = fs::is_regular_file(file, ec) ? fs::file_size(file, ec) : 0;
  // Covers both calls above: if the type check fails, file_size isn't called and the error
  // remains.
  if (ec) return std::nullopt;
  return stamp;
}

class CMediaInfoEngine final : public CUnknown, public IKVMediaInfoEngine {
 public:
  DECLARE_IUNKNOWN

  static CUnknown* CreateInstance(LPUNKNOWN pOuter, HRESULT* phr) {
    CUnknown* pObject = new CMediaInfoEngine(pOuter, phr);
    if (phr && FAILED(*phr)) {
      delete pObject;
      return nullptr;
    }
    return pObject;
  }

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // Both identifiers lead to the same interface.
    if (riid == IID_MediaInfoEngine || riid == IID_MediaInfoEngineCreate)
      return GetInterface(static_cast<IKVMediaInfoEngine*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  BOOL LookupThumbnail(LPCWSTR szPath, DWORD, DWORD, HBITMAP* phBitmap) override {
    if (!phBitmap) return FALSE;
    *phBitmap = nullptr;
    // Taken before the lock, so a slow disk doesn't hold up other threads.
    std::optional<Stamp> stamp = StampOf(szPath);
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_entries.find(szPath ? szPath : u"");
    if (it == m_entries.end()) return FALSE;
    // The file has changed or gone. The list node goes first, because its iterator is stored in
    // the map entry.
    if (!stamp || !(*stamp == it->second.stamp)) {
      m_order.erase(it->second.used);
      m_entries.erase(it);
      return FALSE;
    }
    // Marks the entry as most recently used. Splicing moves the node without invalidating the
    // stored iterator.
    m_order.splice(m_order.end(), m_order, it->second.used);
    *phBitmap = media::MakeBitmap(it->second.picture);
    return *phBitmap != nullptr;
  }

  // The two numbers are ignored here and in LookupThumbnail: a path has one thumbnail, whatever
  // size is asked for.
  BOOL StoreThumbnail(LPCWSTR szPath, DWORD, DWORD, HBITMAP hBitmap) override {
    std::optional<Stamp> stamp = StampOf(szPath);
    std::optional<media::Picture> picture = media::ReadBitmap(hBitmap);
    if (!stamp || !picture || picture->width > kMaxSide || picture->height > kMaxSide) return FALSE;
    std::lock_guard<std::mutex> hold(m_lock);
    // A null path can't get here, since it yields no stamp.
    std::u16string key = szPath;
    auto it = m_entries.find(key);
    // Removing the old entry first means that replacing one of 1024 leaves 1023, and no other
    // thumbnail is pushed out.
    if (it != m_entries.end()) {
      m_order.erase(it->second.used);
      m_entries.erase(it);
    }
    if (m_entries.size() >= kMaxThumbnails) {
      // The map is erased first, as the key it needs lives in the list node that pop_front
      // destroys.
      m_entries.erase(m_order.front());
      m_order.pop_front();
    }
    // Added before the entry is built, so that std::prev(end) is this key's node.
    m_order.push_back(key);
    m_entries[key] = Entry{*stamp, std::move(*picture), std::prev(m_order.end())};
    return TRUE;
  }

 private:
  CMediaInfoEngine(LPUNKNOWN pOuter, HRESULT* phr) : CUnknown(u"Korvane Media Information", pOuter, phr) {}

  struct Entry {
    Stamp stamp;
    media::Picture picture;
    std::list<std::u16string>::iterator used;
  };
  // Guards both containers, which must hold the same keys.
  std::mutex m_lock;
  std::map<std::u16string, Entry> m_entries;
  std::list<std::u16string> m_order;  // least recently used first
};

}  // namespace

// The base classes' class factory code finds the component through g_Templates and g_cTemplates,
// so both names must stay.
CFactoryTemplate g_Templates[] = {
    {u"Korvane Media Information", &CLSID_MediaInfoEngine, CMediaInfoEngine::CreateInstance, nullptr,
     nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

STDAPI DllRegisterServer() {
  return AMovieDllRegisterServer2(TRUE);
}

STDAPI DllUnregisterServer() {
  return AMovieDllRegisterServer2(FALSE);
}
