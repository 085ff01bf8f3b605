#include "KVWebCameraSource/CKVEffectEngine.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "KVWebCameraSource/KVPixelKernels.h"

namespace {

constexpr int kMaxEngineWidth = 640;
constexpr int kMaxEngineHeight = 480;

// Copies 32-bit rows, turning them over when the source is bottom-up.
void CopyRows32(const BYTE* pSource, int nWidth, int nHeight, BYTE bTopDown, BYTE* pTarget,
                int nTargetStride) {
  size_t cbRow = static_cast<size_t>(nWidth) * 4;
  for (int y = 0; y < nHeight; ++y) {
    const BYTE* pRow = pSource + static_cast<size_t>(bTopDown ? y : nHeight - 1 - y) * cbRow;
    std::memcpy(pTarget + static_cast<size_t>(y) * nTargetStride, pRow, cbRow);
  }
}

}  // namespace

CKVEffectEngine::CKVEffectEngine()
    : m_pHost(nullptr),
      m_nRenderMode(0),
      m_bFrameEffectOn(0),
      m_szFrameEffectPath{},
      m_nFrameEffectClass(1),
      m_nFrameEffectParam(0),
      m_bCameraEffectOn(0),
      m_szCameraEffectPath{},
      m_nCameraEffectClass(0),
      m_nCameraEffectParam(0),
      m_AvatarLayer(KV_LAYER_VIDEO, Gdiplus::PixelFormat32bppRGB) {
  InitializeCriticalSection(&m_csEngine);
}

CKVEffectEngine::~CKVEffectEngine() {
  ReleaseHost();
  m_CameraLayer.Release();
  m_AvatarLayer.Release();
  m_OverlayLayer.Release();
  DeleteCriticalSection(&m_csEngine);
}

bool CKVEffectEngine::EnsureHost() {
  if (m_pHost) return true;
  if (!m_bLibraryExists) return false;
  if (!m_hModule && !Load(m_szLibraryPath)) return false;
  if (!m_pfnGetHost) return false;
  m_pHost = m_pfnGetHost();
  return m_pHost != nullptr;
}

void CKVEffectEngine::InitHost(int nWidth, int nHeight, int nWidth2, int nHeight2) {
  if (m_pHost) m_pHost->InitFrame(KVLayerDesc{1, 2, nWidth, nHeight, nWidth * 4, nWidth2, nHeight2});
}

void CKVEffectEngine::ResizeLayers(int nWidth, int nHeight, int nAvatarWidth, int nAvatarHeight) {
  m_CameraLayer.Reformat(nWidth, nHeight, Gdiplus::PixelFormat32bppRGB);
  if (nAvatarWidth > 0 && nAvatarHeight > 0) {
    m_AvatarLayer.Reformat(nAvatarWidth, nAvatarHeight, Gdiplus::PixelFormat32bppRGB);
  } else {
    m_AvatarLayer.Reformat(nWidth, nHeight, Gdiplus::PixelFormat32bppRGB);
  }
  m_OverlayLayer.Reformat(nWidth, nHeight, Gdiplus::PixelFormat32bppARGB);
}

void CKVEffectEngine::CreateLayers() {
  if (!m_pHost) return;
  for (CKVFrameBuffer* pLayer : {static_cast<CKVFrameBuffer*>(&m_CameraLayer), &m_AvatarLayer,
                                 static_cast<CKVFrameBuffer*>(&m_OverlayLayer)}) {
    m_pHost->CreateLayer(pLayer->m_desc, pLayer->m_pPixels, &pLayer->m_nLayerId);
  }
}

