// The effect engine's layers: camera, shared picture, overlay and picture, each a frame buffer
// with settings of its own (the avatar layer is a plain frame buffer).
#pragma once

#include "KVWebCameraSource/CKVFrameBuffer.h"
#include "KVWebCameraSource/CKVImageScaler.h"
#include "Interfaces/IKVRegulatorScale.h"

// Left, right, top, bottom as fractions of the output frame.
struct KVRectF {
  FLOAT fLeft;
  FLOAT fRight;
  FLOAT fTop;
  FLOAT fBottom;
};
static_assert(sizeof(KVRectF) == 16);

class CKVCameraLayer : public CKVFrameBuffer {
 public:
  CKVCameraLayer();
  KVRectF m_rcFull;
  KVRectF m_rcInset;
};

class CKVSharedPictureLayer : public CKVFrameBuffer {
 public:
  CKVSharedPictureLayer();
  ~CKVSharedPictureLayer() override;
  BYTE m_bEnabled;
  INT m_nLayout;
  KVRectF m_rcInset;
  KVRectF m_rcFit;
  int m_nTargetWidth;
  int m_nTargetHeight;
  // The Video Regulator's scaler; null when that filter is not installed.
  IKVRegulatorScale* m_pRegulator;
};

class CKVOverlayLayer : public CKVFrameBuffer {
 public:
  CKVOverlayLayer();
  // Clears what the layer holds (both content flags, the cached text) before reformatting.
  BOOL Reformat(int nWidth, int nHeight, Gdiplus::PixelFormat format) override;
  void ClearContent();
  BYTE m_bCanvasShown;
  BYTE m_bCanvasInLayer;
  BYTE m_bStampInLayer;
  WCHAR m_szStampText[128];
};

class CKVPictureLayer : public CKVFrameBuffer {
 public:
  CKVPictureLayer();
  BYTE m_bShown;
  int m_nTargetWidth;
  int m_nTargetHeight;
  CKVImageScaler m_Scaler;
};
