// How one build of the capture graph leads the camera's stream into the frame processor: straight
// for RGB24 or any other format, through the Video Regulator for YUY2; the renderer forms add a
// tee with a hidden video renderer on its last output.
#pragma once

#include "platform/dshow/dshow.h"

class CKVCaptureGraph;

enum class KVRendererFallback { None, ColourConverter, IntelligentConnect };

class CKVConnectionPlan {
 public:
  explicit CKVConnectionPlan(CKVCaptureGraph* pGraph) : m_pGraph(pGraph) {}
  virtual ~CKVConnectionPlan() = default;
  virtual HRESULT Connect() = 0;
  virtual HRESULT ConnectWithRenderer() = 0;

 protected:
  // The camera's output pin, after the Track Filter when motion detection is on.
  HRESULT ConnectSourceChain(IPin** ppOut);
  // out → filter of the CLSID, added without a name; its output pin.
  HRESULT ConnectThrough(IPin* pOut, const CLSID& clsid, IBaseFilter** ppFilter, IPin** ppNext);
  HRESULT ConnectToProcessor(IPin* pOut);
  // out → Infinite Pin Tee → processor; the tee's last output pin for the renderer.
  HRESULT ConnectTee(IPin* pOut, IPin** ppRendererOut);
  // out → tee → processor, and the tee's last output → the hidden video renderer, with what the
  // plan does when the renderer refuses that output directly.
  HRESULT ConnectRenderer(IPin* pOut, KVRendererFallback fallback);
  // camera → [Track Filter] → processor.
  HRESULT ConnectStraight();

  CKVCaptureGraph* m_pGraph;
};

// The camera delivers RGB24.
class CKVRgb24Plan : public CKVConnectionPlan {
 public:
  using CKVConnectionPlan::CKVConnectionPlan;
  HRESULT Connect() override;
  HRESULT ConnectWithRenderer() override;
};

// Neither RGB24 nor YUY2 could be set: the processor decides whether it takes the camera's type.
class CKVDefaultPlan : public CKVConnectionPlan {
 public:
  using CKVConnectionPlan::CKVConnectionPlan;
  HRESULT Connect() override;
  HRESULT ConnectWithRenderer() override;
};

// The camera delivers YUY2: the Video Regulator turns it into RGB24 for the processor.
class CKVYuy2Plan : public CKVConnectionPlan {
 public:
  using CKVConnectionPlan::CKVConnectionPlan;
  HRESULT Connect() override;
  HRESULT ConnectWithRenderer() override;

 private:
  // camera → [Track Filter] → Video Regulator; the regulator's output pin.
  HRESULT ConnectRegulator(IPin** ppOut);
};
