// HTML pages for the HTML view: laid out by litehtml and drawn through the GDI layer, so a page
// composes like every other window and renders the same headless and on a desktop.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/types.h"
#include "platform/gdi/gdi.h"

namespace tx::html {

// Pages, style sheets and pictures larger than this are not read.
constexpr size_t kMaxDocumentBytes = 4u << 20;
constexpr size_t kMaxPictureBytes = 16u << 20;

class Page {
 public:
  Page();
  ~Page();
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // The page of an HTML text (UTF-8); base is the page's own address (a file: or http(s): URL),
  // which its links, pictures and style sheets resolve against. Pictures and style sheets come
  // from local files only. Malformed text gives what the parser makes of it; an empty text, an
  // empty page.
  void Load(std::string_view html, const std::string& base);
  void Clear();
  // Lays the page out for a view of this size; answers the page's height.
  int Layout(int width, int height);
  int Height() const;
  // Paints the page's background colour, then the page with its point (0, top) at the DC's
  // (0, 0), within clip (DC coordinates).
  void Draw(HDC dc, int top, const RECT& clip);
  // A click at a point of the page (page coordinates): the absolute address of the link it hit,
  // empty when none.
  std::string Click(int x, int y);
  // Whether a point of the page lies over a link.
  bool OverLink(int x, int y);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// The file: URL of a local path (absolute, percent-encoded); the path of a file: URL, empty for
// other addresses.
std::string FileUrl(const std::string& path);
std::string FilePath(const std::string& url);
// An address resolved against a base URL.
std::string Resolve(const std::string& base, const std::string& reference);
// "http:" or "https:" (any case).
bool IsRemote(const std::string& address);

// Reads a local file of at most limit bytes; false when it is missing, unreadable or larger.
bool ReadLocalFile(const std::string& path, size_t limit, std::string* out);
// Reads an http(s) address with libcurl: no other schemes, redirects only to http(s), at most
// kMaxDocumentBytes, a bounded time; cancel ends it early. False on any failure or a status
// other than 2xx.
bool FetchRemote(const std::string& url, const std::atomic<bool>& cancel, std::string* body);

}  // namespace tx::html
