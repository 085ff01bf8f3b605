// The tuning values of "Configuration.xml" beside the filter: global values, default device
// parameters, per-device overrides keyed by USB product id, and special device names.
#pragma once

#include <vector>

#include "platform/base/base.h"
#include "platform/xml/xml.h"

struct KVDeviceParams {
  bool bSyncWithOuterRC;
  float fExposureRatio;
  float fIrisRatio;
  INT nLeftShiftFrames;
  bool bConnectWithVR;
};

struct KVGlobalParams {
  float fOutputFrameFPS;
  INT nRemapColorValue;
  float fLowAvatarFPSValue;
  INT nSyncVideoDevice;
};

struct KVCustomizedDevice {
  WCHAR szName[64];  // not terminated when 64 characters long
  WCHAR szPid[4];    // never terminated
  KVDeviceParams params;
};

class CKVDeviceConfig {
 public:
  CKVDeviceConfig();

  // true when the document loaded; the values start from the defaults either way.
  bool Load(LPCWSTR szPath);
  void ReadSpecialDevices(const IXMLDOMElementPtr& pRoot);
  void ReadGlobalParameters(const IXMLDOMElementPtr& pRoot);
  void ReadCustomizedDevices(const IXMLDOMElementPtr& pRoot);

  // The first customized entry whose product id equals the four characters, else the defaults.
  const KVDeviceParams& LookupByPid(const WCHAR* szPid) const;
  bool IsSpecialDevice(LPCWSTR szFriendlyName) const;

  // Camera-frame export interval: 1000 / the integer part of OutputFrameFPS, 100 ms for 0.
  INT GetFrameExportInterval() const;

  std::vector<std::u16string> m_SpecialNames;
  KVGlobalParams m_Global;
  KVDeviceParams m_Default;
  std::vector<KVCustomizedDevice> m_Customized;

 private:
  void __ResetToDefaults();
  bool __ReadDeviceValue(const IXMLDOMNodePtr& pNode, KVDeviceParams* pParams);
};

// The built-in defaults every load starts from.
const KVGlobalParams& GetDefaultGlobalParams();
const KVDeviceParams& GetDefaultDeviceParams();
