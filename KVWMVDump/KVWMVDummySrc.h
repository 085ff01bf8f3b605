// A passive push source of the inner graph: one stream, fed by the filter's input pins.
#pragma once

#include "KVWMVDump/KVWMVDummyStream.h"

class KVWMVDummySrc : public CSource {
 public:
  KVWMVDummySrc(LPUNKNOWN pUnk, HRESULT* phr, BOOL bAudio);
  ~KVWMVDummySrc() override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME tStart) override;
  HRESULT Stop() override;

  KVWMVDummyStream* GetStream() const { return m_pStream; }

 private:
  KVWMVDummyStream* m_pStream;
};
