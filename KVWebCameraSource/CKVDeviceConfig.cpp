#include "KVWebCameraSource/CKVDeviceConfig.h"

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

void Trace(LPCWSTR szWhat, const std::u16string& detail) {
  std::u16string line = u"[KVWebCameraSource] Configuration.xml: ";
  line += szWhat;
  if (!detail.empty()) line += u" " + detail;
  line += u"\n";
  OutputDebugStringW(line.c_str());
}

// How much of a text made its number; a number that does not fit its value keeps the default.
enum class ENumberRead { kWhole, kLeadingPart, kOutOfRange };

// The text as atoi and atof see it: a character beyond ASCII ends the number there.
std::string ToAscii(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c > 0x7F ? '\x01' : static_cast<char>(c));
  return out;
}

ENumberRead Rest(const char* begin, const char* end) {
  while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
  return end != begin && *end == 0 ? ENumberRead::kWhole : ENumberRead::kLeadingPart;
}

// As atoi reads it: blanks and a sign, then digits; what follows is ignored, no digits give 0.
ENumberRead ParseInt(const std::u16string& text, INT* out) {
  const std::string s = ToAscii(text);
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(s.c_str(), &end, 10);
  if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return ENumberRead::kOutOfRange;
  *out = static_cast<INT>(value);
  return Rest(s.c_str(), end);
}

// As atof reads it, with a point for the decimals whatever the locale; a value beyond a float's
// range or not finite keeps the default.
ENumberRead ParseFloat(const std::u16string& text, float* out) {
  const std::string s = ToAscii(text);
  const char* p = s.c_str();
  const char* const pEnd = p + s.size();
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f') ++p;
  if (*p == '+' && p[1] != '-') ++p;
  double value = 0;
  const std::from_chars_result read = std::from_chars(p, pEnd, value);
  if (read.ec == std::errc::result_out_of_range) return ENumberRead::kOutOfRange;
  if (read.ec != std::errc()) {
    *out = 0;
    return ENumberRead::kLeadingPart;
  }
  if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) return ENumberRead::kOutOfRange;
  *out = static_cast<float>(value);
  return Rest(s.c_str(), read.ptr);
}

ENumberRead ParseBool(const std::u16string& text, bool* out) {
  INT value = 0;
  const ENumberRead read = ParseInt(text, &value);
  if (read != ENumberRead::kOutOfRange) *out = value != 0;
  return read;
}

bool NameIs(const IXMLDOMNodePtr& node, LPCWSTR szName) {
  return lstrcmpiW(node->GetnodeName().c_str(), szName) == 0;
}

bool IsElement(const IXMLDOMNodePtr& node) {
  return node && node->GetnodeType() == NODE_ELEMENT;
}

// Elements of that name anywhere below the root, not the root itself.
IXMLDOMNodeListPtr Below(const IXMLDOMElementPtr& root, LPCWSTR szTag) {
  return root->getElementsByTagName(szTag);
}

template <typename T, typename Parse>
void ReadValue(const IXMLDOMNodePtr& node, T* target, Parse parse) {
  const std::u16string text = node->Gettext();
  const std::u16string detail = node->GetnodeName() + u" = \"" + text.substr(0, 32) + u"\"";
  switch (parse(text, target)) {
    case ENumberRead::kWhole:
      break;
    case ENumberRead::kLeadingPart:
      Trace(u"value read from what of it is a number:", detail);
      break;
    case ENumberRead::kOutOfRange:
      Trace(u"value out of range, kept at its default:", detail);
      break;
  }
}

}  // namespace

const KVGlobalParams& GetDefaultGlobalParams() {
  static const KVGlobalParams kDefaults = {10.0f, 160, 8.0f, 0};
  return kDefaults;
}

const KVDeviceParams& GetDefaultDeviceParams() {
  static const KVDeviceParams kDefaults = {true, 3.0f, 3.0f, 0, false};
  return kDefaults;
}

CKVDeviceConfig::CKVDeviceConfig() {
  __ResetToDefaults();
}

void CKVDeviceConfig::__ResetToDefaults() {
  m_SpecialNames.clear();
  m_Global = GetDefaultGlobalParams();
  m_Default = GetDefaultDeviceParams();
  m_Customized.clear();
}

bool CKVDeviceConfig::Load(LPCWSTR szPath) {
  __ResetToDefaults();
  IXMLDOMDocumentPtr pDoc;
  if (FAILED(pDoc.CreateInstance(CLSID_DOMDocument))) {
    Trace(u"no XML parser", u"");
    return false;
  }
  pDoc->Putasync(FALSE);
  if (!szPath || pDoc->load(szPath) != S_OK) {
    Trace(u"not loaded, defaults apply:", pDoc->GetparseErrorReason());
    return false;
  }
  IXMLDOMElementPtr pRoot = pDoc->GetdocumentElement();
  if (!pRoot) {
    Trace(u"no document element, defaults apply", u"");
    return false;
  }
  ReadSpecialDevices(pRoot);
  ReadGlobalParameters(pRoot);
  ReadCustomizedDevices(pRoot);
  return true;
}

