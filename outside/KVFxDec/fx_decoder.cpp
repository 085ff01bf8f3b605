// The effect decoder: lists the effect files of effect folders and draws each over the latest
// camera picture, small, with the same effect runtime that the effects host draws them with.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Interfaces/IKVFxDec.h"
#include "outside/FxRuntime/effect.h"
#include "platform/base/base.h"

namespace fx {

namespace {

namespace fs = std::filesystem;

// Bounds that keep a folder of junk from holding the program up.
constexpr size_t kMaxFilesPerWalk = 4096;
// The root's own entries are at depth 0, so folders at depths 0 to 3 are entered and a file can
// lie at most four folders below the root.
constexpr int kMaxDepth = 4;
constexpr int kMaxCamera = 4096;
constexpr int kMaxStyle = 1024;
// Pictures are kept no larger than this on their longer side: thumbnails never need more.
constexpr int kMaxPicture = 256;
// An emotion's thumbnail shows the animation this far in.
constexpr int64_t kEmotionShownAtMs = 0;

// The extension is matched in any case. The lambda takes unsigned char because std::tolower is
// undefined for negative char values, which bytes of a UTF-8 name can be.
bool IsEffectFile(const fs::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".fx";
}

// The effect files below the root, in path order; avatars are the avatar enumerator's.
std::vector<fs::path> EffectFiles(const fs::path& root) {
  std::vector<fs::path> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
  // Errors go to ec rather than being thrown: a failed open or step ends the walk, and the files
  // found so far are still returned.
  for (; !ec && it != end && files.size() < kMaxFilesPerWalk; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    std::error_code type;
    if (entry.is_directory(type)) {
      // This must come before the increment, since it only stops the descent into the entry the
      // iterator stands on.
      if (it.depth() >= kMaxDepth || entry.path().filename() == "Avatar_Models")
        it.disable_recursion_pending();
      continue;
    }
    if (entry.is_regular_file(type) && IsEffectFile(entry.path())) files.push_back(entry.path());
  }
  // Directory order is unspecified; sorting gives callers the same sequence for the same set of
  // files.
  std::sort(files.begin(), files.end());
  return files;
}

// Scales in place so that the longer side becomes kMaxPicture: 1920x1080 gives 256 and 1080 * 256
// / 1920 = 144. The floor of 1 matters for thin strips: 1000x2 would otherwise get a height of 0.
void Shrink(Image& picture) {
  int longer = std::max(picture.width, picture.height);
  if (longer <= kMaxPicture) return;
  Image small;
  small.width = std::max(1, picture.width * kMaxPicture / longer);
  small.height = std::max(1, picture.height * kMaxPicture / longer);
  small.pixels.assign(static_cast<size_t>(small.width) * small.height, 0);
  // Copying (not blending) keeps the alpha of the picture.
  DrawInto(small, picture, Rect{}, false);
  for (size_t i = 0; i < small.pixels.size(); ++i) {
    // DrawInto made the copy opaque; the alpha is sampled from the picture's nearest pixel.
    int x = static_cast<int>(i % static_cast<size_t>(small.width)) * picture.width / small.width;
    // Rounding down keeps the sample inside the picture: with 1080 rows shrunk to 144, the last
    // row, 143, reads row 1072.
    int y = static_cast<int>(i / static_cast<size_t>(small.width)) * picture.height / small.height;
    small.pixels[i] = (small.pixels[i] & 0x00FFFFFFu) | (picture.At(x, y) & 0xFF000000u);
  }
  picture = std::move(small);
}

// An effect found by a walk, with what its entry reports and its rendered thumbnail.
struct Listed {
  // Number of the walk that found the effect, by which Unregister removes it.
  DWORD cookie = 0;
  std::string native;
  std::u16string path, group, thumbnailPath, classId;
  LONGLONG value = 0;
  INT state = KVFX_ENTRY_USABLE;
  std::optional<LoadedEffect> effect;  // loaded at the first render
  // Set when loading fails and not cleared by Reset, so a broken file isn't read again at each
  // render.
  bool unloadable = false;
  // True while the thumbnail matches the current m_camera.
  bool rendered = false;
  Image thumbnail;
};

// A view of a Listed, not a copy: the strings it returns belong to that Listed. EnumEffects moves
// the Listed away after the callback, so neither the entry nor its pointers may be kept beyond it.
class CEffectEntry final : public IKVFxEffectEntry {
 public:
  explicit CEffectEntry(const Listed& listed) : m_listed(listed) {}
  LPCWSTR GetPath() override { return m_listed.path.c_str(); }
  LPCWSTR GetGroup() override { return m_listed.group.c_str(); }
  LPCWSTR GetThumbnailPath() override { return m_listed.thumbnailPath.c_str(); }
  LPCWSTR GetExtraText() override { return u""; }
  LPCWSTR GetClassId() override { return m_listed.classId.c_str(); }
  LONGLONG GetValue() override { return m_listed.value; }
  LONGLONG Unused6() override { return 0; }
  LONGLONG Unused7() override { return 0; }
  INT GetState() override { return m_listed.state; }

