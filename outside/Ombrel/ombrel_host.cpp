// The effects host: a table of layers that the caller fills and places each frame, composited in
// placement order with the effects of our effect files.
#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "Interfaces/IOmbrelHost.h"
#include "outside/FxRuntime/effect.h"
#include "platform/base/base.h"

namespace fx {

namespace {

namespace fs = std::filesystem;

constexpr HRESULT kFail = E_FAIL;

std::string Native(LPCWSTR path) {
  return path ? tx::ToNativePath(path) : std::string();
}

std::optional<LoadedEffect> LoadEffect(LPCWSTR path, int64_t timeMs) {
  return fx::LoadEffect(Native(path), timeMs);
}

struct Layer {
  KVLayerDesc desc = {};
  void* pixels = nullptr;
  bool placed = false;
  Rect place;
  int placeOrder = 0;
  std::map<int, LoadedEffect> effects;  // by class
  std::set<int> refused;                // classes whose last load failed
  std::optional<LoadedEffect> avatar;
  Image picture;  // the pixels read for a frame, the storage kept for the next
};

class COmbrelHost final : public IOmbrelHost {
 public:
  HRESULT InitFrame(KVLayerDesc desc) override {
    if (desc.nWidth <= 0 || desc.nHeight <= 0) return E_INVALIDARG;
    m_frame = desc;
    return S_OK;
  }

  HRESULT EndFrame() override {
    for (auto& [id, layer] : m_layers) layer.placed = false;
    m_nextOrder = 0;
    return S_OK;
  }

  HRESULT Unused2() override { return E_NOTIMPL; }

  HRESULT CreateLayer(KVLayerDesc desc, void* pPixels, INT* pnLayerId) override {
    if (!pnLayerId) return E_POINTER;
    if (!ValidDesc(desc)) return E_INVALIDARG;
    INT id = m_nextId++;
    m_layers[id] = Layer{desc, pPixels};
    *pnLayerId = id;
    return S_OK;
  }

  HRESULT DestroyLayer(INT nLayerId) override { return m_layers.erase(nLayerId) ? S_OK : kFail; }

  HRESULT SetLayerPixels(INT nLayerId, void* pPixels) override {
    Layer* layer = Find(nLayerId);
    if (!layer) return kFail;
    layer->pixels = pPixels;
    return S_OK;
  }

  HRESULT PlaceLayer(INT nLayerId, FLOAT fLeft, FLOAT fRight, FLOAT fTop, FLOAT fBottom) override {
    Layer* layer = Find(nLayerId);
    if (!layer) return kFail;
    layer->placed = true;
    layer->place = Rect{fLeft, fRight, fTop, fBottom};
    layer->placeOrder = m_nextOrder++;
    return S_OK;
  }

  HRESULT Unused7() override { return E_NOTIMPL; }
  HRESULT Unused8() override { return E_NOTIMPL; }

  HRESULT Render(LONGLONG llTimeMs, void* pOut) override {
    std::vector<Layer*>& placed = m_placed;
    placed.clear();
    for (auto& [id, layer] : m_layers) {
      if (layer.placed && layer.pixels) placed.push_back(&layer);
    }
    std::sort(placed.begin(), placed.end(), [](Layer* a, Layer* b) { return a->placeOrder < b->placeOrder; });
    Layer* target = nullptr;
    int width = m_frame.nWidth, height = m_frame.nHeight;
    if (!pOut) {
      auto video = std::find_if(placed.begin(), placed.end(),
                                [](Layer* l) { return l->desc.nType == KV_LAYER_VIDEO; });
      if (video == placed.end()) return kFail;
      target = *video;
      width = target->desc.nWidth;
      height = target->desc.nHeight;
    } else if (width <= 0 || height <= 0) {
      return kFail;
    }
    Image& composite = m_composite;
    composite.width = width;
    composite.height = height;
    composite.pixels.resize(static_cast<size_t>(width) * height);
    // The drawing and the time stamp lie over every effect: overlay layers go on after the
    // frame effects, the other layers before them.
    bool filled = false;
    auto draw = [&](Layer* layer) {
      const KVLayerDesc& d = layer->desc;
      // An opaque bottom layer that covers the frame pixel for pixel is read straight into the
      // composite: the black below it and the copy are not needed.
      bool bottom = !filled && d.nFormat != KV_HOST_FORMAT_ARGB32 && d.nWidth == width &&
                    d.nHeight == height && FillsExactly(layer->place, width, height);
      if (!filled && !bottom) std::fill(composite.pixels.begin(), composite.pixels.end(), 0xFF000000u);
      filled = true;
      // A plain ARGB layer (the drawing and the time stamp) is drawn from its own rows.
      if (!bottom && d.nFormat == KV_HOST_FORMAT_ARGB32 && layer->effects.empty() && !layer->avatar &&
          d.nStride == d.nWidth * 4 && reinterpret_cast<uintptr_t>(layer->pixels) % alignof(uint32_t) == 0) {
        DrawInto(composite, PictureView{static_cast<const uint32_t*>(layer->pixels), d.nWidth, d.nHeight},
                 layer->place, true);
        return;
      }
      Image& picture = bottom ? composite : layer->picture;
      ReadPixels(layer->pixels, d.nWidth, d.nHeight, d.nStride, d.nFormat, picture);
      for (auto& [cls, effect] : layer->effects) Apply(effect, picture, llTimeMs);
      if (layer->avatar) Apply(*layer->avatar, picture, llTimeMs);
      if (!bottom) DrawInto(composite, picture, layer->place, d.nFormat == KV_HOST_FORMAT_ARGB32);
    };
    auto overlay = [](const Layer* layer) { return layer->desc.nType == KV_LAYER_OVERLAY; };
    for (Layer* layer : placed) {
      if (!overlay(layer)) draw(layer);
    }
    if (!filled) std::fill(composite.pixels.begin(), composite.pixels.end(), 0xFF000000u);
    filled = true;
    for (auto& [cls, effect] : m_frameEffects) Apply(effect, composite, llTimeMs);
    for (Layer* layer : placed) {
      if (overlay(layer)) draw(layer);
    }
    if (target) {
      WritePixels(composite, target->pixels, target->desc.nStride, target->desc.nFormat);
    } else {
      WritePixels(composite, pOut, width * 4, KV_HOST_FORMAT_RGB32);
    }
    return S_OK;
  }

