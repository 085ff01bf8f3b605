// The effect decoder "KVFxDec.ax": lists the effects of effect folders and renders their
// thumbnails over the latest camera picture. The library's export creates the decoder.
#pragma once

#include "platform/base/base.h"
#include "platform/com/com.h"

// {0C866D34-9D12-4C51-A26A-11DF72D28812}
TX_GUID(IID_IKVFxDec, 0x0C866D34, 0x9D12, 0x4C51, 0xA2, 0x6A, 0x11, 0xDF, 0x72, 0xD2, 0x88, 0x12);

// One effect found by EnumEffects, valid during the callback only. Operations in slot order; 6 and
// 7 exist but carry nothing.
class IKVFxEffectEntry {
 public:
  virtual LPCWSTR GetPath() = 0;           // 0 the effect file
  virtual LPCWSTR GetGroup() = 0;          // 1 the effect's name
  virtual LPCWSTR GetThumbnailPath() = 0;  // 2
  virtual LPCWSTR GetExtraText() = 0;      // 3
  virtual LPCWSTR GetClassId() = 0;        // 4 "CLASSID_EMOTION", "CLASSID_FRAME", ...
  // 5 for emotions the time they play in ms; the effect file's size in bytes for the others.
  virtual LONGLONG GetValue() = 0;
  virtual LONGLONG Unused6() = 0;  // 6
  virtual LONGLONG Unused7() = 0;  // 7
  virtual INT GetState() = 0;      // 8 1 when the entry is not usable

 protected:
  ~IKVFxEffectEntry() = default;
};

constexpr INT KVFX_ENTRY_USABLE = 0;
constexpr INT KVFX_ENTRY_UNUSABLE = 1;

using PFN_KVFxEnumEffect = void (*)(IKVFxEffectEntry* pEntry, LPVOID pContext);

// The size an icon style draws its thumbnails in.
struct KVFxIconStyle {
  LPCWSTR szName;
  INT nWidth;
  INT nHeight;
};

struct IKVFxDec : IUnknown {
  // Calls the callback once per effect found below the folder (its "Effects" folder when it has
  // one), in path order; *pdwCookie names the effects found for Unregister and may be null.
  virtual HRESULT EnumEffects(LPCWSTR szFolder, PFN_KVFxEnumEffect pfnCallback, LPVOID pContext,
                              DWORD* pdwCookie) = 0;
  virtual HRESULT SetIconStyle(const KVFxIconStyle* pStyle) = 0;
  // Renders the thumbnails of every listed effect over this camera picture (32-bit, top-down,
  // nWidth * 4 bytes a row) at the icon style's size; dwReserved is 0.
  virtual HRESULT RenderThumbnails(INT nWidth, INT nHeight, const void* pPixels, DWORD dwReserved) = 0;
  // The thumbnail of a listed effect scaled into a 32-bit top-down picture; S_FALSE when there
  // is no camera picture yet and the effect's own thumbnail picture was drawn instead.
  virtual HRESULT GetThumbnail(LPCWSTR szPath, INT nWidth, INT nHeight, void* pPixels) = 0;
  virtual HRESULT Reset() = 0;  // drops the rendered thumbnails
  virtual HRESULT Unregister(DWORD dwCookie) = 0;
};

// The library's export.
using PFN_KVFxDecCreateInstance = HRESULT (*)(REFIID riid, void** ppv);
