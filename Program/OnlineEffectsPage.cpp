#include "Program/OnlineEffectsPage.h"

#include "Program/Common/RegSetting.h"
#include "Program/Component/CHyperLinkStatic.h"
#include "Program/Helper/SystemUtility.h"

namespace {

// The maker's online content service; nothing in the programs has to reach it.
constexpr WCHAR kDefaultEffectsPage[] = u"https://effects.lumisk.example/plazzet/multi_emotions.jsp";

// The first parameter of an address opens its query with '?', the others follow with '&': an
// address without a language code, or a PlazzetURL that has a query of its own, stays well formed.
void AppendParameters(CString& strURL, LPCWSTR szParameters) {
  strURL += strURL.Find(u'?') < 0 ? u"?" : u"&";
  strURL += szParameters;
}

BOOL OpenEffectsPage(LPCWSTR szParameters) {
  CString strURL = GetOnlineEffectsURL();
  AppendParameters(strURL, szParameters);
  CHyperLinkStatic& link = GetOnlineEffectsLink();
  link.SetURL(strURL);
  link.Open();
  return link.IsVisited();
}

}  // namespace

CHyperLinkStatic& GetOnlineEffectsLink() {
  static CHyperLinkStatic s_link;
  return s_link;
}

const CString& GetOnlineEffectsURL() {
  static CString s_strURL;
  static BOOL s_bBuilt = FALSE;
  if (s_bBuilt) return s_strURL;
  GetRegSettingString(&s_strURL, u"PlazzetURL", CString());
  if (s_strURL.IsEmpty()) s_strURL = kDefaultEffectsPage;
  WCHAR szCode[MAX_PATH] = {0};
  if (SUCCEEDED(GetMUILanguageCode(szCode)) && szCode[0]) AppendParameters(s_strURL, CString(u"lang=") + szCode);
  s_bBuilt = TRUE;
  return s_strURL;
}

BOOL OpenEmotionEffectsPage() {
  return OpenEffectsPage(u"typeId=0&redirect=1");
}

BOOL OpenFrameEffectsPage() {
  return OpenEffectsPage(u"typeId=1&redirect=1");
}