  HRESULT LoadLayerEffect(INT nLayerId, LPCWSTR szPath, INT nClass, LONGLONG llTimeMs) override {
    Layer* layer = Find(nLayerId);
    if (!layer) return kFail;
    std::optional<LoadedEffect> effect = LoadEffect(szPath, llTimeMs);
    if (!effect) {
      layer->refused.insert(nClass);
      return kFail;
    }
    layer->refused.erase(nClass);
    layer->effects[nClass] = std::move(*effect);
    return S_OK;
  }

  HRESULT ClearLayerEffect(INT nLayerId, INT nClass) override {
    Layer* layer = Find(nLayerId);
    if (!layer) return kFail;
    layer->refused.erase(nClass);
    return layer->effects.erase(nClass) ? S_OK : S_FALSE;
  }

  HRESULT SetLayerEffectParam(INT nLayerId, INT nClass, INT nParam) override {
    Layer* layer = Find(nLayerId);
    if (!layer) return kFail;
    // A class whose last load failed keeps showing its previous effect, but the caller learns of
    // the failure here, since the load's own result is not passed back.
    auto it = layer->effects.find(nClass);
    if (it == layer->effects.end() || layer->refused.count(nClass)) return kFail;
    it->second.param = nParam;
    return S_OK;
  }

  HRESULT Unused13() override { return E_NOTIMPL; }

  HRESULT LoadFrameEffect(LPCWSTR szPath, INT nClass, LONGLONG llTimeMs) override {
    std::optional<LoadedEffect> effect = LoadEffect(szPath, llTimeMs);
    if (!effect) {
      m_refusedFrameEffects.insert(nClass);
      return kFail;
    }
    m_refusedFrameEffects.erase(nClass);
    m_frameEffects[nClass] = std::move(*effect);
    return S_OK;
  }

  HRESULT ClearFrameEffect(INT nClass) override {
    m_refusedFrameEffects.erase(nClass);
    return m_frameEffects.erase(nClass) ? S_OK : S_FALSE;
  }

  HRESULT SetFrameEffectParam(INT nClass, INT nParam) override {
    auto it = m_frameEffects.find(nClass);
    if (it == m_frameEffects.end() || m_refusedFrameEffects.count(nClass)) return kFail;
    it->second.param = nParam;
    return S_OK;
  }

  HRESULT Unused17() override { return E_NOTIMPL; }

  HRESULT IsEffectActive(LONGLONG llTimeMs, INT* pnActive) override {
    if (!pnActive) return E_POINTER;
    bool active = !m_frameEffects.empty();
    for (const auto& [id, layer] : m_layers)
      active = active || !layer.effects.empty() || layer.avatar.has_value();
    *pnActive = active ? 1 : 0;
    return S_OK;
  }

