// The frame-processing filter's interfaces, in slot order: control, callback registration, and the
// frame record handed to each stream callback.
#pragma once

#include "platform/dshow/dshow.h"

// {C24699C4-C431-4EA2-A790-E1F48CDCE1E7}
TX_GUID(CLSID_KVFrameProcessor, 0xC24699C4, 0xC431, 0x4EA2, 0xA7, 0x90, 0xE1, 0xF4, 0x8C, 0xDC, 0xE1, 0xE7);
// {CCD01390-1817-4995-B585-150B98256546}
TX_GUID(IID_IKVFrameProcessorControl, 0xCCD01390, 0x1817, 0x4995, 0xB5, 0x85, 0x15, 0x0B, 0x98, 0x25, 0x65,
        0x46);
// {DC7BFCF2-60D3-45DA-9721-D20186A5AD96}
TX_GUID(IID_IKVFrameCallbackRegister, 0xDC7BFCF2, 0x60D3, 0x45DA, 0x97, 0x21, 0xD2, 0x01, 0x86, 0xA5, 0xAD,
        0x96);

// The picture format GetOutputFrame writes: nKind 3 with 4 bytes a pixel is 32-bit RGB.
struct KVFrameFormat {
  INT nWidth;
  INT nHeight;
  INT nStride;
  INT nType;
  INT nBytesPerPixel;
  INT nKind;
};

// What GetOutputFrame reports of the picture it wrote.
struct KVFrameInfo {
  INT nWidth;
  INT nHeight;
};
static_assert(sizeof(KVFrameInfo) == 8);

// One frame handed to a stream callback; pixels belong to pSample.
struct KVFrameRecord {
  BYTE* pPixels;
  LONG nLength;
  LONG nWidth;
  LONG nHeight;
  BYTE reserved1[8];
  REFERENCE_TIME tStart;
  REFERENCE_TIME tStop;
  BYTE reserved2[8];
  IMediaSample* pSample;
};

// Answers 1 when the frame was not used, 0 when there was no output sample.
using KVFrameCallback = INT (*)(void* pContext, KVFrameRecord* pFrame);

struct IKVFrameProcessorControl : IUnknown {
  virtual HRESULT SetMode(INT nMode) = 0;
  // Scales the last processed picture into pTarget as pFormat says (rows in the frame's own
  // bottom-up order); E_FAIL before the first frame.
  virtual HRESULT GetOutputFrame(BYTE* pTarget, const KVFrameFormat* pFormat, KVFrameInfo* pInfo) = 0;
  virtual HRESULT GetProcessingRate(FLOAT* pRate) = 0;
  virtual HRESULT SetMirror(BYTE bMirror) = 0;
  virtual HRESULT GetMirror(BYTE* pMirror) = 0;
  virtual HRESULT SetFlip(BYTE bFlip) = 0;
  virtual HRESULT GetFlip(BYTE* pFlip) = 0;
  virtual HRESULT GetStartTime(LONGLONG* pStart) = 0;
};

struct IKVFrameCallbackRegister : IUnknown {
  // Stream 0: 24-bit bottom-up frames, rendered in place; stream 1: 32-bit frames in a copy;
  // stream 2: not fed.
  virtual HRESULT RegisterStream0(KVFrameCallback pCallback, void* pContext) = 0;
  virtual HRESULT RegisterStream1(KVFrameCallback pCallback, void* pContext) = 0;
  virtual HRESULT RegisterStream2(KVFrameCallback pCallback, void* pContext) = 0;
};

TX_DECLARE_IID(IKVFrameProcessorControl, IID_IKVFrameProcessorControl);
TX_DECLARE_IID(IKVFrameCallbackRegister, IID_IKVFrameCallbackRegister);
