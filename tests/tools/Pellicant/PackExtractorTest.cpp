/*
 * Checks that a pack is either unpacked whole, each effect into the folder of its class, or
 * refused with an error and nothing written. The fixture turns a list of entries into a real zip,
 * runs the extractor on it and compares complete directory listings, so a stray file fails a test
 * as surely as an absent one. The bad packs form one table, and its loop restores the effects
 * folder before each case. The sample packs at the end are read from the program's build folder,
 * so they must be built first.
 */
#include "tools/Pellicant/pack_extractor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/sandbox.h"
#include "tests/tools/Pellicant/pack_fixture.h"

namespace {

namespace fs = std::filesystem;
using txtest::PackEntry;

std::vector<PackEntry> Join(std::vector<PackEntry> a, const std::vector<PackEntry>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Every file below root, relative, sorted.
std::vector<std::string> Tree(const fs::path& root) {
  // Folders are listed as entries of their own, so even an empty one left behind shows up in a
  // comparison.
  std::vector<std::string> out;
  std::error_code ec;
  if (!fs::exists(root, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it)
    out.push_back(fs::relative(it->path(), root).string());
  // A directory is walked in no fixed order; sorting makes the lists comparable with ==. The order
  // is by byte, so Wink.fx comes before a.png.
  std::sort(out.begin(), out.end());
  return out;
}

class PackExtractorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = txtest::MakeDir("effects");
    // The empty last component gives each path a trailing slash. The folders themselves are not
    // created here, so the extractor has to make them.
    targets_ = {root_ / "Downloaded effects" / "Emotion effects" / "",
                root_ / "Downloaded effects" / "Frame effects" / ""};
    pack_ = root_ / "pack.dzp";
  }
  pellicant::Result Extract(const std::vector<PackEntry>& entries, const pellicant::Limits& limits = {}) {
    // Each call overwrites the same pack_, which lies beside the effects folder and therefore
    // shows in a listing of root_.
    txtest::WritePack(pack_, entries);
    return pellicant::ExtractPack(pack_, targets_, limits);
  }
  fs::path root_;
  pellicant::Targets targets_;
  fs::path pack_;
};

TEST_F(PackExtractorTest, UnpacksEachEffectFolderIntoTheFolderOfItsClass) {
  pellicant::Result result = Extract(Join(txtest::EmotionFolder("Wink"), txtest::FrameFolder("Lace")));
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_EQ(result.folders.size(), 2u);
  // Wink is first in the pack and expected first in the result, though Lace sorts before it. Each
  // reported path ends in a slash.
  EXPECT_EQ(result.folders[0], (targets_.emotionFolder / "Wink").string() + "/");
  EXPECT_EQ(result.folders[1], (targets_.frameFolder / "Lace").string() + "/");
  // Two class folders with three entries in each make the 8 counted below.
  EXPECT_EQ(Tree(targets_.emotionFolder), (std::vector<std::string>{"Wink", "Wink/Wink.fx", "Wink/a.png"}));
  EXPECT_EQ(Tree(targets_.frameFolder), (std::vector<std::string>{"Lace", "Lace/Lace.fx", "Lace/frame.png"}));
  EXPECT_EQ(txtest::ReadFile(targets_.emotionFolder / "Wink" / "a.png"), txtest::TinyPng());
  // No temporary folder stays behind.
  EXPECT_EQ(Tree(root_ / "Downloaded effects").size(), 8u);
}

TEST_F(PackExtractorTest, ANewVersionOfAnEffectReplacesTheOldOneWhole) {
  fs::create_directories(targets_.frameFolder / "Lace");
  txtest::WriteFile(targets_.frameFolder / "Lace" / "old.png", "old");
  pellicant::Result result = Extract(txtest::FrameFolder("Lace"));
  ASSERT_TRUE(result.ok) << result.error;
  // The listing is exact, so old.png would show if the new files were merely copied over the old
  // folder.
  EXPECT_EQ(Tree(targets_.frameFolder), (std::vector<std::string>{"Lace", "Lace/Lace.fx", "Lace/frame.png"}));
}

TEST_F(PackExtractorTest, RefusesUnsafeOrBrokenPacksAndLeavesTheFoldersAsTheyWere) {
  const std::string fx = "kind = frame\npicture = f.png\n";
  const std::string png = txtest::TinyPng();
  pellicant::Limits small;
  // fx is 29 bytes long. A picture of 101 bytes keeps within the total, 29 + 101 = 130, and breaks
  // the limit of 100 per file; two files of 90 respect that limit and break the total, 29 + 90 +
  // 90 = 209 against 150. Two frame folders hold 2 + 2 = 4 entries against 3.
  small.maxEntries = 3;
  small.maxFileBytes = 100;
  small.maxTotalBytes = 150;
  struct Case {
    const char* what;
    std::vector<PackEntry> entries;
    pellicant::Limits limits;
  };
  // Where a complete Fx folder stands beside the bad entry, that entry alone must sink the whole
  // pack. \xE9 is a Latin-1 letter and not valid UTF-8 here; \xC0\xAF is a slash in overlong form.
  // The numbers after an entry's data are its Unix mode and the size its headers claim: one row
  // claims 16 bytes for 69 + 4096 = 4165.
  const std::vector<Case> cases = {
      {"parent folder", {{"../Evil/Evil.fx", fx}, {"../Evil/f.png", png}}, {}},
      {"parent inside", {{"Fx/../../Evil.fx", fx}}, {}},
      {"absolute", {{"/tmp/Evil/Evil.fx", fx}}, {}},
      {"drive letter", {{"C:/Evil/Evil.fx", fx}}, {}},
      {"backslashes", {{"Fx\\..\\..\\Evil.fx", fx}}, {}},
      {"empty component", {{"Fx//Fx.fx", fx}}, {}},
      {"hidden folder", {{".Fx/Fx.fx", fx}, {".Fx/f.png", png}}, {}},
      {"link", {{"Fx/Fx.fx", fx}, {"Fx/f.png", "/etc/passwd", S_IFLNK | 0777}}, {}},
      {"fifo", {{"Fx/Fx.fx", fx}, {"Fx/f.png", "", S_IFIFO | 0644}}, {}},
      {"duplicate", {{"Fx/Fx.fx", fx}, {"Fx/f.png", png}, {"Fx/f.png", "other"}}, {}},
      {"duplicate by case", {{"Fx/Fx.fx", fx}, {"Fx/f.png", png}, {"Fx/F.PNG", png}}, {}},
      {"folder by case", {{"Fx/Fx.fx", fx}, {"Fx/f.png", png}, {"FX/g.png", png}}, {}},
      {"file and folder", {{"Fx/Fx.fx", fx}, {"Fx/f.png", png}, {"Fx/f.png/x", png}}, {}},
      {"not UTF-8", {{"Fx/Fx.fx", fx}, {"Fx/f.png", png}, {"Fx/\xE9t\xE9.png", png}}, {}},
      {"overlong UTF-8", {{"Fx/Fx.fx", fx}, {"Fx/f.png", png}, {"Fx/\xC0\xAF.png", png}}, {}},
      {"file at the top", {{"Fx/Fx.fx", fx}, {"Fx/f.png", png}, {"readme.txt", "hi"}}, {}},
      {"folder without effect", Join(txtest::FrameFolder("Good"), {{"Pictures/f.png", png}}), {}},
      {"effect file deeper", {{"Fx/Fx.fx", fx}, {"Fx/f.png", png}, {"Fx/more/More.fx", fx}}, {}},
      {"unreadable effect", {{"Fx/Fx.fx", "kind = sparkle\n"}}, {}},
      {"missing picture", {{"Fx/Fx.fx", fx}}, {}},
      {"picture outside", {{"Fx/Fx.fx", "kind = frame\npicture = ../Other/f.png\n"}, {"Other/f.png", png},
                            {"Other/Other.fx", fx}}, {}},
      {"too many entries", Join(txtest::FrameFolder("A"), txtest::FrameFolder("B")), small},
      {"file too large", {{"Fx/Fx.fx", fx}, {"Fx/f.png", std::string(101, 'x')}}, small},
      {"too large in all", {{"Fx/Fx.fx", fx}, {"Fx/f.png", std::string(90, 'x')}, {"Fx/g", std::string(90, 'x')}},
       small},
      {"declares a huge size", {{"Fx/Fx.fx", fx}, {"Fx/f.png", png, 0, 0xFFFFFFF0u}}, {}},
      {"declares less than it holds", {{"Fx/Fx.fx", fx}, {"Fx/f.png", png + std::string(4096, 'x'), 0, 16u}}, {}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case from the same state, one installed effect, so that leftovers of a case
    // below this folder cannot fail the next one.
    fs::remove_all(root_ / "Downloaded effects");
    fs::create_directories(targets_.frameFolder / "Kept");
    txtest::WriteFile(targets_.frameFolder / "Kept" / "Kept.fx", "mine");
    pellicant::Result result = Extract(c.entries, c.limits);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
    EXPECT_TRUE(result.folders.empty());
    EXPECT_EQ(Tree(root_ / "Downloaded effects"),
              (std::vector<std::string>{"Frame effects", "Frame effects/Kept", "Frame effects/Kept/Kept.fx"}));
    // The wider listing also catches files that climbed out of the effects folder; only the pack
    // itself may lie beside it.
    EXPECT_EQ(Tree(root_), (std::vector<std::string>{"Downloaded effects", "Downloaded effects/Frame effects",
                                                     "Downloaded effects/Frame effects/Kept",
                                                     "Downloaded effects/Frame effects/Kept/Kept.fx", "pack.dzp"}))
        << "nothing written outside the effects folders";
  }
}

TEST_F(PackExtractorTest, RefusesWhatIsNoZipAtAll) {
  for (const std::string& bytes : {std::string(), std::string("PK\x03\x04 but nothing more"),
                                   std::string("kind = frame\npicture = f.png\n")}) {
    txtest::WriteFile(pack_, bytes);
    pellicant::Result result = pellicant::ExtractPack(pack_, targets_);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("not an effect pack"), std::string::npos) << result.error;
  }
  EXPECT_FALSE(pellicant::ExtractPack(root_ / "missing.dzp", targets_).ok);
  EXPECT_FALSE(fs::exists(root_ / "Downloaded effects" / "Emotion effects"));
}

TEST(PackEntryNameTest, AcceptsPlainRelativeNamesInAnyScript) {
  // CheckEntryName answers an accepted name with an empty string.
  for (const char* name : {"Wink/Wink.fx", "Hearts/pics/1.png", "\xC3\xA9t\xC3\xA9/\xE6\x98\x9F.png", "A b/c-d_e.f"})
    EXPECT_EQ(pellicant::CheckEntryName(name), "") << name;
  EXPECT_TRUE(pellicant::IsValidUtf8("\xF0\x9F\x98\x80"));
  // In order: U+D800, U+110000, a slash spread over three bytes, and a lead byte without its
  // second.
  for (const char* bad : {"\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE0\x80\xAF", "\xC3"})
    EXPECT_FALSE(pellicant::IsValidUtf8(bad)) << "surrogate, beyond U+10FFFF, overlong, cut";
}

}  // namespace

namespace {

TEST(PackSampleTest, EachSamplePackUnpacksIntoItsList) {
  const fs::path root = txtest::MakeDir("shipped");
  const pellicant::Targets targets{root / "Emotion effects" / "", root / "Frame effects" / ""};
  const std::vector<std::pair<std::string, fs::path>> packs = {{"Party emotions.dzp", targets.emotionFolder},
                                                               {"Classic frames.dzp", targets.frameFolder}};
  for (const auto& [name, folder] : packs) {
    pellicant::Result result = pellicant::ExtractPack(txtest::ProgramBuildDir() / "EffectPacks" / name, targets);
    ASSERT_TRUE(result.ok) << name << ": " << result.error;
    EXPECT_EQ(result.folders.size(), 2u) << name;
    // rfind at position 0 is a prefix test; folder ends in a slash, so a sibling with a longer
    // name cannot match.
    for (const std::string& installed : result.folders)
      EXPECT_EQ(installed.rfind(folder.string(), 0), 0u) << installed;
  }
}

}  // namespace