 private:
  const Listed& m_listed;
};

Listed Describe(const fs::path& file) {
  Listed listed;
  listed.native = file.lexically_normal().string();
  listed.path = tx::FromUtf8(listed.native);
  std::optional<EffectSpec> spec = ReadEffectFile(listed.native);
  // A name that is not UTF-8 cannot be opened again from its UTF-16 path.
  bool named = tx::ToUtf8(listed.path) == listed.native;
  // Such a file still gets an entry, named by its stem and marked unusable, so the caller can show
  // it. EnumEffects doesn't keep it for rendering.
  if (!spec || !named) {
    listed.group = tx::FromUtf8(file.stem().string());
    listed.state = KVFX_ENTRY_UNUSABLE;
    return listed;
  }
  listed.group = tx::FromUtf8(spec->name);
  listed.classId = tx::FromUtf8(spec->classId);
  // The effect's own thumbnail comes first, then its first picture. With neither, the path stays
  // empty and GetThumbnail has no still to fall back on.
  std::string thumbnail = !spec->thumbnail.empty() ? spec->thumbnail
                          : spec->pictures.empty() ? ""
                                                   : spec->pictures.front();
  listed.thumbnailPath = tx::FromUtf8(thumbnail);
  // The value means different things by kind: the duration for an emotion, the file size in bytes
  // for the rest, or 0 if the size can't be read.
  if (spec->kind == EffectKind::kEmotion) {
    listed.value = spec->duration;
  } else {
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    listed.value = ec ? 0 : static_cast<LONGLONG>(size);
  }
  return listed;
}

class CKVFxDec final : public IKVFxDec {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IKVFxDec) {
      *ppv = static_cast<IKVFxDec*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    // The result of the decrement is kept because m_refs can't be read again once the object may
    // be deleted.
    ULONG refs = --m_refs;
    if (refs == 0) delete this;
    return refs;
  }

  HRESULT EnumEffects(LPCWSTR szFolder, PFN_KVFxEnumEffect pfnCallback, LPVOID pContext,
                      DWORD* pdwCookie) override {
    // Cleared first, so every early return leaves 0. Real cookies start at 1.
    if (pdwCookie) *pdwCookie = 0;
    if (!szFolder || !pfnCallback) return E_POINTER;
    fs::path folder = tx::ToUtf8(szFolder);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return S_FALSE;
    // A folder holding an "Effects" folder is taken as its parent, and only that subfolder is
    // walked.
    if (fs::is_directory(folder / "Effects", ec)) folder /= "Effects";
    DWORD cookie = m_nextCookie++;
    for (const fs::path& file : EffectFiles(folder)) {
      Listed listed = Describe(file);
      // Stills are shown by the programs themselves, in no effect list.
      if (listed.state == KVFX_ENTRY_USABLE && listed.classId.empty()) continue;
      listed.cookie = cookie;
      CEffectEntry entry(listed);
      pfnCallback(&entry, pContext);
      // An effect reached twice keeps its first listing and thumbnail.
      if (listed.state == KVFX_ENTRY_USABLE) m_listed.try_emplace(listed.path, std::move(listed));
    }
    if (pdwCookie) *pdwCookie = cookie;
    return S_OK;
  }

  HRESULT SetIconStyle(const KVFxIconStyle* pStyle) override {
    if (!pStyle) return E_POINTER;
    if (pStyle->nWidth <= 0 || pStyle->nHeight <= 0 || pStyle->nWidth > kMaxStyle ||
        pStyle->nHeight > kMaxStyle)
      return E_INVALIDARG;
    if (pStyle->nWidth != m_width || pStyle->nHeight != m_height) {
      m_width = pStyle->nWidth;
      m_height = pStyle->nHeight;
      // Thumbnails rendered for the old size are dropped; setting the same size again keeps them.
      Reset();
    }
    return S_OK;
  }

