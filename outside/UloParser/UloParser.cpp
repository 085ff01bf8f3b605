// The update library over HTTP. The query's fields go to the service address as URL parameters
// (with FIRSTRUN); the service answers with an XML offer list:
//
//   <UloAnswer>
//     <Entry Category="3000"><Field Id="3001">AlwaysUpgrade</Field><Field Id="3002">2.5.0001</Field></Entry>
//   </UloAnswer>
//
// The answer is checked whole before it replaces the held one: a transfer that fails, stalls,
// is too large or does not parse leaves nothing half-read behind.
#include "outside/UloParser/UloParser.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "platform/base/wstr.h"
#include "platform/registry/registry.h"

namespace {

constexpr size_t kMaxAnswerBytes = 1 << 20;
constexpr size_t kMaxEntries = 4096;
constexpr size_t kMaxFieldChars = 8192;
constexpr long kConnectTimeoutMs = 5000;
constexpr DWORD kDefaultTimeoutMs = 20000;

const char16_t kSettingsKey[] = u"Software\\Farroway\\UloParser";

bool ReadSetting(HKEY root, const char16_t* name, DWORD type, std::vector<BYTE>& data) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD actualType = 0;
  DWORD size = 0;
  bool ok = RegQueryValueExW(key, name, nullptr, &actualType, nullptr, &size) == ERROR_SUCCESS &&
            actualType == type && size <= 4096;
  if (ok) {
    data.resize(size);
    ok = RegQueryValueExW(key, name, nullptr, nullptr, data.data(), &size) == ERROR_SUCCESS;
    data.resize(size);
  }
  RegCloseKey(key);
  return ok;
}

// Per user first, then for the machine.
bool ReadSettingAnyRoot(const char16_t* name, DWORD type, std::vector<BYTE>& data) {
  return ReadSetting(HKEY_CURRENT_USER, name, type, data) ||
         ReadSetting(HKEY_LOCAL_MACHINE, name, type, data);
}

// The service address; only http and https addresses are used.
std::string ServiceAddress() {
  std::vector<BYTE> data;
  if (!ReadSettingAnyRoot(u"ServiceAddress", REG_SZ, data)) return {};
  std::u16string text(reinterpret_cast<const char16_t*>(data.data()), data.size() / 2);
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  std::string address = tx::ToUtf8(text);
  std::string lower = tx::ToUtf8(tx::ToLower(text));
  if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) return {};
  return address;
}

DWORD TimeoutMs() {
  std::vector<BYTE> data;
  if (ReadSettingAnyRoot(u"TimeoutMs", REG_DWORD, data) && data.size() == 4) {
    DWORD value = 0;
    std::memcpy(&value, data.data(), 4);
    if (value > 0) return value;
  }
  return kDefaultTimeoutMs;
}

void InitCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlHandle {
  CURL* curl = curl_easy_init();
  ~CurlHandle() {
    if (curl) curl_easy_cleanup(curl);
  }
};

void CommonOptions(CURL* curl, const std::string& url, long timeoutMs) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::min(timeoutMs, kConnectTimeoutMs));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
}

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  size_t bytes = size * count;
  // Answering less than was given ends the transfer with an error.
  if (body->size() + bytes > kMaxAnswerBytes) return 0;
  body->append(data, bytes);
  return bytes;
}

bool ParseId(const char* text, int& value) {
  char* end = nullptr;
  long n = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || n < 0 || n > 99999) return false;
  value = static_cast<int>(n);
  return true;
}

using Entry = std::map<int, std::u16string>;
using Answer = std::map<int, std::vector<Entry>>;

bool ParseAnswer(const std::string& body, Answer& answer) {
  pugi::xml_document doc;
  if (!doc.load_buffer(body.data(), body.size(), pugi::parse_default, pugi::encoding_utf8)) return false;
  pugi::xml_node root = doc.child("UloAnswer");
  if (!root) return false;
  size_t entries = 0;
  for (pugi::xml_node node : root.children("Entry")) {
    int category = 0;
    if (++entries > kMaxEntries || !ParseId(node.attribute("Category").value(), category)) return false;
    Entry entry;
    for (pugi::xml_node field : node.children("Field")) {
      int id = 0;
      if (!ParseId(field.attribute("Id").value(), id)) return false;
      std::u16string value = tx::FromUtf8(field.child_value());
      if (value.size() > kMaxFieldChars) return false;
      entry[id] = std::move(value);
    }
    answer[category].push_back(std::move(entry));
  }
  return true;
}

