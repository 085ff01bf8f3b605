// The virtual camera's free-hand drawing interface; positions are fractions 0..1 of the canvas.
#pragma once

#include "platform/com/com.h"

// {3DE281CD-DBE3-46EC-8F83-82A458080F75}
TX_GUID(CLSID_KVFreeHandDrawer, 0x3DE281CD, 0xDBE3, 0x46EC, 0x8F, 0x83, 0x82, 0xA4, 0x58, 0x08, 0x0F, 0x75);
// {4BB7A550-27ED-4506-A185-66C37785667E}
TX_GUID(IID_IFreeHandDrawer, 0x4BB7A550, 0x27ED, 0x4506, 0xA1, 0x85, 0x66, 0xC3, 0x77, 0x85, 0x66, 0x7E);

struct IFreeHandDrawer : IUnknown {
  virtual HRESULT CreateCanvas(INT nWidth, INT nHeight) = 0;
  virtual HRESULT GetCanvasSize(INT* pnWidth, INT* pnHeight) = 0;
  virtual HRESULT ClearCanvas() = 0;
  virtual HRESULT GetCanvasBufferSize(DWORD* pcbSize) = 0;
  virtual HRESULT GetCanvasBits(BYTE* pBuffer) = 0;
  virtual HRESULT SaveCanvas(LPCWSTR szPath) = 0;
  virtual HRESULT SetPenWidth(FLOAT fWidth) = 0;
  virtual HRESULT GetPenWidth(FLOAT* pfWidth) = 0;
  virtual HRESULT SetPenColor(const DWORD* pdwArgb) = 0;
  virtual HRESULT GetPenColor(DWORD* pdwArgb) = 0;
  virtual HRESULT SetEraserWidth(FLOAT fWidth) = 0;
  virtual HRESULT GetEraserWidth(FLOAT* pfWidth) = 0;
  virtual HRESULT BeginPenStroke(FLOAT x, FLOAT y) = 0;
  virtual HRESULT EndPenStroke(FLOAT x, FLOAT y) = 0;
  virtual HRESULT BeginEraserStroke(FLOAT x, FLOAT y) = 0;
  virtual HRESULT EndEraserStroke(FLOAT x, FLOAT y) = 0;
  virtual HRESULT StrokeTo(FLOAT x, FLOAT y) = 0;
  virtual HRESULT SetStampImage(LPCWSTR szPath) = 0;
  virtual HRESULT SetStampScale(FLOAT fScaleX, FLOAT fScaleY) = 0;
  virtual HRESULT DrawStamp(FLOAT x, FLOAT y, const DWORD* pdwArgb) = 0;
};
TX_DECLARE_IID(IFreeHandDrawer, IID_IFreeHandDrawer);
