// The Korvane Video Regulator's private scaling interface, in slot order. Setup and Convert are
// what the export scaler and the shared-picture fit call; the settings between them are the
// regulator's own and are only declared to keep the slots where they are.
#pragma once

#include "platform/com/com.h"

// {C6DABB43-032C-4A5B-A590-9277F9C43E14}
TX_GUID(CLSID_KVVideoRegulator, 0xC6DABB43, 0x032C, 0x4A5B, 0xA5, 0x90, 0x92, 0x77, 0xF9, 0xC4, 0x3E, 0x14);
// {F55C11FC-FDB8-4975-BF64-ED3958FC9A80}
TX_GUID(IID_IKVRegulatorScale, 0xF55C11FC, 0xFDB8, 0x4975, 0xBF, 0x64, 0xED, 0x39, 0x58, 0xFC, 0x9A, 0x80);

struct IKVRegulatorScale : IUnknown {
  // Slot 3: source kind, width, height, stride, order; target kind, width, height, stride, order.
  virtual HRESULT Setup(LONG nSourceKind, LONG nSourceWidth, LONG nSourceHeight, LONG nSourceStride,
                        LONG nSourceOrder, LONG nTargetKind, LONG nTargetWidth, LONG nTargetHeight,
                        LONG nTargetStride, LONG nTargetOrder) = 0;
  virtual HRESULT SetValue4(LONG value) = 0;
  virtual HRESULT GetValue5(LONG* value) = 0;
  virtual HRESULT SetValue6(LONG value) = 0;
  virtual HRESULT GetValue7(LONG* value) = 0;
  virtual HRESULT SetValue8(LONG value) = 0;
  virtual HRESULT GetValue9(LONG* value) = 0;
  virtual HRESULT SetValue10(LONG value) = 0;
  virtual HRESULT GetValue11(LONG* value) = 0;
  virtual HRESULT SetPair12(LONG first, LONG second) = 0;
  virtual HRESULT GetPair13(LONG* first, LONG* second) = 0;
  virtual HRESULT SetPair14(LONG first, LONG second) = 0;
  virtual HRESULT GetPair15(LONG* first, LONG* second) = 0;
  // Slot 16: scales the 32-bit source into the 32-bit target as set up.
  virtual HRESULT Convert(const BYTE* pSource, BYTE* pTarget) = 0;
};
