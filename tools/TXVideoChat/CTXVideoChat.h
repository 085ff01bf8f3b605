// A video-chat client as a messenger would be one: it lists the cameras, opens one by name,
// negotiates a size and format, receives frames, saves chosen frames and measures the rate.
#pragma once

#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/mtype.h"
#include "tools/TXVideoChat/CChatRenderer.h"

class CTXVideoChat {
 public:
  CTXVideoChat();
  ~CTXVideoChat();

  // The friendly names of the video input category, in enumeration order.
  HRESULT ListCameras(std::vector<std::u16string>* pNames);
  HRESULT OpenCamera(LPCWSTR szName);
  // Picks the camera's capability of that size in RGB24 and sets it; 0 x 0 takes the first one.
  HRESULT Negotiate(LONG nWidth, LONG nHeight);
  HRESULT Connect();
  HRESULT Run();
  // Waits up to ms for the graph to complete or abort; the event's code, or 0 when none came.
  LONG WaitForEnd(DWORD ms);
  HRESULT Stop();
  // Saves a kept frame by the file's extension.
  HRESULT SaveFrame(LONG nFrame, LPCWSTR szPath);

  CChatRenderer* GetRenderer() { return m_pRenderer; }
  // The opened camera, for the interfaces a camera of our own offers beside the standard ones.
  IBaseFilter* GetCamera() { return m_pCamera; }

 private:
  IPin* __OutputPin();

  CComPtr<IGraphBuilder> m_pGraph;
  CComPtr<IBaseFilter> m_pCamera;
  CChatRenderer* m_pRenderer;
  CMediaType m_Format;
  BOOL m_bComInit;
};
