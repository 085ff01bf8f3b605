// The language layer over three XML files of our own (described in data/MUITransfer/README.md).
#include "outside/MUITransfer/MUITransfer.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/base/wstr.h"
#include "platform/xml/xml.h"

namespace {

namespace fs = std::filesystem;

struct Entry {
  std::u16string name;
  std::u16string path;
};

struct Language {
  std::u16string name;
  std::u16string code;
  std::u16string locale;
  std::u16string resource;
  std::vector<Entry> entries;
};

void CopyText(const std::u16string& text, WCHAR* out) {
  if (out) lstrcpynW(out, text.c_str(), MAX_PATH);
}

// "en_US.UTF-8" -> "en-US"; empty for the C locale.
std::u16string SystemLocale() {
  const char* value = nullptr;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    value = std::getenv(name);
    if (value && *value) break;
  }
  if (!value) return {};
  std::string locale(value);
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale == "C" || locale == "POSIX") return {};
  for (char& c : locale) {
    if (c == '_') c = '-';
  }
  return tx::FromUtf8(locale);
}

std::u16string PrimaryTag(const std::u16string& locale) {
  return locale.substr(0, locale.find(u'-'));
}

IXMLDOMDocumentPtr LoadDocument(LPCWSTR path) {
  IXMLDOMDocumentPtr doc;
  if (FAILED(doc.CreateInstance(CLSID_DOMDocument)) || doc->load(path) != S_OK) return nullptr;
  return doc;
}

class CMUITransfer final : public IMUITransfer {
 public:
  CMUITransfer(LPCWSTR resourceXml, LPCWSTR referenceXml) {
    m_programFolder = fs::path(tx::ToNativePath(resourceXml)).parent_path().parent_path();
    if (IXMLDOMDocumentPtr doc = LoadDocument(resourceXml)) {
      IXMLDOMNodeListPtr list = doc->GetdocumentElement()->selectNodes(u"Language");
      for (LONG i = 0; i < list->Getlength(); ++i) {
        IXMLDOMElementPtr e = list->Getitem(i);
        Language lang{e->getAttribute(u"Name"),
                      tx::ToUpper(e->getAttribute(u"Code")),
                      e->getAttribute(u"Locale"),
                      e->getAttribute(u"Resource"),
                      {}};
        if (!lang.code.empty()) m_languages.push_back(std::move(lang));
      }
    }
    if (IXMLDOMDocumentPtr doc = LoadDocument(referenceXml)) {
      IXMLDOMNodeListPtr list = doc->GetdocumentElement()->selectNodes(u"Language");
      for (LONG i = 0; i < list->Getlength(); ++i) {
        IXMLDOMElementPtr e = list->Getitem(i);
        Language* lang = Find(e->getAttribute(u"Code"));
        if (!lang) continue;
        IXMLDOMNodeListPtr entries = e->selectNodes(u"Entry");
        for (LONG j = 0; j < entries->Getlength(); ++j) {
          IXMLDOMElementPtr entry = entries->Getitem(j);
          lang->entries.push_back({entry->getAttribute(u"Name"), FullPath(entry->getAttribute(u"Path"))});
        }
      }
    }
  }

  // The language of the system locale: exactly, else by its language part.
  bool SelectSystemLanguage() {
    std::u16string locale = SystemLocale();
    if (locale.empty()) return false;
    for (int pass = 0; pass < 2; ++pass) {
      for (size_t i = 0; i < m_languages.size(); ++i) {
        const std::u16string& own = m_languages[i].locale;
        bool match =
            pass == 0 ? tx::EqualsNoCase(own, locale) : tx::EqualsNoCase(PrimaryTag(own), PrimaryTag(locale));
        if (match && !own.empty()) {
          m_current = static_cast<int>(i);
          return true;
        }
      }
    }
    return false;
  }

  int GetLanguageCount() override { return static_cast<int>(m_languages.size()); }

  HRESULT GetLanguageCode(WCHAR* szCode) override {
    if (!szCode || !Current()) return E_FAIL;
    CopyText(Current()->code, szCode);
    return S_OK;
  }

  HRESULT GetLanguage(int nIndex, WCHAR* szName, WCHAR* szValue) override {
    if (nIndex < 0 || nIndex >= GetLanguageCount()) return E_INVALIDARG;
    CopyText(m_languages[static_cast<size_t>(nIndex)].name, szName);
    CopyText(m_languages[static_cast<size_t>(nIndex)].code, szValue);
    return S_OK;
  }

  HRESULT SelectLanguage(LPCWSTR szName) override {
    if (!szName) return E_INVALIDARG;
    for (size_t i = 0; i < m_languages.size(); ++i) {
      if (tx::EqualsNoCase(m_languages[i].name, szName) || tx::EqualsNoCase(m_languages[i].code, szName)) {
        m_current = static_cast<int>(i);
        return S_OK;
      }
    }
    return E_INVALIDARG;
  }

  HRESULT GetResourceLibraryPath(WCHAR* szPath) override {
    if (!szPath || !Current() || Current()->resource.empty()) return E_FAIL;
    CopyText(FullPath(Current()->resource), szPath);
    return S_OK;
  }

  HRESULT GetLocaleLanguageCode(WCHAR* szCode) override {
    if (!szCode || !Current()) return E_FAIL;
    CopyText(Current()->locale, szCode);
    return S_OK;
  }

  int GetEntryCount() override { return Current() ? static_cast<int>(Current()->entries.size()) : 0; }

  HRESULT GetEntry(int nIndex, WCHAR* szName, WCHAR* szPath) override {
    if (nIndex < 0 || nIndex >= GetEntryCount()) return E_INVALIDARG;
    const Entry& e = Current()->entries[static_cast<size_t>(nIndex)];
    CopyText(e.name, szName);
    CopyText(e.path, szPath);
    return S_OK;
  }

 private:
  Language* Current() { return m_current >= 0 ? &m_languages[static_cast<size_t>(m_current)] : nullptr; }
  Language* Find(const std::u16string& code) {
    for (Language& l : m_languages) {
      if (tx::EqualsNoCase(l.code, code)) return &l;
    }
    return nullptr;
  }
  std::u16string FullPath(const std::u16string& path) const {
    fs::path p(tx::ToNativePath(path));
    return tx::FromNativePath((p.is_absolute() ? p : m_programFolder / p).string());
  }

  fs::path m_programFolder;
  std::vector<Language> m_languages;
  int m_current = -1;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) IMUITransfer* GetMUITransfer(LPCWSTR szResourceXml,
                                                                               LPCWSTR szReferenceXml,
                                                                               LPCWSTR szStartMenuXml,
                                                                               int nMode, BOOL bVista) {
  if (!szResourceXml || !szReferenceXml) return nullptr;
  auto* transfer = new CMUITransfer(szResourceXml, szReferenceXml);
  if (nMode == 1 && !transfer->SelectSystemLanguage()) {
    delete transfer;
    return nullptr;
  }
  return transfer;
}

extern "C" __attribute__((visibility("default"))) void ReleaseMUITransfer(IMUITransfer* pTransfer) {
  delete pTransfer;
}
