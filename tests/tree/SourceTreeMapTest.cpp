// The README's map of the tree names every top-level folder and every area of the layer, and
// nothing the tree lacks.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;

struct TreeMap {
  std::set<std::string> folders;  // "- `Program/`: ..."
  std::set<std::string> areas;    // "  - `kernel/`: ..." below platform/
};

TreeMap ReadTreeMap(const std::string& readme) {
  TreeMap map;
  // The newlines on both sides tie the match to a whole heading line.
  const size_t begin = readme.find("\n## The tree\n");
  if (begin == std::string::npos) return map;
  // Searching from begin + 1 skips the heading's own newline, which would otherwise match at once.
  // Deeper headings, with three or more # signs, do not end the section.
  const size_t end = readme.find("\n## ", begin + 1);
  std::istringstream section(
      readme.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
  // Needs the colon straight after the quoted name, so folders merely mentioned in a description
  // are not taken. The slash stays outside the captured name.
  static const std::regex entry(R"(`([A-Za-z0-9_.-]+)/`:)");
  std::string line;
  while (std::getline(section, line)) {
    // The indent decides the set: none means a top-level folder, two spaces an area. Wrapped text
    // and other lines are skipped.
    std::set<std::string>* into = line.rfind("- ", 0) == 0     ? &map.folders
                                  : line.rfind("  - ", 0) == 0 ? &map.areas
                                                               : nullptr;
    if (!into) continue;
    for (std::sregex_iterator it(line.begin(), line.end(), entry), last; it != last; ++it)
      into->insert((*it)[1]);
  }
  return map;
}

// The folders below a folder, leaving out hidden ones and build folders.
std::set<std::string> FoldersOf(const fs::path& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    // The test is on the prefix, so build-debug is left out as well as build.
    if (e.is_directory() && name[0] != '.' && name.rfind("build", 0) != 0) names.insert(name);
  }
  return names;
}

void ExpectSameFolders(const std::set<std::string>& listed, const std::set<std::string>& present,
                       const std::string& where) {
  // Checks both directions with EXPECT, so one run names every mismatch.
  for (const std::string& name : present)
    EXPECT_TRUE(listed.count(name)) << where << name << "/ is not in the README";
  for (const std::string& name : listed)
    EXPECT_TRUE(present.count(name)) << where << name << "/ is not in the tree";
}

TEST(SourceTreeMap, TheReadmeListsTheTopLevelFoldersAndTheLayersAreas) {
  const TreeMap map = ReadTreeMap(txtest::ReadFile(txtest::SourceDir() / "README.md"));
  // Stops here when no list was found; otherwise every folder of the tree would be reported.
  ASSERT_FALSE(map.folders.empty()) << "README.md has no \"## The tree\" list";
  ExpectSameFolders(map.folders, FoldersOf(txtest::SourceDir()), "");
  ExpectSameFolders(map.areas, FoldersOf(txtest::SourceDir() / "platform"), "platform/");
}

}  // namespace
