// Effects, snapshots, overlays and file sharing of the virtual camera, and the event sink its
// owner advises, in slot order.
#pragma once

#include "Interfaces/IKVFrameProcessor.h"
#include "Interfaces/ITimeStampMaker.h"
#include "platform/com/com.h"

// {4C6EE8EB-CDB2-43ED-B735-0826B512364C}
TX_GUID(IID_IWebCamEffectSetting, 0x4C6EE8EB, 0xCDB2, 0x43ED, 0xB7, 0x35, 0x08, 0x26, 0xB5, 0x12, 0x36, 0x4C);

// GetCurrentFrameEx takes the frame processor's picture format: nType 1 (32-bit pixels) is the
// only one there is; its callers leave the last two fields 0.
static_assert(sizeof(KVFrameFormat) == 24);

struct IKVEffectEventSink : IUnknown {
  // The still-capture notification of the camera graph, passed on unchanged: the outcome of the
  // still picture and the file it went to.
  virtual HRESULT OnStillEvent(HRESULT hrResult, const WCHAR* szPath) = 0;
  // The processing rate that fell below the watch limit while an avatar runs.
  virtual HRESULT OnProcessingRateLow(const FLOAT* pfRate) = 0;
};

struct IWebCamEffectSetting : IUnknown {
  virtual HRESULT SetEffect(LPCWSTR szPath, INT nClass, INT nParam) = 0;
  virtual HRESULT ClearEffect(INT nClass) = 0;
  // The frame processor's current output picture, passed through to it unchanged.
  virtual HRESULT GetOutputFrame(BYTE* pTarget, const KVFrameFormat* pFormat, KVFrameInfo* pInfo) = 0;
  virtual HRESULT TakeSnapshotWithTimeStamp(LPCWSTR szPath, INT nWidth, INT nHeight,
                                            const KVTimeStampFormat* pFormat, const KVTimeStampFont* pFont,
                                            const FLOAT* pPosition) = 0;
  virtual HRESULT TakeSnapshotAtSize(LPCWSTR szPath, INT nWidth, INT nHeight) = 0;
  virtual HRESULT TakeSnapshot(LPCWSTR szPath) = 0;
  virtual HRESULT TakeSnapshotEx(LPCWSTR szPath, INT nKind) = 0;
  virtual HRESULT GetCurrentFrame(BYTE* pBuffer, KVFrameFormat* pFormat) = 0;
  virtual HRESULT GetCurrentFrameEx(BYTE* pBuffer, KVFrameFormat* pFormat, INT nKind) = 0;
  virtual void ShowFreeHandCanvas(BYTE bShow) = 0;
  virtual BYTE IsFreeHandCanvasShown() = 0;
  virtual void ShowPicture(BYTE bShow) = 0;
  virtual BYTE IsPictureShown() = 0;
  virtual HRESULT SetPicture(INT nWidth, INT nHeight, const BYTE* pPixels, INT bTopDown) = 0;
  virtual void EnableFileSharing(BYTE bEnable) = 0;
  virtual BYTE IsFileSharingEnabled() = 0;
  virtual void SetFileSharingMode(INT nMode) = 0;
  virtual INT GetFileSharingMode() = 0;
  virtual void SetFileSharingRectA(FLOAT fLeft, FLOAT fRight, FLOAT fTop, FLOAT fBottom) = 0;
  virtual void GetFileSharingRectA(FLOAT* pfLeft, FLOAT* pfRight, FLOAT* pfTop, FLOAT* pfBottom) = 0;
  virtual void SetFileSharingRectB(FLOAT fLeft, FLOAT fRight, FLOAT fTop, FLOAT fBottom) = 0;
  virtual void GetFileSharingRectB(FLOAT* pfLeft, FLOAT* pfRight, FLOAT* pfTop, FLOAT* pfBottom) = 0;
  virtual HRESULT SetFileSharingBuffer(INT nWidth, INT nHeight, const BYTE* pPixels, INT bTopDown,
                                       INT nPixelFormat) = 0;
  virtual void SetFileSharingRectC(FLOAT fLeft, FLOAT fRight, FLOAT fTop, FLOAT fBottom) = 0;
  virtual void GetFileSharingRectC(FLOAT* pfLeft, FLOAT* pfRight, FLOAT* pfTop, FLOAT* pfBottom) = 0;
  virtual void SetFileSharingRectD(FLOAT fLeft, FLOAT fRight, FLOAT fTop, FLOAT fBottom) = 0;
  virtual void GetFileSharingRectD(FLOAT* pfLeft, FLOAT* pfRight, FLOAT* pfTop, FLOAT* pfBottom) = 0;
  virtual HRESULT StartAvatar(LPCWSTR szPath) = 0;
  virtual HRESULT StopAvatar() = 0;
  virtual void SetAvatarOption(BYTE bOption) = 0;
  virtual BYTE GetAvatarOption() = 0;
  virtual void SetEffectKind(INT nKind) = 0;
  virtual INT GetEffectKind() = 0;
  virtual HRESULT AdviseCallback(IKVEffectEventSink* pSink, DWORD* pdwCookie) = 0;
  virtual HRESULT UnadviseCallback(DWORD dwCookie) = 0;
  virtual void SetAvatarParams(INT nWidth, INT nHeight) = 0;
  virtual void GetAvatarParams(INT* pnWidth, INT* pnHeight) = 0;
  virtual HRESULT TakeSnapshotWithTimeStampEx(LPCWSTR szPath, INT nWidth, INT nHeight,
                                              const KVTimeStampFormat* pFormat, const KVTimeStampFont* pFont,
                                              const FLOAT* pPosition, INT nKind) = 0;
  virtual HRESULT TakeSnapshotAtSizeEx(LPCWSTR szPath, INT nWidth, INT nHeight, INT nKind) = 0;
};
TX_DECLARE_IID(IWebCamEffectSetting, IID_IWebCamEffectSetting);
