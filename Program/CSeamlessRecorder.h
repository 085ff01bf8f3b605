// The recorder over the engine's seamless preview: recording starts and stops while the preview
// runs on, with the ten-minute limit and the elapsed-time timer of the frame.
#pragma once

#include "Program/CRecorderBase.h"

class CSeamlessRecorder : public CRecorderBase {
 public:
  using CRecorderBase::CRecorderBase;
  ~CSeamlessRecorder() override;

  HRESULT StartCapture(DWORD dwRecordFlags) override;
  HRESULT StopCapture() override;
};