  HRESULT EnumAvatars(LPCWSTR szFolder, BYTE* pRecord, INT* pnIndex) override {
    if (!pnIndex) return E_POINTER;
    std::vector<fs::path> avatars = AvatarFiles(Native(szFolder));
    if (avatars.empty() && !fs::is_directory(Native(szFolder))) return kFail;
    if (!pRecord) {
      *pnIndex = static_cast<INT>(avatars.size());
      return S_OK;
    }
    if (*pnIndex < 0 || static_cast<size_t>(*pnIndex) >= avatars.size()) return E_INVALIDARG;
    const fs::path& file = avatars[static_cast<size_t>(*pnIndex)];
    std::optional<EffectSpec> spec = ReadEffectFile(file.string());
    if (!spec || spec->pictures.empty()) return kFail;
    std::memset(pRecord, 0, KV_AVATAR_RECORD_SIZE);
    auto put = [&](DWORD offset, const std::string& text) {
      lstrcpynW(reinterpret_cast<WCHAR*>(pRecord + offset), tx::FromUtf8(text).c_str(), 260);
    };
    put(KV_AVATAR_NAME_OFFSET, spec->name);
    put(KV_AVATAR_THUMBNAIL_OFFSET, spec->thumbnail.empty() ? spec->pictures.front() : spec->thumbnail);
    put(KV_AVATAR_MODEL_OFFSET, file.string());
    return S_OK;
  }

  HRESULT LoadAvatar(INT nLayerId, LPCWSTR szPath, INT* pnResult) override {
    if (pnResult) *pnResult = 0;
    HRESULT hr = SwitchAvatar(nLayerId, szPath);
    if (SUCCEEDED(hr) && pnResult) *pnResult = 1;
    return hr;
  }

  HRESULT UnloadAvatar(INT nLayerId) override {
    Layer* layer = Find(nLayerId);
    if (!layer) return kFail;
    if (!layer->avatar) return S_FALSE;
    layer->avatar.reset();
    return S_OK;
  }

  HRESULT SwitchAvatar(INT nLayerId, LPCWSTR szPath) override {
    Layer* layer = Find(nLayerId);
    if (!layer) return kFail;
    std::optional<LoadedEffect> avatar = LoadEffect(szPath, 0);
    if (!avatar || avatar->spec.kind != EffectKind::kAvatar) return kFail;
    layer->avatar = std::move(*avatar);
    return S_OK;
  }

  // There is no face tracking to display; the switch is kept.
  HRESULT SetDisplayTracking(BYTE bOn) override {
    m_displayTracking = bOn != 0;
    return S_OK;
  }

  INT IsLayer(INT nLayerId) override { return Find(nLayerId) ? 1 : 0; }

  HRESULT Unused25() override { return E_NOTIMPL; }

  HRESULT IsAvatarLoaded(INT nLayerId, INT* pnLoaded) override {
    if (!pnLoaded) return E_POINTER;
    Layer* layer = Find(nLayerId);
    if (!layer) return kFail;
    *pnLoaded = layer->avatar ? 1 : 0;
    return S_OK;
  }

  HRESULT Unused27() override { return E_NOTIMPL; }
  HRESULT Unused28() override { return E_NOTIMPL; }

  HRESULT GetLayerDesc(INT nLayerId, KVLayerDesc* pDesc) override {
    Layer* layer = Find(nLayerId);
    if (!layer) return kFail;
    if (!pDesc) return E_POINTER;
    *pDesc = layer->desc;
    return S_OK;
  }

 private:
  static bool ValidDesc(const KVLayerDesc& d) {
    bool format = d.nFormat == KV_HOST_FORMAT_RGB24 || d.nFormat == KV_HOST_FORMAT_RGB32 ||
                  d.nFormat == KV_HOST_FORMAT_ARGB32;
    int bytes = d.nFormat == KV_HOST_FORMAT_RGB24 ? 3 : 4;
    return format && d.nWidth >= 0 && d.nHeight >= 0 && d.nWidth <= 8192 && d.nHeight <= 8192 &&
           d.nStride >= d.nWidth * bytes;
  }

  Layer* Find(INT id) {
    auto it = m_layers.find(id);
    return it == m_layers.end() ? nullptr : &it->second;
  }

  // Avatars are the folders below the avatar folder whose "avatar.fx" reads as an avatar, by folder
  // name; a folder with another file there is left out, so the count and the records agree.
  static std::vector<fs::path> AvatarFiles(const std::string& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      fs::path file = entry.path() / "avatar.fx";
      if (!entry.is_directory(ec) || !fs::is_regular_file(file, ec)) continue;
      std::optional<EffectSpec> spec = ReadEffectFile(file.string());
      if (spec && spec->kind == EffectKind::kAvatar) files.push_back(file);
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  KVLayerDesc m_frame = {};
  std::map<INT, Layer> m_layers;
  std::map<int, LoadedEffect> m_frameEffects;
  std::vector<Layer*> m_placed;  // kept between frames with the composite to spare allocations
  Image m_composite;
  std::set<int> m_refusedFrameEffects;
  INT m_nextId = 1;
  int m_nextOrder = 0;
  bool m_displayTracking = false;
};

}  // namespace

}  // namespace fx

extern "C" __attribute__((visibility("default"))) IOmbrelHost* GetOmbrelHost() {
  return new fx::COmbrelHost;
}

extern "C" __attribute__((visibility("default"))) void ReleaseOmbrelHost(IOmbrelHost* pHost) {
  delete static_cast<fx::COmbrelHost*>(pHost);
}
