#include <curl/curl.h>
#include <dlfcn.h>

#include <cctype>
#include <string>

#include "platform/html/html.h"

namespace tx::html {

namespace {

constexpr long kConnectTimeoutMs = 5000;
constexpr long kTotalTimeoutMs = 15000;

struct Transfer {
  std::string* body;
  const std::atomic<bool>* cancel;
  bool tooLarge = false;
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  if (t->body->size() + n > kMaxDocumentBytes) {
    t->tooLarge = true;
    return 0;
  }
  t->body->append(data, n);
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->cancel->load() ? 1 : 0;
}

// libcurl opened at the first page read from the network: linked at start, it and the libraries
// it pulls in (TLS, Kerberos, LDAP, SSH) were loaded and relocated before every program's first
// window, which most runs never follow with a fetch.
struct Curl {
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_easy_init) init = nullptr;
  decltype(&curl_easy_setopt) setopt = nullptr;
  decltype(&curl_easy_perform) perform = nullptr;
  decltype(&curl_easy_getinfo) getinfo = nullptr;
  decltype(&curl_easy_cleanup) cleanup = nullptr;
};

// Null when the library or one of its calls is missing: no page is then read from the network.
const Curl* OpenCurl() {
  static const Curl* curl = [] () -> const Curl* {
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static Curl c;
    c.globalInit = reinterpret_cast<decltype(c.globalInit)>(dlsym(library, "curl_global_init"));
    c.init = reinterpret_cast<decltype(c.init)>(dlsym(library, "curl_easy_init"));
    c.setopt = reinterpret_cast<decltype(c.setopt)>(dlsym(library, "curl_easy_setopt"));
    c.perform = reinterpret_cast<decltype(c.perform)>(dlsym(library, "curl_easy_perform"));
    c.getinfo = reinterpret_cast<decltype(c.getinfo)>(dlsym(library, "curl_easy_getinfo"));
    c.cleanup = reinterpret_cast<decltype(c.cleanup)>(dlsym(library, "curl_easy_cleanup"));
    if (!c.globalInit || !c.init || !c.setopt || !c.perform || !c.getinfo || !c.cleanup) return nullptr;
    c.globalInit(CURL_GLOBAL_DEFAULT);
    return &c;
  }();
  return curl;
}

}  // namespace

bool IsRemote(const std::string& address) {
  std::string lower;
  for (char c : address.substr(0, 8)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

bool FetchRemote(const std::string& url, const std::atomic<bool>& cancel, std::string* body) {
  if (!body || !IsRemote(url)) return false;
  const Curl* lib = OpenCurl();
  if (!lib) return false;
  CURL* curl = lib->init();
  if (!curl) return false;
  body->clear();
  Transfer t{body, &cancel};
  lib->setopt(curl, CURLOPT_URL, url.c_str());
  lib->setopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib->setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  lib->setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  lib->setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  lib->setopt(curl, CURLOPT_MAXREDIRS, 5L);
  lib->setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  lib->setopt(curl, CURLOPT_TIMEOUT_MS, kTotalTimeoutMs);
  lib->setopt(curl, CURLOPT_WRITEFUNCTION, OnData);
  lib->setopt(curl, CURLOPT_WRITEDATA, &t);
  lib->setopt(curl, CURLOPT_NOPROGRESS, 0L);
  lib->setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  lib->setopt(curl, CURLOPT_XFERINFODATA, &t);
  CURLcode rc = lib->perform(curl);
  long status = 0;
  lib->getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  lib->cleanup(curl);
  bool ok = rc == CURLE_OK && !t.tooLarge && status >= 200 && status < 300;
  if (!ok) body->clear();
  return ok;
}

}  // namespace tx::html