void CKVEffectEngine::ReleaseLayers() {
  if (!m_pHost) return;
  if (m_pHost->IsLayer(m_CameraLayer.m_nLayerId)) m_pHost->DestroyLayer(m_CameraLayer.m_nLayerId);
  m_CameraLayer.m_nLayerId = -1;
  if (m_pHost->IsLayer(m_AvatarLayer.m_nLayerId)) {
    INT nLoaded = 0;
    if (SUCCEEDED(m_pHost->IsAvatarLoaded(m_AvatarLayer.m_nLayerId, &nLoaded)) && nLoaded) {
      m_pHost->UnloadAvatar(m_AvatarLayer.m_nLayerId);
    }
    m_pHost->DestroyLayer(m_AvatarLayer.m_nLayerId);
  }
  m_AvatarLayer.m_nLayerId = -1;
  if (m_pHost->IsLayer(m_OverlayLayer.m_nLayerId)) m_pHost->DestroyLayer(m_OverlayLayer.m_nLayerId);
  m_OverlayLayer.m_nLayerId = -1;
}

void CKVEffectEngine::ReleaseHost() {
  if (m_hModule && m_pHost && m_pfnReleaseHost) m_pfnReleaseHost(m_pHost);
  m_pHost = nullptr;
  // Ids of the host that is gone mean nothing to the next one.
  m_SharedLayer.m_nLayerId = -1;
  m_PictureLayer.m_nLayerId = -1;
}

HRESULT CKVEffectEngine::SetEffect(LPCWSTR szPath, INT nClass, INT nParam, LONGLONG llTimeMs) {
  if (!m_pHost) return E_FAIL;
  if (nClass == 1) return SetFrameEffect(szPath, nClass, nParam, llTimeMs);
  if (m_nRenderMode == 0) return SetCameraEffect(szPath, nClass, nParam, llTimeMs);
  ClearEffect(nClass);
  return S_FALSE;
}

HRESULT CKVEffectEngine::SetFrameEffect(LPCWSTR szPath, INT nClass, INT nParam, LONGLONG llTimeMs) {
  lstrcpynW(m_szFrameEffectPath, szPath ? szPath : u"", _countof(m_szFrameEffectPath));
  m_nFrameEffectClass = nClass;
  m_nFrameEffectParam = nParam;
  m_bFrameEffectOn = 1;
  m_pHost->LoadFrameEffect(m_szFrameEffectPath, nClass, llTimeMs);
  return m_pHost->SetFrameEffectParam(nClass, nParam);
}

HRESULT CKVEffectEngine::SetCameraEffect(LPCWSTR szPath, INT nClass, INT nParam, LONGLONG llTimeMs) {
  lstrcpynW(m_szCameraEffectPath, szPath ? szPath : u"", _countof(m_szCameraEffectPath));
  m_nCameraEffectClass = nClass;
  m_nCameraEffectParam = nParam;
  m_bCameraEffectOn = 1;
  m_CameraEffectClasses.insert(nClass);
  m_pHost->LoadLayerEffect(m_CameraLayer.m_nLayerId, m_szCameraEffectPath, nClass, llTimeMs);
  return m_pHost->SetLayerEffectParam(m_CameraLayer.m_nLayerId, nClass, nParam);
}

HRESULT CKVEffectEngine::ClearEffect(INT nClass) {
  if (!m_pHost) return E_FAIL;
  if (nClass == 1) {
    m_bFrameEffectOn = 0;
    m_pHost->ClearFrameEffect(1);
  } else {
    m_bCameraEffectOn = 0;
    m_CameraEffectClasses.erase(nClass);
    m_pHost->ClearLayerEffect(m_CameraLayer.m_nLayerId, nClass);
  }
  return S_OK;
}

HRESULT CKVEffectEngine::ClearEffects(INT nFirst, INT nLast) {
  if (!m_pHost) return E_FAIL;
  if (nLast < nFirst) return S_OK;
  if (nFirst <= 1 && 1 <= nLast) ClearEffect(1);
  if (nFirst == 1 && nLast == 1) return S_OK;
  // A class never set has nothing in the host to clear; the camera effect is off all the same.
  m_bCameraEffectOn = 0;
  for (auto it = m_CameraEffectClasses.lower_bound(nFirst);
       it != m_CameraEffectClasses.end() && *it <= nLast;) {
    const INT nClass = *it++;
    if (nClass != 1) ClearEffect(nClass);
  }
  return S_OK;
}

