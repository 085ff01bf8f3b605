// The Track Filter's motion-detection interface, in slot order.
#pragma once

#include "platform/com/com.h"

// {1150EE23-35C3-4C47-9FD5-560BE40C9986}
TX_GUID(CLSID_KVTrackFilter, 0x1150EE23, 0x35C3, 0x4C47, 0x9F, 0xD5, 0x56, 0x0B, 0xE4, 0x0C, 0x99, 0x86);
// {ADC70A76-F8C4-431F-AD26-9E310505C1D2}
TX_GUID(IID_IKVMotionDetect, 0xADC70A76, 0xF8C4, 0x431F, 0xAD, 0x26, 0x9E, 0x31, 0x05, 0x05, 0xC1, 0xD2);

struct IKVMotionDetect : IUnknown {
  virtual HRESULT EnableMotionDetect(BOOL bEnable) = 0;
  virtual HRESULT SetMotionDetectParams(INT a, INT b, INT c, INT d, INT e, INT f, FLOAT g, FLOAT h,
                                        INT* pPair) = 0;
};
TX_DECLARE_IID(IKVMotionDetect, IID_IKVMotionDetect);
