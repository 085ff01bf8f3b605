// The effects host: the object that the effects library "Ombrel" hands out. It is not a COM
// interface: no reference counting, it is given back through the library's release export, and it
// is called from one thread at a time. The operations are declared in slot order; the unnamed
// slots exist but are not called.
#pragma once

#include "platform/base/base.h"

#pragma pack(push, 4)
// What the host is told about a layer (and, for InitFrame, about the output frame).
struct KVLayerDesc {
  INT nType;    // KV_LAYER_*
  INT nFormat;  // KV_HOST_FORMAT_*
  INT nWidth;
  INT nHeight;
  INT nStride;  // bytes per row
  INT nExtra1;  // 0 for layers; InitFrame repeats the width
  INT nExtra2;  // 0 for layers; InitFrame repeats the height
};
#pragma pack(pop)
static_assert(sizeof(KVLayerDesc) == 28);

inline bool operator==(const KVLayerDesc& a, const KVLayerDesc& b) {
  return a.nType == b.nType && a.nFormat == b.nFormat && a.nWidth == b.nWidth && a.nHeight == b.nHeight &&
         a.nStride == b.nStride && a.nExtra1 == b.nExtra1 && a.nExtra2 == b.nExtra2;
}

constexpr INT KV_LAYER_VIDEO = 1;
constexpr INT KV_LAYER_SHARED_PICTURE = 2;
constexpr INT KV_LAYER_OVERLAY = 4;
constexpr INT KV_LAYER_PICTURE = 6;

constexpr INT KV_HOST_FORMAT_RGB24 = 1;
constexpr INT KV_HOST_FORMAT_RGB32 = 2;
constexpr INT KV_HOST_FORMAT_ARGB32 = 5;

// An avatar record: name, thumbnail path and model path (WCHAR[260] each), then bytes of the host's.
constexpr DWORD KV_AVATAR_RECORD_SIZE = 3120;
constexpr DWORD KV_AVATAR_NAME_OFFSET = 0;
constexpr DWORD KV_AVATAR_THUMBNAIL_OFFSET = 520;
constexpr DWORD KV_AVATAR_MODEL_OFFSET = 1040;

class IOmbrelHost {
 public:
  virtual HRESULT InitFrame(KVLayerDesc desc) = 0;                                                     // 0
  virtual HRESULT EndFrame() = 0;                                                                      // 1
  virtual HRESULT Unused2() = 0;                                                                       // 2
  virtual HRESULT CreateLayer(KVLayerDesc desc, void* pPixels, INT* pnLayerId) = 0;                    // 3
  virtual HRESULT DestroyLayer(INT nLayerId) = 0;                                                      // 4
  virtual HRESULT SetLayerPixels(INT nLayerId, void* pPixels) = 0;                                     // 5
  virtual HRESULT PlaceLayer(INT nLayerId, FLOAT fLeft, FLOAT fRight, FLOAT fTop, FLOAT fBottom) = 0;  // 6
  virtual HRESULT Unused7() = 0;                                                                       // 7
  virtual HRESULT Unused8() = 0;                                                                       // 8
  // Composites the layers placed in this frame into pOut (the frame's size, 32-bit, top-down), or,
  // with pOut null, into the first video layer placed in this frame.
  virtual HRESULT Render(LONGLONG llTimeMs, void* pOut) = 0;                                         // 9
  virtual HRESULT LoadLayerEffect(INT nLayerId, LPCWSTR szPath, INT nClass, LONGLONG llTimeMs) = 0;  // 10
  virtual HRESULT ClearLayerEffect(INT nLayerId, INT nClass) = 0;                                    // 11
  virtual HRESULT SetLayerEffectParam(INT nLayerId, INT nClass, INT nParam) = 0;                     // 12
  virtual HRESULT Unused13() = 0;                                                                    // 13
  virtual HRESULT LoadFrameEffect(LPCWSTR szPath, INT nClass, LONGLONG llTimeMs) = 0;                // 14
  virtual HRESULT ClearFrameEffect(INT nClass) = 0;                                                  // 15
  virtual HRESULT SetFrameEffectParam(INT nClass, INT nParam) = 0;                                   // 16
  virtual HRESULT Unused17() = 0;                                                                    // 17
  virtual HRESULT IsEffectActive(LONGLONG llTimeMs, INT* pnActive) = 0;                              // 18
  // With pRecord null writes the number of avatars into *pnIndex; else fills record *pnIndex.
  virtual HRESULT EnumAvatars(LPCWSTR szFolder, BYTE* pRecord, INT* pnIndex) = 0;  // 19
  virtual HRESULT LoadAvatar(INT nLayerId, LPCWSTR szPath, INT* pnResult) = 0;     // 20
  virtual HRESULT UnloadAvatar(INT nLayerId) = 0;                                  // 21
  virtual HRESULT SwitchAvatar(INT nLayerId, LPCWSTR szPath) = 0;                  // 22
  virtual HRESULT SetDisplayTracking(BYTE bOn) = 0;                                // 23
  virtual INT IsLayer(INT nLayerId) = 0;                                           // 24
  virtual HRESULT Unused25() = 0;                                                  // 25
  virtual HRESULT IsAvatarLoaded(INT nLayerId, INT* pnLoaded) = 0;                 // 26
  virtual HRESULT Unused27() = 0;                                                  // 27
  virtual HRESULT Unused28() = 0;                                                  // 28
  virtual HRESULT GetLayerDesc(INT nLayerId, KVLayerDesc* pDesc) = 0;              // 29

 protected:
  ~IOmbrelHost() = default;
};

// The library's two exports.
using PFN_GetOmbrelHost = IOmbrelHost* (*)();
using PFN_ReleaseOmbrelHost = void (*)(IOmbrelHost* pHost);