HRESULT CKVEffectEngine::StartAvatar(LPCWSTR szPath) {
  if (!m_pHost || !m_pHost->IsLayer(m_AvatarLayer.m_nLayerId)) return E_FAIL;
  INT nLoaded = 0;
  if (FAILED(m_pHost->IsAvatarLoaded(m_AvatarLayer.m_nLayerId, &nLoaded))) return E_FAIL;
  if (nLoaded) return m_pHost->SwitchAvatar(m_AvatarLayer.m_nLayerId, szPath);
  INT nResult = 0;
  return m_pHost->LoadAvatar(m_AvatarLayer.m_nLayerId, szPath, &nResult);
}

HRESULT CKVEffectEngine::StopAvatar() {
  if (!m_pHost) return E_FAIL;
  if (!m_pHost->IsLayer(m_AvatarLayer.m_nLayerId)) return S_FALSE;
  INT nLoaded = 0;
  HRESULT hr = m_pHost->IsAvatarLoaded(m_AvatarLayer.m_nLayerId, &nLoaded);
  if (FAILED(hr) || !nLoaded) return hr;
  return m_pHost->UnloadAvatar(m_AvatarLayer.m_nLayerId);
}

void CKVEffectEngine::SetSharedPicture(int nWidth, int nHeight, const BYTE* pPixels, BYTE bTopDown,
                                       Gdiplus::PixelFormat format) {
  CKVSharedPictureLayer& layer = m_SharedLayer;
  if (nWidth <= 0 || nHeight <= 0 || !pPixels) return;
  int W = layer.m_nTargetWidth, H = layer.m_nTargetHeight;
  SIZE fitted = FitAspect(nWidth, nHeight, W, H);
  int nFitWidth = static_cast<int>(fitted.cx), nFitHeight = static_cast<int>(fitted.cy);
  if (nFitWidth % 2) nFitWidth -= 1;
  if (nFitWidth == 0) nFitWidth = 2;
  float mx = static_cast<float>(W - nFitWidth) / 2, my = static_cast<float>(H - nFitHeight) / 2;
  layer.m_rcFit = KVRectF{mx / W, (nFitWidth + mx) / W, my / H, (nFitHeight + my) / H};
  layer.m_rcInset = KVRectF{layer.m_rcFit.fLeft * 0.3f + 0.65f, layer.m_rcFit.fRight * 0.3f + 0.65f,
                            layer.m_rcFit.fTop * 0.3f + 0.65f, layer.m_rcFit.fBottom * 0.3f + 0.65f};

  // 24-bit pictures are widened to 32 bits, top-down, with alpha 255 first.
  bool b24 = format == Gdiplus::PixelFormat24bppRGB;
  std::vector<BYTE> widened;
  const BYTE* pSource = pPixels;
  BYTE bSourceTopDown = bTopDown;
  if (b24) {
    int nStride24 = (nWidth * 3 + 3) & ~3;
    widened.resize(static_cast<size_t>(nWidth) * nHeight * 4);
    const BYTE* pFirst = bTopDown ? pPixels : pPixels + static_cast<size_t>(nHeight - 1) * nStride24;
    ConvertRGB24ToRGB32(nWidth, nHeight, bTopDown ? nStride24 : -nStride24, pFirst, nWidth * 4,
                        widened.data(), 255);
    pSource = widened.data();
    bSourceTopDown = 1;
  }
  Gdiplus::PixelFormat layerFormat = b24 ? Gdiplus::PixelFormat32bppRGB : format;
  if (layer.m_pRegulator) {
    if (!layer.Reformat(nFitWidth, nFitHeight, layerFormat)) return;
    if (nFitWidth == nWidth && nFitHeight == nHeight) {
      CopyRows32(pSource, nWidth, nHeight, bSourceTopDown, layer.m_pPixels, layer.Stride());
      return;
    }
    IKVRegulatorScale* pScale = layer.m_pRegulator;
    pScale->Setup(2, nWidth, nHeight, nWidth * 4, b24 ? 1 : bTopDown, 2, nFitWidth, nFitHeight, nFitWidth * 4,
                  1);
    pScale->SetValue4(0);
    pScale->SetValue6(1);
    pScale->SetValue10(0);
    pScale->SetValue8(0);
    pScale->SetPair12(0, 0);
    pScale->SetPair14(0, 0);
    pScale->Convert(pSource, layer.m_pPixels);
    return;
  }
  // Plain form: the picture at its own size, top-down; the host scales it by the rectangles.
  if (!layer.Reformat(nWidth, nHeight, layerFormat)) return;
  CopyRows32(pSource, nWidth, nHeight, bSourceTopDown, layer.m_pPixels, layer.Stride());
}

