#include "Program/Helper/CLibreOfficeAutomation.h"

#include <cstdlib>
#include <string>

#include "Program/Common/DumpMsg.h"
#include "Program/Common/PathAux.h"
#include "Program/Helper/ProgramLauncher.h"
#include "platform/kernel/kernel.h"
#include "platform/shell/shell.h"

static const char* const s_szTraceSource = "./Helper/CLibreOfficeAutomation";

namespace {

constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000B);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005);

// A conversion that takes longer than this has hung; a slide picture is quick.
constexpr DWORD kConvertTimeoutMs = 300000;
constexpr DWORD kSlideTimeoutMs = 60000;

// file:// address of a native path, every byte outside the unreserved set escaped.
CString FileUrl(const CString& strPath) {
  const std::string bytes = tx::ToNativePath(strPath.str());
  std::string url = "file://";
  const char* hex = "0123456789ABCDEF";
  for (unsigned char c : bytes) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  return CString(tx::FromUtf8(url));
}

// A path that no program can take for an option.
CString AsOperand(const CString& strPath) {
  if (!strPath.IsEmpty() && strPath[0] == u'-') return CString(u"./") + strPath;
  return strPath;
}

// The page count of the PDF that LibreOffice wrote: the largest /Count of a /Type/Pages node.
LONG CountPdfPages(const CString& strPdf) {
  HANDLE hFile = CreateFileW(strPdf, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return -1;
  std::string text;
  char buffer[65536];
  DWORD dwRead = 0;
  while (text.size() < (256u << 20) && ReadFile(hFile, buffer, sizeof(buffer), &dwRead, nullptr) &&
         dwRead > 0) {
    text.append(buffer, dwRead);
  }
  CloseHandle(hFile);
  LONG lPages = -1;
  for (size_t pos = text.find("/Pages"); pos != std::string::npos; pos = text.find("/Pages", pos + 6)) {
    size_t nOpen = text.rfind("<<", pos);
    size_t nClose = text.find(">>", pos);
    if (nOpen == std::string::npos || nClose == std::string::npos) continue;
    std::string dict = text.substr(nOpen, nClose - nOpen);
    size_t nType = dict.find("/Type");
    size_t nCount = dict.find("/Count");
    if (nType == std::string::npos || nCount == std::string::npos) continue;
    size_t nDigits = dict.find_first_of("0123456789", nCount + 6);
    if (nDigits == std::string::npos || dict.find_first_not_of(" \r\n\t", nCount + 6) != nDigits) continue;
    long lValue = std::strtol(dict.c_str() + nDigits, nullptr, 10);
    if (lValue > lPages && lValue < 100000) lPages = lValue;
  }
  return lPages;
}

struct CConverted {
  CString strWorkFolder;
  CString strPdf;
  LONG lPages = 0;
  ~CConverted() {
    if (!strWorkFolder.IsEmpty()) DeleteFolderTree(strWorkFolder);
  }
};

class CSlide final : public CAutomationObject {
 public:
  CSlide(std::shared_ptr<CConverted> pConverted, LONG lIndex)
      : m_pConverted(std::move(pConverted)), m_lIndex(lIndex) {}

  HRESULT Invoke(DISPID dispId, WORD wFlags, const std::vector<CAutomationValue>& args,
                 CAutomationValue*) override {
    if (dispId != 2025 || !(wFlags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (args.size() < 4 || args[0].eKind != CAutomationValue::EKind::Text ||
        args[2].eKind != CAutomationValue::EKind::I4 || args[3].eKind != CAutomationValue::EKind::I4 ||
        args[2].lValue <= 0 || args[3].lValue <= 0) {
      return DISP_E_TYPEMISMATCH;
    }
    CString strTarget = args[0].strValue;
    // pdftoppm appends ".jpg" to the name it is given.
    CString strPrefix = strTarget;
    if (strPrefix.GetLength() > 4 && strPrefix.Right(4).CompareNoCase(u".jpg") == 0) {
      strPrefix = strPrefix.Left(strPrefix.GetLength() - 4);
    }
    CString strPage;
    strPage.Format(u"%d", m_lIndex);
    CString strWidth;
    strWidth.Format(u"%d", args[2].lValue);
    CString strHeight;
    strHeight.Format(u"%d", args[3].lValue);
    DWORD dwExit = 1;
    BOOL bRan =
        RunProgramAndWait(FindProgramOnPath(u"pdftoppm"),
                          {u"-jpeg", u"-f", strPage, u"-l", strPage, u"-scale-to-x", strWidth, u"-scale-to-y",
                           strHeight, u"-singlefile", AsOperand(m_pConverted->strPdf), AsOperand(strPrefix)},
                          kSlideTimeoutMs, &dwExit);
    CString strWritten = strPrefix + u".jpg";
    if (!bRan || dwExit != 0 || !PathFileExistsW(strWritten)) return E_FAIL;
    if (strWritten != strTarget && !MoveFileExW(strWritten, strTarget, MOVEFILE_REPLACE_EXISTING))
      return E_FAIL;
    return S_OK;
  }

 private:
  std::shared_ptr<CConverted> m_pConverted;
  LONG m_lIndex;
};

class CSlides final : public CAutomationObject {
 public:
  explicit CSlides(std::shared_ptr<CConverted> pConverted) : m_pConverted(std::move(pConverted)) {}

  HRESULT Invoke(DISPID dispId, WORD wFlags, const std::vector<CAutomationValue>& args,
                 CAutomationValue* pResult) override {
    if (dispId == 11 && (wFlags & DISPATCH_PROPERTYGET)) {
      *pResult = CAutomationValue::I4(m_pConverted->lPages);
      return S_OK;
    }
    if (dispId == 0 && (wFlags & DISPATCH_METHOD)) {
      if (args.empty() || args[0].eKind != CAutomationValue::EKind::I4) return DISP_E_TYPEMISMATCH;
      LONG lIndex = args[0].lValue;
      if (lIndex < 1 || lIndex > m_pConverted->lPages) return DISP_E_BADINDEX;
      *pResult = CAutomationValue::Object(std::make_shared<CSlide>(m_pConverted, lIndex));
      return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  std::shared_ptr<CConverted> m_pConverted;
};

class CPresentation final : public CAutomationObject {
 public:
  explicit CPresentation(std::shared_ptr<CConverted> pConverted) : m_pConverted(std::move(pConverted)) {}

  HRESULT Invoke(DISPID dispId, WORD wFlags, const std::vector<CAutomationValue>&,
                 CAutomationValue* pResult) override {
    if (dispId != 2011 || !(wFlags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    *pResult = CAutomationValue::Object(std::make_shared<CSlides>(m_pConverted));
    return S_OK;
  }

 private:
  std::shared_ptr<CConverted> m_pConverted;
};

class CPresentations final : public CAutomationObject {
 public:
  HRESULT Invoke(DISPID dispId, WORD wFlags, const std::vector<CAutomationValue>& args,
                 CAutomationValue* pResult) override {
    if ((dispId != 2004 && dispId != 2005) || !(wFlags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (args.empty() || args[0].eKind != CAutomationValue::EKind::Text) return DISP_E_TYPEMISMATCH;
    auto pConverted = std::make_shared<CConverted>();
    static LONG s_lNext = 0;
    CString strWork = GetTempFolder();
    CString strName;
    strName.Format(u"ppt_export_%u_%d", GetCurrentProcessId(),
                   static_cast<int>(InterlockedIncrement(&s_lNext)));
    AppendPath(strWork, strName);
    if (!CreateFolderPath(strWork + u"/")) return E_FAIL;
    pConverted->strWorkFolder = strWork;

    // A profile of our own: without it a LibreOffice the user has open would take the job and
    // the conversion would do nothing here.
    CString strProfile = GetTempFolder();
    AppendPath(strProfile, u"soffice_profile");
    CString strSource = args[0].strValue;
    DWORD dwExit = 1;
    BOOL bRan = RunProgramAndWait(
        FindProgramOnPath(u"soffice"),
        {u"--headless", u"--norestore", u"--nologo", CString(u"-env:UserInstallation=") + FileUrl(strProfile),
         u"--convert-to", u"pdf", u"--outdir", strWork, AsOperand(strSource)},
        kConvertTimeoutMs, &dwExit);
    CString strBase = PathFindFileNameW(strSource);
    int nDot = strBase.ReverseFind(u'.');
    if (nDot > 0) strBase = strBase.Left(nDot);
    pConverted->strPdf = strWork;
    AppendPath(pConverted->strPdf, strBase + u".pdf");
    if (!bRan || dwExit != 0 || !PathFileExistsW(pConverted->strPdf)) {
      DUMP_MSG_HEADER(s_szTraceSource);
      DumpMsgW(u"Presentation could not be converted: %s\n", static_cast<LPCWSTR>(strSource));
      return E_FAIL;
    }
    pConverted->lPages = CountPdfPages(pConverted->strPdf);
    if (pConverted->lPages < 0) return E_FAIL;
    *pResult = CAutomationValue::Object(std::make_shared<CPresentation>(pConverted));
    return S_OK;
  }
};

class CApplication final : public CAutomationObject {
 public:
  HRESULT Invoke(DISPID dispId, WORD wFlags, const std::vector<CAutomationValue>&,
                 CAutomationValue* pResult) override {
    if (dispId != 2001 || !(wFlags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    *pResult = CAutomationValue::Object(std::make_shared<CPresentations>());
    return S_OK;
  }
};

}  // namespace

std::shared_ptr<CAutomationObject> CreateLibreOfficeApplication() {
  if (FindProgramOnPath(u"soffice").IsEmpty() || FindProgramOnPath(u"pdftoppm").IsEmpty()) return nullptr;
  return std::make_shared<CApplication>();
}
