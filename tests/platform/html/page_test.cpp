// Pages of the html area headless: addresses, what is read from files, and pages that are too
// deep or too large to read.
#include <gtest/gtest.h>

#include <string>

#include "platform/html/html.h"
#include "tests/support/sandbox.h"

namespace {

TEST(HtmlAddressTest, FileAddressesAndRelativeReferences) {
  const struct {
    const char* base;
    const char* reference;
    const char* want;
  } cases[] = {
      {"file:///srv/pages/about.html", "pic.png", "file:///srv/pages/pic.png"},
      {"file:///srv/pages/about.html", "../up.css", "file:///srv/up.css"},
      {"file:///srv/pages/about.html", "-rf;touch x", "file:///srv/pages/-rf%3Btouch%20x"},
      {"file:///srv/pages/about.html", "https://example.org/a?b=1", "https://example.org/a?b=1"},
      {"http://127.0.0.1:8/dir/page.html", "next.html", "http://127.0.0.1:8/dir/next.html"},
  };
  for (auto c : cases) EXPECT_EQ(tx::html::Resolve(c.base, c.reference), c.want) << c.reference;
  EXPECT_EQ(tx::html::FileUrl("/srv/a b/é.html"), "file:///srv/a%20b/%C3%A9.html");
  EXPECT_EQ(tx::html::FilePath("file:///srv/a%20b/%C3%A9.html"), "/srv/a b/é.html");
  EXPECT_EQ(tx::html::FilePath("https://example.org/x"), "");
  EXPECT_TRUE(tx::html::IsRemote("HTTPS://example.org/"));
  EXPECT_FALSE(tx::html::IsRemote("file:///x"));
  EXPECT_FALSE(tx::html::IsRemote("javascript:alert(1)"));
}

TEST(HtmlAddressTest, LocalFilesAreReadWholeWithinTheirLimit) {
  auto dir = txtest::MakeDir("pages");
  txtest::WriteFile(dir / "a.html", "12345");
  std::string text;
  EXPECT_TRUE(tx::html::ReadLocalFile((dir / "a.html").string(), 5, &text));
  EXPECT_EQ(text, "12345");
  EXPECT_FALSE(tx::html::ReadLocalFile((dir / "a.html").string(), 4, &text)) << "larger than the limit";
  EXPECT_FALSE(tx::html::ReadLocalFile((dir / "none.html").string(), 100, &text));
  EXPECT_FALSE(tx::html::ReadLocalFile(dir.string(), 100, &text)) << "a folder";
}

TEST(HtmlPageTest, PagesNestedTooDeepAreNotParsedAndOrdinaryNestingIs) {
  tx::html::Page page;
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<span>";
  page.Load(deep + "x", "file:///srv/deep.html");
  EXPECT_EQ(page.Layout(200, 100), 0);
  // Many paragraphs and list items close themselves: a long page is not deep.
  std::string list = "<ul>";
  for (int i = 0; i < 2000; ++i) list += "<li><p>item";
  page.Load(list, "file:///srv/list.html");
  EXPECT_GT(page.Layout(200, 100), 2000);
  std::string nested;
  for (int i = 0; i < 100; ++i) nested += "<div style=\"padding-left:1px\">";
  page.Load(nested + "x", "file:///srv/nested.html");
  EXPECT_GT(page.Layout(200, 100), 0);
}

}  // namespace
