/*
 * Checks the private font collection, filled from files and from memory, together with its map
 * from family name to index, and the list of installed families. The private collection and its
 * map are shared by the whole process, so the first test relies on starting with nothing added and
 * then builds on its own earlier steps.
 */
#include "Mirror/Helper/FontCollections.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Program/Helper/ImageHelper.h"
#include "platform/base/wstr.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kDejaVuMono[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

CString W(const std::string& path) {
  return CString(tx::FromUtf8(path).c_str());
}

// The map's own keys are wide strings; as UTF-8 in a std::map they can be compared whole and are
// printed readably on failure.
std::map<std::string, int> Map() {
  std::map<std::string, int> out;
  for (const auto& [name, place] : GetPrivateFontMap()) out[tx::ToUtf8(name.str())] = place;
  return out;
}

}  // namespace

TEST(FontCollections, PrivateFamiliesAreFoundByName) {
  StartupGdiplus();
  ASSERT_TRUE(fs::exists(kDejaVu));
  EXPECT_FALSE(RebuildPrivateFontMap()) << "an empty collection enters nothing";
  ASSERT_TRUE(AddPrivateFontFile(W(kDejaVu)));
  EXPECT_EQ(Map(), (std::map<std::string, int>{{"DejaVu Sans", 0}}));

  EXPECT_FALSE(AddPrivateFontFile(nullptr));
  EXPECT_FALSE(AddPrivateFontFile(u""));
  EXPECT_FALSE(AddPrivateFontFile(W((txtest::SandboxDir() / "missing.ttf").string())));
  fs::path notFont = txtest::SandboxDir() / "not a font.ttf";
  txtest::WriteFile(notFont, std::string(4096, 'x'));
  EXPECT_FALSE(AddPrivateFontFile(W(notFont.string())));
  // Null, an empty name, a missing file and 4096 bytes of text were all refused, so the collection
  // still holds the one family.
  EXPECT_EQ(GetPrivateFontCollection().GetFamilyCount(), 1);
  EXPECT_EQ(Map(), (std::map<std::string, int>{{"DejaVu Sans", 0}})) << "refused files leave the map";

  std::string mono = txtest::ReadFile(kDejaVuMono);
  // The second family gets index 1 and the first keeps 0: adding from memory extends the same
  // collection as adding from a file.
  ASSERT_TRUE(AddPrivateMemoryFont(mono.data(), static_cast<int>(mono.size())));
  EXPECT_EQ(Map(), (std::map<std::string, int>{{"DejaVu Sans", 0}, {"DejaVu Sans Mono", 1}}));
  std::string junk(100, '\0');
  EXPECT_FALSE(AddPrivateMemoryFont(junk.data(), static_cast<int>(junk.size())));
  EXPECT_FALSE(AddPrivateMemoryFont(nullptr, 10));
  EXPECT_EQ(Map().size(), 2u);
}

TEST(FontCollections, InstalledFamiliesAreListedOnce) {
  StartupGdiplus();
  std::vector<CString>& first = GetInstalledFontFamilies();
  ASSERT_FALSE(first.empty());
  // A copy is needed because both calls return the same vector; comparing it with itself would not
  // notice a list that had grown on the second call.
  std::vector<CString> copy = first;
  std::vector<CString>& second = GetInstalledFontFamilies();
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(second.size(), copy.size());
  bool bDejaVu = false;
  for (const CString& name : second) bDejaVu = bDejaVu || tx::ToUtf8(name.str()) == "DejaVu Sans";
  EXPECT_TRUE(bDejaVu);
}
