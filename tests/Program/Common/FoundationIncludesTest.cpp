// The foundation's files include one another without loops: a class's header and source together
// are one unit, and no unit needs, through others, a unit that needs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;

// Units ("Program/Common/DumpMsg") of the folders below the root, each with the units it includes.
std::map<std::string, std::set<std::string>> ReadUnits(const fs::path& root, const std::vector<std::string>& folders) {
  std::map<std::string, std::vector<fs::path>> files;
  for (const std::string& folder : folders) {
    for (const fs::directory_entry& entry : fs::directory_iterator(root / folder)) {
      const fs::path& path = entry.path();
      if (path.extension() == ".h" || path.extension() == ".cpp")
        files[folder + "/" + path.stem().string()].push_back(path);
    }
  }
  static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\.h")");
  std::map<std::string, std::set<std::string>> units;
  for (const auto& [unit, paths] : files) {
    std::set<std::string>& needs = units[unit];
    for (const fs::path& path : paths) {
      std::ifstream in(path);
      std::string line;
      std::smatch m;
      while (std::getline(in, line)) {
        if (std::regex_search(line, m, include) && m[1] != unit && files.count(m[1])) needs.insert(m[1]);
      }
    }
  }
  return units;
}

// Each loop once, as "A -> B -> A", found by a depth-first walk from every unit in name order.
std::vector<std::string> FindLoops(const std::map<std::string, std::set<std::string>>& units) {
  std::vector<std::string> loops;
  std::set<std::string> done;
  std::vector<std::string> path;
  std::function<void(const std::string&)> visit = [&](const std::string& unit) {
    path.push_back(unit);
    for (const std::string& next : units.at(unit)) {
      auto on = std::find(path.begin(), path.end(), next);
      if (on != path.end()) {
        std::string loop;
        for (auto it = on; it != path.end(); ++it) loop += *it + " -> ";
        loops.push_back(loop + next);
      } else if (!done.count(next)) {
        visit(next);
      }
    }
    path.pop_back();
    done.insert(unit);
  };
  for (const auto& [unit, needs] : units) {
    if (!done.count(unit)) visit(unit);
  }
  return loops;
}

TEST(FoundationIncludes, AFixtureLoopIsFoundAcrossFoldersOnceAndAUnitOutsideItIsNot) {
  const fs::path root = txtest::MakeDir("includes");
  fs::create_directories(root / "Low");
  fs::create_directories(root / "High");
  txtest::WriteFile(root / "Low/Trace.h", "#pragma once\n");
  txtest::WriteFile(root / "Low/Trace.cpp", "#include \"Low/Trace.h\"\n#include \"High/Keys.h\"\n");
  txtest::WriteFile(root / "High/Keys.h", "#pragma once\n#include <string>\n");
  txtest::WriteFile(root / "High/Keys.cpp", "#include \"High/Keys.h\"\n  #include \"Low/Values.h\"\n");
  txtest::WriteFile(root / "Low/Values.h", "#pragma once\n#include \"platform/base/base.h\"\n");
  txtest::WriteFile(root / "Low/Values.cpp", "#include \"Low/Values.h\"\n#include \"Low/Trace.h\"\n");
  txtest::WriteFile(root / "High/Top.h", "#pragma once\n#include \"Low/Trace.h\"\n");

  const auto units = ReadUnits(root, {"Low", "High"});
  EXPECT_EQ(units.at("High/Top"), std::set<std::string>{"Low/Trace"});
  EXPECT_EQ(FindLoops(units), std::vector<std::string>{"High/Keys -> Low/Values -> Low/Trace -> High/Keys"});

  txtest::WriteFile(root / "Low/Trace.cpp", "#include \"Low/Trace.h\"\n");
  EXPECT_TRUE(FindLoops(ReadUnits(root, {"Low", "High"})).empty());
}

TEST(FoundationIncludes, TheFoundationAndTheSettingsHaveNoLoops) {
  const auto units = ReadUnits(txtest::SourceDir(),
                               {"Program/Common", "Program/Definition", "Program/Helper", "Program/Component",
                                "Program/Setting", "Program/Setting/Functions", "Mirror/Common",
                                "Mirror/Definition", "Mirror/Helper"});
  ASSERT_GT(units.size(), 100u);
  for (const std::string& loop : FindLoops(units)) ADD_FAILURE() << loop;
}

}  // namespace