void CKVDeviceConfig::ReadSpecialDevices(const IXMLDOMElementPtr& pRoot) {
  IXMLDOMNodeListPtr tables = Below(pRoot, u"SpecialDevicesTable");
  for (LONG i = 0; i < tables->Getlength(); ++i) {
    for (IXMLDOMNodePtr child = tables->Getitem(i)->GetfirstChild(); child; child = child->GetnextSibling()) {
      if (IsElement(child) && NameIs(child, u"DeviceName")) m_SpecialNames.push_back(child->Gettext());
    }
  }
}

bool CKVDeviceConfig::__ReadDeviceValue(const IXMLDOMNodePtr& node, KVDeviceParams* pParams) {
  if (NameIs(node, u"SyncWithOuterRC")) {
    ReadValue(node, &pParams->bSyncWithOuterRC, ParseBool);
  } else if (NameIs(node, u"ExposureRatio")) {
    ReadValue(node, &pParams->fExposureRatio, ParseFloat);
  } else if (NameIs(node, u"IrisRatio")) {
    ReadValue(node, &pParams->fIrisRatio, ParseFloat);
  } else if (NameIs(node, u"LeftShiftFrames")) {
    ReadValue(node, &pParams->nLeftShiftFrames, ParseInt);
  } else if (NameIs(node, u"ConnectWithVR")) {
    ReadValue(node, &pParams->bConnectWithVR, ParseBool);
  } else {
    return false;
  }
  return true;
}

void CKVDeviceConfig::ReadGlobalParameters(const IXMLDOMElementPtr& pRoot) {
  IXMLDOMNodeListPtr settings = Below(pRoot, u"DefaultSettings");
  for (LONG i = 0; i < settings->Getlength(); ++i) {
    for (IXMLDOMNodePtr group = settings->Getitem(i)->GetfirstChild(); group;
         group = group->GetnextSibling()) {
      if (!IsElement(group)) continue;
      if (NameIs(group, u"GlobalParameters")) {
        for (IXMLDOMNodePtr node = group->GetfirstChild(); node; node = node->GetnextSibling()) {
          if (!IsElement(node)) continue;
          if (NameIs(node, u"OutputFrameFPS")) {
            ReadValue(node, &m_Global.fOutputFrameFPS, ParseFloat);
          } else if (NameIs(node, u"RemapColorValue")) {
            ReadValue(node, &m_Global.nRemapColorValue, ParseInt);
          } else if (NameIs(node, u"LowAvatarFPSValue")) {
            ReadValue(node, &m_Global.fLowAvatarFPSValue, ParseFloat);
          } else if (NameIs(node, u"SyncVideoDevice")) {
            ReadValue(node, &m_Global.nSyncVideoDevice, ParseInt);
          }
        }
      } else if (NameIs(group, u"DeviceParameters")) {
        for (IXMLDOMNodePtr node = group->GetfirstChild(); node; node = node->GetnextSibling()) {
          if (IsElement(node)) __ReadDeviceValue(node, &m_Default);
        }
      }
    }
  }
}

void CKVDeviceConfig::ReadCustomizedDevices(const IXMLDOMElementPtr& pRoot) {
  IXMLDOMNodeListPtr tables = Below(pRoot, u"CustomizedDevicesTable");
  for (LONG i = 0; i < tables->Getlength(); ++i) {
    for (IXMLDOMNodePtr child = tables->Getitem(i)->GetfirstChild(); child; child = child->GetnextSibling()) {
      if (!IsElement(child) || !NameIs(child, u"Device")) continue;
      IXMLDOMElementPtr device(child);
      if (device->Getattributes()->Getlength() < 2 || !device->hasAttribute(u"name") ||
          !device->hasAttribute(u"pid")) {
        Trace(u"Device without name or pid skipped", u"");
        continue;
      }
      KVCustomizedDevice entry = {};
      std::u16string name = device->getAttribute(u"name");
      std::u16string pid = device->getAttribute(u"pid");
      name.copy(entry.szName, 64);
      pid.copy(entry.szPid, 4);
      entry.params = m_Default;
      for (IXMLDOMNodePtr node = child->GetfirstChild(); node; node = node->GetnextSibling()) {
        if (IsElement(node)) __ReadDeviceValue(node, &entry.params);
      }
      m_Customized.push_back(entry);
    }
  }
}

const KVDeviceParams& CKVDeviceConfig::LookupByPid(const WCHAR* szPid) const {
  if (szPid) {
    for (const auto& entry : m_Customized) {
      if (std::char_traits<char16_t>::compare(entry.szPid, szPid, 4) == 0) return entry.params;
    }
  }
  return m_Default;
}

bool CKVDeviceConfig::IsSpecialDevice(LPCWSTR szFriendlyName) const {
  if (!szFriendlyName) return false;
  for (const auto& name : m_SpecialNames) {
    if (lstrcmpiW(name.c_str(), szFriendlyName) == 0) return true;
  }
  return false;
}

INT CKVDeviceConfig::GetFrameExportInterval() const {
  // Loaded values are finite and bounded; a rate above 1000 still gives 1 ms, never 0.
  float fps = m_Global.fOutputFrameFPS;
  INT nWhole = std::isfinite(fps) && fps >= 1.0f ? static_cast<INT>(std::fmin(fps, 1000.0f)) : 0;
  return nWhole == 0 ? 100 : 1000 / nWhole;
}
