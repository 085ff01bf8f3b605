// The device interface, forwarded to the filter's ISetWebCameraProperty.
#include "KVFxRec/KVFxRec.h"

HRESULT KVFxRec::GetVideoDeviceCounts(int* pnCount) {
  if (!m_pIKVWebCamProperty) return E_FAIL;
  return m_pIKVWebCamProperty->GetVideoDeviceCounts(pnCount);
}

HRESULT KVFxRec::GetRealVideoDeviceName(int nIndex, WCHAR* szName) {
  if (!m_pIKVWebCamProperty) return E_FAIL;
  return m_pIKVWebCamProperty->GetRealVideoDeviceName(nIndex, szName);
}

HRESULT KVFxRec::GetNowSelectedVideoDevice(int* pnIndex) {
  if (!m_pIKVWebCamProperty) return E_FAIL;
  return m_pIKVWebCamProperty->GetNowSelectedVideoDevice(pnIndex);
}

HRESULT KVFxRec::SetVideoDevice(int nIndex) {
  if (!m_pIKVWebCamProperty) return E_FAIL;
  return m_pIKVWebCamProperty->SetVideoDevice(nIndex);
}

HRESULT KVFxRec::ShowVideoDeviceProperty() {
  if (!m_pIKVWebCamProperty) return E_FAIL;
  return m_pIKVWebCamProperty->ShowVideoDeviceProperty();
}

HRESULT KVFxRec::SelectVideoDevice(int nIndex) {
  if (!m_pIKVWebCamProperty) return E_FAIL;
  return m_pIKVWebCamProperty->SelectVideoDevice(nIndex);
}

HRESULT KVFxRec::SetIMMode(BOOL bIMMode) {
  Log(u"SetIMMode %d", bIMMode);
  if (!m_pIKVWebCamProperty) return E_FAIL;
  return m_pIKVWebCamProperty->SetIMMode(bIMMode);
}

HRESULT KVFxRec::SetStandAloneApp(const WCHAR* szFirst, const WCHAR* szSecond) {
  if (!m_pIKVWebCamProperty) return E_FAIL;
  return m_pIKVWebCamProperty->SetStandAloneApp(szFirst, szSecond);
}

HRESULT KVFxRec::DoVideoDeviceProperty(HWND hOwner, BOOL bShow) {
  if (!m_pIKVWebCamProperty) return E_FAIL;
  return m_pIKVWebCamProperty->DoVideoDeviceProperty(hOwner, bShow);
}

HRESULT KVFxRec::GetVideoDeviceNameAndPath(int nIndex, WCHAR* szName, WCHAR* szPath) {
  if (!m_pIKVWebCamProperty) return E_FAIL;
  return m_pIKVWebCamProperty->GetVideoDeviceNameAndPath(nIndex, szName, szPath);
}

HRESULT KVFxRec::EnumVideoDevice() {
  Log(u"EnumVideoDevice begin");
  if (!m_pIKVWebCamProperty) return E_FAIL;
  HRESULT hr = m_pIKVWebCamProperty->EnumVideoDevice();
  Log(u"EnumVideoDevice end");
  return hr;
}

HRESULT KVFxRec::SaveVideoDeviceName(int nIndex) {
  if (!m_pIKVWebCamProperty) return E_FAIL;
  return m_pIKVWebCamProperty->SaveVideoDeviceName(nIndex);
}

// While the filter keeps its device open the engine applies no capture formats.
HRESULT KVFxRec::SetKeepDeviceOpen(BOOL bKeep) {
  if (!m_pIKVWebCamProperty) return E_FAIL;
  HRESULT hr = m_pIKVWebCamProperty->SetKeepDeviceOpen(bKeep);
  if (SUCCEEDED(hr)) m_bKeepDeviceOpen = bKeep;
  return hr;
}

HRESULT KVFxRec::Reserved(DWORD dwValue) {
  if (!m_pIKVWebCamProperty) return E_FAIL;
  return m_pIKVWebCamProperty->Reserved(dwValue);
}

HRESULT KVFxRec::SetReservedFlag(BOOL bFlag) {
  if (!m_pIKVWebCamProperty) return E_FAIL;
  return m_pIKVWebCamProperty->SetReservedFlag(bFlag);
}

HRESULT KVFxRec::GetReservedFlag(BOOL* pbFlag) {
  if (!m_pIKVWebCamProperty) return E_FAIL;
  return m_pIKVWebCamProperty->GetReservedFlag(pbFlag);
}

HRESULT KVFxRec::SetTimeShiftFrames(int nFrames) {
  if (!m_pIKVWebCamProperty) return E_FAIL;
  return m_pIKVWebCamProperty->SetTimeShiftFrames(nFrames);
}

HRESULT KVFxRec::GetTimeShiftFrames(int* pnFrames) {
  if (!m_pIKVWebCamProperty) return E_FAIL;
  return m_pIKVWebCamProperty->GetTimeShiftFrames(pnFrames);
}

HRESULT KVFxRec::SetTimeShiftFramesAlt(int nFrames) {
  if (!m_pIKVWebCamProperty) return E_FAIL;
  return m_pIKVWebCamProperty->SetTimeShiftFramesAlt(nFrames);
}

HRESULT KVFxRec::GetTimeShiftFramesAlt(int* pnFrames) {
  if (!m_pIKVWebCamProperty) return E_FAIL;
  return m_pIKVWebCamProperty->GetTimeShiftFramesAlt(pnFrames);
}

HRESULT KVFxRec::LockExposure() {
  if (!m_pIKVWebCamProperty) return E_FAIL;
  return m_pIKVWebCamProperty->LockExposure();
}

HRESULT KVFxRec::UnlockExposure() {
  if (!m_pIKVWebCamProperty) return E_FAIL;
  return m_pIKVWebCamProperty->UnlockExposure();
}

HRESULT KVFxRec::SetFrameProcessorFlag1Old(BYTE bFlag) {
  if (!m_pIKVWebCamProperty) return E_FAIL;
  return m_pIKVWebCamProperty->SetFrameProcessorFlag1Old(bFlag);
}

HRESULT KVFxRec::GetFrameProcessorFlag1Old(BYTE* pbFlag) {
  if (!m_pIKVWebCamProperty) return E_FAIL;
  return m_pIKVWebCamProperty->GetFrameProcessorFlag1Old(pbFlag);
}

HRESULT KVFxRec::StopIMLink() {
  if (!m_pIKVWebCamProperty) return E_FAIL;
  return m_pIKVWebCamProperty->StopIMLink();
}

HRESULT KVFxRec::SetFrameProcessorFlag1(BYTE bFlag) {
  if (!m_pIKVWebCamProperty) return E_FAIL;
  return m_pIKVWebCamProperty->SetFrameProcessorFlag1(bFlag);
}

HRESULT KVFxRec::GetFrameProcessorFlag1(BYTE* pbFlag) {
  if (!m_pIKVWebCamProperty) return E_FAIL;
  return m_pIKVWebCamProperty->GetFrameProcessorFlag1(pbFlag);
}

HRESULT KVFxRec::SetFrameProcessorFlag2(BYTE bFlag) {
  if (!m_pIKVWebCamProperty) return E_FAIL;
  return m_pIKVWebCamProperty->SetFrameProcessorFlag2(bFlag);
}

HRESULT KVFxRec::GetFrameProcessorFlag2(BYTE* pbFlag) {
  if (!m_pIKVWebCamProperty) return E_FAIL;
  return m_pIKVWebCamProperty->GetFrameProcessorFlag2(pbFlag);
}