class UpgradeObj final : public IUpgradeObj {
 public:
  void SetField(LPCWSTR name, LPCWSTR value) override {
    if (!name) return;
    std::u16string key(name);
    std::u16string text(value ? value : u"");
    for (auto& field : fields_) {
      if (field.first == key) {
        field.second = std::move(text);
        return;
      }
    }
    fields_.emplace_back(std::move(key), std::move(text));
  }

  int Query(int firstRun, int, int) override {
    std::string address = ServiceAddress();
    if (address.empty()) return ULO_RESULT_NO_SERVICE;
    InitCurl();
    CurlHandle handle;
    if (!handle.curl) return ULO_RESULT_TRANSPORT;
    std::string url = address + (address.find('?') == std::string::npos ? "?" : "&");
    for (const auto& [name, value] : fields_) {
      url += Escape(handle.curl, tx::ToUtf8(name)) + "=" + Escape(handle.curl, tx::ToUtf8(value)) + "&";
    }
    url += "FIRSTRUN=" + std::to_string(firstRun ? 1 : 0);

    std::string body;
    CommonOptions(handle.curl, url, static_cast<long>(TimeoutMs()));
    curl_easy_setopt(handle.curl, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(handle.curl, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(handle.curl) != CURLE_OK) return ULO_RESULT_TRANSPORT;
    long status = 0;
    curl_easy_getinfo(handle.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) return ULO_RESULT_HTTP;
    Answer answer;
    if (!ParseAnswer(body, answer)) return ULO_RESULT_BAD_ANSWER;
    answer_ = std::move(answer);
    return ULO_RESULT_SUCCESS;
  }

  int Count(int category) override {
    auto it = answer_.find(category);
    return it == answer_.end() ? 0 : static_cast<int>(it->second.size());
  }

  BOOL GetField(int category, int index, int field, WCHAR* buffer, int* length) override {
    if (!length) return FALSE;
    const std::u16string* text = Find(category, index, field);
    if (!text) {
      if (buffer && *length > 0) buffer[0] = 0;
      *length = 0;
      return FALSE;
    }
    if (!buffer) {
      *length = static_cast<int>(text->size()) + 1;
      return TRUE;
    }
    if (*length <= 0) return FALSE;
    size_t n = std::min(text->size(), static_cast<size_t>(*length - 1));
    std::char_traits<char16_t>::copy(buffer, text->data(), n);
    buffer[n] = 0;
    *length = static_cast<int>(n);
    return TRUE;
  }

  void Release() override { delete this; }

 private:
  static std::string Escape(CURL* curl, const std::string& text) {
    char* escaped = curl_easy_escape(curl, text.c_str(), static_cast<int>(text.size()));
    std::string out = escaped ? escaped : "";
    curl_free(escaped);
    return out;
  }

  const std::u16string* Find(int category, int index, int field) const {
    auto it = answer_.find(category);
    if (it == answer_.end() || index < 0 || static_cast<size_t>(index) >= it->second.size()) return nullptr;
    const Entry& entry = it->second[static_cast<size_t>(index)];
    auto f = entry.find(field);
    return f == entry.end() ? nullptr : &f->second;
  }

  std::vector<std::pair<std::u16string, std::u16string>> fields_;
  Answer answer_;
};

}  // namespace

// Online means the service's host accepts a connection; without a service address the machine
// counts as offline, so nothing is sent anywhere unless an address was set.
extern "C" int IsInterNetConnected() {
  std::string address = ServiceAddress();
  if (address.empty()) return 0;
  InitCurl();
  CurlHandle handle;
  if (!handle.curl) return 0;
  CommonOptions(handle.curl, address, kConnectTimeoutMs);
  curl_easy_setopt(handle.curl, CURLOPT_CONNECT_ONLY, 1L);
  return curl_easy_perform(handle.curl) == CURLE_OK ? 1 : 0;
}

extern "C" IUpgradeObj* CreateUpgradeObj() {
  return new UpgradeObj();
}