void CKVEffectEngine::SetPicture(int nWidth, int nHeight, const BYTE* pPixels, BYTE bTopDown) {
  CKVPictureLayer& layer = m_PictureLayer;
  if (nWidth <= 0 || nHeight <= 0 || !pPixels) return;
  if (!layer.Reformat(layer.m_nTargetWidth, layer.m_nTargetHeight, Gdiplus::PixelFormat32bppARGB)) return;
  if (nWidth == layer.m_nWidth && nHeight == layer.m_nHeight) {
    CopyRows32(pPixels, nWidth, nHeight, bTopDown, layer.m_pPixels, layer.Stride());
    return;
  }
  int nStride = nWidth * 4;
  const BYTE* pFirst = bTopDown ? pPixels : pPixels + static_cast<size_t>(nHeight - 1) * nStride;
  layer.m_Scaler.Scale(pFirst, nWidth, nHeight, 4, bTopDown ? nStride : -nStride, layer.m_pPixels,
                       layer.m_nWidth, layer.m_nHeight, 4, layer.Stride());
}

SIZE CKVEffectEngine::EngineSize(int nOutputWidth, int nOutputHeight) {
  if (nOutputWidth > kMaxEngineWidth || nOutputHeight > kMaxEngineHeight)
    return SIZE{kMaxEngineWidth, kMaxEngineHeight};
  return SIZE{nOutputWidth, nOutputHeight};
}

void CKVEffectEngine::Prepare(int nOutputWidth, int nOutputHeight, BOOL bAvatarOption, UINT nAvatarWidth,
                              UINT nAvatarHeight, BYTE bDisplayTracking) {
  EnterCriticalSection(&m_csEngine);
  SIZE size = EngineSize(nOutputWidth, nOutputHeight);
  int w = static_cast<int>(size.cx), h = static_cast<int>(size.cy);
  if (EnsureHost()) {
    int nAvatarW = 0, nAvatarH = 0;
    UINT uw = static_cast<UINT>(w), uh = static_cast<UINT>(h);
    if (bAvatarOption && nAvatarWidth <= uw && nAvatarHeight <= uh &&
        !(nAvatarWidth == uw && nAvatarHeight == uh)) {
      nAvatarW = static_cast<int>(nAvatarWidth);
      nAvatarH = static_cast<int>(nAvatarHeight);
    }
    if (m_hModule && m_pHost) {
      InitHost(w, h, w, h);
      ResizeLayers(w, h, nAvatarW, nAvatarH);
      CreateLayers();
      m_SharedLayer.m_nTargetWidth = m_PictureLayer.m_nTargetWidth = w;
      m_SharedLayer.m_nTargetHeight = m_PictureLayer.m_nTargetHeight = h;
      m_pHost->SetDisplayTracking(bDisplayTracking);
    }
  }
  LeaveCriticalSection(&m_csEngine);
}

void CKVEffectEngine::Shutdown() {
  EnterCriticalSection(&m_csEngine);
  if (m_hModule && m_pHost) {
    ReleaseLayers();
    m_CameraLayer.Release();
    m_AvatarLayer.Release();
    m_OverlayLayer.Release();
    ReleaseHost();
  }
  LeaveCriticalSection(&m_csEngine);
}
