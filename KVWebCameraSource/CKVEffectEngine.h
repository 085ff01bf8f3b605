// The effect engine embedded in the filter: it keeps the effects host, owns the five layers the
// render strategies fill, remembers the selected effects, and serialises every host call under
// the engine lock. Its operations expect the caller to hold that lock, except construction,
// destruction, Prepare and Shutdown, which take it themselves.
#pragma once

#include <set>

#include "KVWebCameraSource/CKVEngineLayers.h"
#include "KVWebCameraSource/CKVOmbrelLoader.h"
#include "platform/kernel/sync.h"

class CKVEffectEngine : public CKVOmbrelLoader {
 public:
  CKVEffectEngine();
  ~CKVEffectEngine() override;

  bool EnsureHost();
  void InitHost(int nWidth, int nHeight, int nWidth2, int nHeight2);
  void ResizeLayers(int nWidth, int nHeight, int nAvatarWidth = 0, int nAvatarHeight = 0);
  void CreateLayers();
  void ReleaseLayers();
  void ReleaseHost();

  HRESULT SetEffect(LPCWSTR szPath, INT nClass, INT nParam, LONGLONG llTimeMs);
  HRESULT SetFrameEffect(LPCWSTR szPath, INT nClass, INT nParam, LONGLONG llTimeMs);
  HRESULT SetCameraEffect(LPCWSTR szPath, INT nClass, INT nParam, LONGLONG llTimeMs);
  HRESULT ClearEffect(INT nClass);
  // As ClearEffect for every class from nFirst to nLast, visiting only the classes set before.
  HRESULT ClearEffects(INT nFirst, INT nLast);
  HRESULT StartAvatar(LPCWSTR szPath);
  HRESULT StopAvatar();

  // Stores a shared picture (24-bit RGB, 32-bit RGB or 32-bit ARGB) fitted into its target size.
  void SetSharedPicture(int nWidth, int nHeight, const BYTE* pPixels, BYTE bTopDown,
                        Gdiplus::PixelFormat format);
  // Stores a 32-bit picture into the picture layer at its target size.
  void SetPicture(int nWidth, int nHeight, const BYTE* pPixels, BYTE bTopDown);

  // Preparation for an output format and the shutdown when the output disconnects.
  void Prepare(int nOutputWidth, int nOutputHeight, BOOL bAvatarOption, UINT nAvatarWidth, UINT nAvatarHeight,
               BYTE bDisplayTracking);
  void Shutdown();
  // The size effects are rendered at: the output size, or 640 x 480 above that.
  static SIZE EngineSize(int nOutputWidth, int nOutputHeight);

  IOmbrelHost* m_pHost;
  CRITICAL_SECTION m_csEngine;
  INT m_nRenderMode;
  BYTE m_bFrameEffectOn;
  WCHAR m_szFrameEffectPath[260];
  INT m_nFrameEffectClass;
  INT m_nFrameEffectParam;
  BYTE m_bCameraEffectOn;
  WCHAR m_szCameraEffectPath[260];
  INT m_nCameraEffectClass;
  INT m_nCameraEffectParam;
  // Every class given to the camera layer and not cleared since: the only ones a clear can touch.
  std::set<INT> m_CameraEffectClasses;
  CKVCameraLayer m_CameraLayer;
  CKVFrameBuffer m_AvatarLayer;
  CKVSharedPictureLayer m_SharedLayer;
  CKVOverlayLayer m_OverlayLayer;
  CKVPictureLayer m_PictureLayer;
};
