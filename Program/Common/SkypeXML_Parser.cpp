#include "Program/Common/SkypeXML_Parser.h"

#include "Program/Common/DumpMsg.h"
#include "Program/Common/RegSetting.h"
#include "platform/com/com.h"
#include "platform/shell/folders.h"
#include "platform/shell/path.h"

// The messenger library built from this file writes no trace.
#ifdef TX_SKYPE_NO_TRACE
#define SKYPE_TRACE(...) ((void)0)
#else
static const char* const s_szTraceSource = "./Common/SkypeXML_Parser";
#define SKYPE_TRACE(...)       \
  do {                         \
    DUMP_MSG_HEADER(s_szTraceSource); \
    DumpMsgW(__VA_ARGS__);     \
  } while (0)
#endif

namespace {
const WCHAR kFilterName[] = u"TX web camera filter";
}  // namespace

BOOL IsSafeSkypeUserName(LPCWSTR szUser) {
  if (!szUser) return FALSE;
  CString strUser(szUser);
  if (strUser == u"." || strUser == u"..") return FALSE;
  return strUser.FindOneOf(u"/\\") < 0 ? TRUE : FALSE;
}

SkypeXML_Parser::SkypeXML_Parser() : m_pDoc(nullptr), m_bLoaded(FALSE) {
  CoInitialize(nullptr);
  m_szConfigPath[0] = 0;

  WCHAR szPath[MAX_PATH] = {0};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, szPath))) return;
  CString strUser;
  GetSkypeRecentUser(&strUser);
  // The name comes from the registry and becomes a folder name: one that would lead out of
  // Skype's folder names no configuration at all.
  if (!IsSafeSkypeUserName(strUser)) {
    SKYPE_TRACE(u"Skype user name <%s> is not a folder name\n", strUser.GetString());
    return;
  }
  if (!PathAppendW(szPath, u"Skype") || !PathAppendW(szPath, strUser) || !PathAppendW(szPath, u"config.xml"))
    return;
  lstrcpynW(m_szConfigPath, szPath, MAX_PATH);
}

SkypeXML_Parser::~SkypeXML_Parser() {
  if (m_pDoc && m_bLoaded && IsConfigFileExist()) {
    HRESULT hr = m_pDoc->save(m_szConfigPath);
    if (FAILED(hr)) SKYPE_TRACE(u"Can't save <%s>: %#08x\n", m_szConfigPath, hr);
  }
  m_pDoc.Release();
  CoUninitialize();
}

BOOL SkypeXML_Parser::IsConfigFileExist() {
  return m_szConfigPath[0] && PathFileExistsW(m_szConfigPath);
}

HRESULT SkypeXML_Parser::Load() {
  m_bLoaded = FALSE;
  HRESULT hr = m_pDoc.CreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  if (!IsConfigFileExist()) return E_FAIL;
  m_pDoc->Putasync(FALSE);
  // Skype's own layout of the file is kept as it is.
  m_pDoc->PutpreserveWhiteSpace(TRUE);
  hr = m_pDoc->load(m_szConfigPath);
  m_bLoaded = hr == S_OK;
  if (!m_bLoaded) {
    CString strReason(m_pDoc->GetparseErrorReason());
    SKYPE_TRACE(u"Can't load <%s>: %s\n", m_szConfigPath, strReason.GetString());
  }
  return hr;
}

IXMLDOMNodePtr SkypeXML_Parser::FindChildNode(IXMLDOMNodePtr pNode, LPCWSTR szName) {
  IXMLDOMNodeListPtr pChildren = pNode->GetchildNodes();
  for (LONG i = 0; i < pChildren->Getlength(); ++i) {
    IXMLDOMNodePtr pChild = pChildren->Getitem(i);
    CString strName(pChild->GetnodeName());
    if (strName.CompareNoCase(szName) == 0) return pChild;
  }
  SKYPE_TRACE(u"Can't find tag<%s>\n", szName);
  return nullptr;
}

HRESULT SkypeXML_Parser::SetDefaultSourceFilter() {
  if (!m_pDoc) return E_POINTER;
  // The root is the node after the XML declaration at the top of Skype's file.
  IXMLDOMNodePtr pDeclaration = m_pDoc->GetfirstChild();
  if (!pDeclaration) return S_FALSE;
  IXMLDOMNodePtr pNode = pDeclaration->GetnextSibling();
  if (!pNode) return S_FALSE;

  const WCHAR* path[] = {u"Lib", u"Video", u"Device"};
  for (const WCHAR* szName : path) {
    pNode = FindChildNode(pNode, szName);
    if (!pNode) return S_OK;
  }
  return pNode->Puttext(kFilterName);
}
