#include "Program/Common/CXMLDefReader.h"

#include "Program/Common/CDefNode.h"
#include "Program/Common/CLanguageListBuilder.h"
#include "Program/Common/CResourceNode.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Common/PathAux.h"
#include "platform/com/com.h"
#include "platform/shell/path.h"

static const char* const s_szTraceSource = "./Common/CXMLDefReader";

namespace {
// Definition files are shallow; a deeper one is not ours and is not walked further.
constexpr int kMaxDepth = 256;
}  // namespace

CXMLDefReader& CXMLDefReader::Instance() {
  static CXMLDefReader* s_pReader = new CXMLDefReader();
  return *s_pReader;
}

CXMLDefReader::CXMLDefReader() : m_pDoc(nullptr) {
  CoInitialize(nullptr);
}

CXMLDefReader::~CXMLDefReader() {}

HRESULT CXMLDefReader::CreateDocument(LPCWSTR szPath, IXMLDOMDocumentPtr& pDoc) {
  pDoc.Release();
  HRESULT hr = pDoc.CreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr) || !szPath) return hr;
  pDoc->Putasync(FALSE);
  return pDoc->load(szPath);
}

HRESULT CXMLDefReader::Load(LPCWSTR szPath, IDefNodeBuilder* pBuilder) {
  if (!szPath || !pBuilder || !PathFileExistsW(szPath)) return E_FAIL;
  HRESULT hr = CreateDocument(szPath, m_pDoc);
  if (FAILED(hr)) return E_FAIL;
  if (hr != S_OK) {
    CString strReason(m_pDoc->GetparseErrorReason());
    DUMP_MSG_HEADER(s_szTraceSource);
    DumpMsgW(u"Can't load <%s>: %s\n", szPath, strReason.GetString());
  }
  CDefNode* pRoot = pBuilder->CreateRoot();
  Walk(m_pDoc, pRoot, pBuilder, 0);
  return S_OK;
}

void CXMLDefReader::Walk(IXMLDOMNodePtr pNode, CDefNode* pParent, IDefNodeBuilder* pBuilder, int nDepth) {
  if (nDepth > kMaxDepth) {
    DUMP_MSG_HEADER(s_szTraceSource);
    DumpMsgA("Definition file nested too deeply\n");
    return;
  }
  CDefNode* pTreeNode = pBuilder->CreateNode(pNode, pParent);
  IXMLDOMNodeListPtr pChildren = pNode->GetchildNodes();
  for (LONG i = 0; i < pChildren->Getlength(); ++i)
    Walk(pChildren->Getitem(i), pTreeNode, pBuilder, nDepth + 1);
}

CString LoadLanguageList(LPCWSTR szContentPath, LPCWSTR szDefault, LPCWSTR szLangCode) {
  WCHAR szFolder[MAX_PATH] = {0};
  GetFolderOfPath(szContentPath, szFolder);
  CString strFile(szFolder);
  AppendPath(strFile, u"Language.xml");
  if (!PathFileExistsW(strFile)) return CString(szDefault);

  CLanguageListBuilder* pBuilder = new CLanguageListBuilder(new CPathMacroExpander());
  if (SUCCEEDED(CXMLDefReader::Instance().Load(strFile, pBuilder))) {
    for (int i = 0; i < pBuilder->GetCount(); ++i) {
      CDefNode* pNode = nullptr;
      if (FAILED(pBuilder->GetItem(i, &pNode))) continue;
      CResourceNode* pResource = dynamic_cast<CResourceNode*>(pNode);
      if (pResource && pResource->GetLang().CompareNoCase(szLangCode) == 0) {
        CString strLang = pResource->GetLang();
        delete pBuilder;
        return strLang;
      }
    }
  }
  delete pBuilder;
  return CString(szDefault);
}

void LoadLanguageList(CString* pResult, LPCWSTR szContentPath, LPCWSTR szDefault, LPCWSTR szLangCode) {
  if (pResult) *pResult = LoadLanguageList(szContentPath, szDefault, szLangCode);
}
