// The update library over HTTP. The query's fields go to the service address (the setting
// Address) as URL parameters, with FIRSTRUN; the service answers with an XML offer list:
//
//   <UloAnswer>
//     <Entry Category="3000"><Field Id="3001">AlwaysUpgrade</Field><Field Id="3002">2.5.0001</Field></Entry>
//   </UloAnswer>
//
// The answer is checked whole before it replaces the held one: a transfer that fails, stalls,
// is too large or does not parse leaves nothing half-read behind.
#include "outside/UloParser/UloParser.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "platform/base/wstr.h"

namespace {

constexpr size_t kMaxAnswerBytes = 1 << 20;
constexpr size_t kMaxEntries = 4096;
constexpr size_t kMaxFieldChars = 8192;
constexpr long kConnectTimeoutMs = 5000;
constexpr DWORD kDefaultTimeoutMs = 20000;

// Settings live in UloParser.ini, section [Service]: per user in $XDG_CONFIG_HOME/Farroway (else
// ~/.config/Farroway), then for the machine beside this module. The library keeps no state of its
// own between loads: the program loads and frees it once per check.
std::string ModuleFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::vector<std::string> SettingsFiles() {
  std::vector<std::string> files;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
    files.push_back(std::string(config) + "/Farroway/UloParser.ini");
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    files.push_back(std::string(home) + "/.config/Farroway/UloParser.ini");
  }
  if (std::string folder = ModuleFolder(); !folder.empty()) files.push_back(folder + "/UloParser.ini");
  return files;
}

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// The value of key in section [Service] of the first settings file that has it.
bool ReadSetting(const std::string& key, std::string& value) {
  for (const std::string& file : SettingsFiles()) {
    std::ifstream in(file);
    std::string line;
    bool inService = false;
    while (std::getline(in, line)) {
      line = Trim(line);
      if (line.empty() || line[0] == ';' || line[0] == '#') continue;
      if (line[0] == '[') {
        inService = strcasecmp(line.c_str(), "[Service]") == 0;
        continue;
      }
      size_t eq = line.find('=');
      if (!inService || eq == std::string::npos) continue;
      if (strcasecmp(Trim(line.substr(0, eq)).c_str(), key.c_str()) == 0) {
        value = Trim(line.substr(eq + 1));
        return true;
      }
    }
  }
  return false;
}

// The service address; only http and https addresses are used.
std::string ServiceAddress() {
  std::string address;
  if (!ReadSetting("Address", address)) return {};
  std::string lower = address;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) return {};
  return address;
}

DWORD TimeoutMs() {
  std::string text;
  if (ReadSetting("TimeoutMs", text)) {
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, 10);
    if (end != text.c_str() && *end == '\0' && value > 0 && value <= 600000) return static_cast<DWORD>(value);
  }
  return kDefaultTimeoutMs;
}

// libcurl's global state is set up on first use and torn down when the library is unloaded.
struct CurlGlobal {
  std::once_flag once;
  bool initialised = false;
  ~CurlGlobal() {
    if (initialised) curl_global_cleanup();
  }
};
CurlGlobal g_curl;

void InitCurl() {
  std::call_once(g_curl.once, [] { g_curl.initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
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
    for (auto& field : m_fields) {
      if (field.first == key) {
        field.second = std::move(text);
        return;
      }
    }
    m_fields.emplace_back(std::move(key), std::move(text));
  }

  int Query(int firstRun, int, int) override {
    std::string address = ServiceAddress();
    if (address.empty()) return ULO_RESULT_NO_SERVICE;
    InitCurl();
    CurlHandle handle;
    if (!handle.curl) return ULO_RESULT_TRANSPORT;
    std::string url = address + (address.find('?') == std::string::npos ? "?" : "&");
    for (const auto& [name, value] : m_fields) {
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
    m_answer = std::move(answer);
    return ULO_RESULT_SUCCESS;
  }

  int Count(int category) override {
    auto it = m_answer.find(category);
    return it == m_answer.end() ? 0 : static_cast<int>(it->second.size());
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
    auto it = m_answer.find(category);
    if (it == m_answer.end() || index < 0 || static_cast<size_t>(index) >= it->second.size()) return nullptr;
    const Entry& entry = it->second[static_cast<size_t>(index)];
    auto f = entry.find(field);
    return f == entry.end() ? nullptr : &f->second;
  }

  std::vector<std::pair<std::u16string, std::u16string>> m_fields;
  Answer m_answer;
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