  HRESULT RenderThumbnails(INT nWidth, INT nHeight, const void* pPixels, DWORD /*dwReserved*/) override {
    if (!pPixels) return E_POINTER;
    if (nWidth <= 0 || nHeight <= 0 || nWidth > kMaxCamera || nHeight > kMaxCamera) return E_INVALIDARG;
    Image camera;
    ReadPixels(pPixels, nWidth, nHeight, nWidth * 4, 2, camera);
    // The camera picture is brought to the style's size once here, and each effect then starts
    // from a copy of it.
    m_camera.width = m_width;
    m_camera.height = m_height;
    m_camera.pixels.assign(static_cast<size_t>(m_width) * m_height, 0xFF000000u);
    DrawInto(m_camera, camera, Rect{}, false);
    m_hasCamera = true;
    for (auto& [path, listed] : m_listed) {
      // Without this, Render would return early and keep the thumbnail of the previous camera
      // picture.
      listed.rendered = false;
      Render(listed);
    }
    return S_OK;
  }

  // S_OK means the effect drawn over the camera picture, S_FALSE the still picture instead, and
  // E_FAIL an unlisted path or no picture at all.
  HRESULT GetThumbnail(LPCWSTR szPath, INT nWidth, INT nHeight, void* pPixels) override {
    if (!szPath || !pPixels) return E_POINTER;
    if (nWidth <= 0 || nHeight <= 0 || nWidth > kMaxStyle || nHeight > kMaxStyle) return E_INVALIDARG;
    // The path is normalised as Describe does it, so "a/./b.fx" finds the effect listed as
    // "a/b.fx".
    auto it = m_listed.find(tx::FromUtf8(fs::path(tx::ToUtf8(szPath)).lexically_normal().string()));
    if (it == m_listed.end()) return E_FAIL;
    Listed& listed = it->second;
    Image out;
    out.width = nWidth;
    out.height = nHeight;
    out.pixels.assign(static_cast<size_t>(nWidth) * nHeight, 0xFF000000u);
    HRESULT hr = S_OK;
    // Render draws here if needed, which covers effects listed after the last RenderThumbnails and
    // those cleared by Reset.
    if (m_hasCamera && Render(listed)) {
      DrawInto(out, listed.thumbnail, Rect{}, false);
    } else {
      std::optional<Image> picture =
          listed.thumbnailPath.empty() ? std::nullopt : LoadPicture(tx::ToUtf8(listed.thumbnailPath));
      if (!picture) return E_FAIL;
      // The still is blended over the opaque black fill, so its transparent parts come out black.
      DrawInto(out, *picture, Rect{}, true);
      hr = S_FALSE;
    }
    WritePixels(out, pPixels, nWidth * 4, 2);
    return hr;
  }

  // Loaded effects and the camera picture stay, so the next request draws again without reading
  // the effect file.
  HRESULT Reset() override {
    for (auto& [path, listed] : m_listed) {
      listed.rendered = false;
      listed.thumbnail = Image{};
    }
    return S_OK;
  }

  HRESULT Unregister(DWORD dwCookie) override {
    size_t before = m_listed.size();
    std::erase_if(m_listed, [dwCookie](const auto& item) { return item.second.cookie == dwCookie; });
    return m_listed.size() < before ? S_OK : S_FALSE;
  }

 private:
  // Private, so the object can only be destroyed through Release.
  ~CKVFxDec() = default;

  // Returns true if the thumbnail is up to date. The effect is loaded on first use and kept for
  // later camera pictures.
  bool Render(Listed& listed) {
    if (listed.rendered) return true;
    if (listed.unloadable || !m_hasCamera) return false;
    if (!listed.effect) {
      listed.effect = LoadEffect(listed.native, 0);
      if (!listed.effect) {
        listed.unloadable = true;
        return false;
      }
      // Done once at loading, so each later render works with the small pictures.
      for (Image& picture : listed.effect->pictures) Shrink(picture);
    }
    // Apply draws onto the picture it is given, so it gets a copy and m_camera stays clean for the
    // next effect.
    listed.thumbnail = m_camera;
    Apply(*listed.effect, listed.thumbnail, kEmotionShownAtMs);
    listed.rendered = true;
    return true;
  }

  // Starts at 1, the creator's own reference.
  std::atomic<ULONG> m_refs{1};
  std::map<std::u16string, Listed> m_listed;  // by path
  DWORD m_nextCookie = 1;
  int m_width = 80, m_height = 60;
  Image m_camera;  // the latest camera picture at the style's size
  bool m_hasCamera = false;
};

}  // namespace

}  // namespace fx

extern "C" __attribute__((visibility("default"))) HRESULT KVFxDecCreateInstance(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  auto* decoder = new fx::CKVFxDec;
  HRESULT hr = decoder->QueryInterface(riid, ppv);
  // Gives up the creator's reference. After a successful query the count goes from 2 to 1 and the
  // caller owns the object; after a failed one it goes from 1 to 0 and the object is deleted.
  decoder->Release();
  return hr;
}
