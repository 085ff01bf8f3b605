// The default skin as the build installs it: every tag, control name and identifier the programs
// look up is there, every layout reads without warnings, and every picture loads.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "outside/CtrlFactory/CtrlFactory.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"
#include "platform/gdi/gdiplus.h"
#include "tests/support/sandbox.h"
#include "tests/outside/UILayoutMgr/SkinFixture.h"

namespace fs = std::filesystem;
using skintest::W;

namespace {

// The window that each window's layout belongs to, as the programs build them.
const std::map<std::string, std::string> kParent = {{"MainFrame", "DefaultStyle"},
                                                    {"DrawPanel", "MainFrame"},
                                                    {"FreeHandDrawDlg", "MainFrame"},
                                                    {"Playback", "MainFrame"},
                                                    {"AboutDlg", "MainFrame"},
                                                    {"SettingDlg", "MainFrame"},
                                                    {"SettingPageCapture", "SettingDlg"},
                                                    {"SettingPageEnhance", "SettingDlg"},
                                                    {"SettingPageSnapshot", "SettingDlg"},
                                                    {"SettingPageAbout", "SettingDlg"},
                                                    {"Misc", "MainFrame"}};

// The main program's skin and the mirror program's, each with its resource header.
const std::map<std::string, std::string> kHeader = {{"Skin", "Resource.h"}, {"SVSkin", "SVResource.h"}};

// Holds what both tests of a skin need: the identifiers of each resource header and the layouts,
// read on first request and kept until the test ends. gtest builds a new fixture for each test, so
// no layout carries over from one test to the next.
class DefaultSkin : public ::testing::Test {
 protected:
  // The failed assertions here keep the test body from running, so the lookups in m_ids find both
  // folders filled.
  void SetUp() override {
    for (const auto& [folder, header] : kHeader) {
      ASSERT_TRUE(fs::exists(txtest::ProgramBuildDir() / folder / "skin_MainFrame.xml")) << folder;
      m_ids[folder] = ReadResourceHeader(W(txtest::ProgramBuildDir() / header).c_str());
      ASSERT_FALSE(m_ids[folder].empty()) << header;
    }
  }
  static std::string Folder(const std::string& window) {
    return window.find('/') == std::string::npos ? "Skin" : window.substr(0, window.find('/'));
  }
  // A window's layout ("SVSkin/MainFrame", or "AboutDlg" in the main skin) with the chain of
  // layouts it belongs to.
  CUILayoutMgr* Layout(const std::string& window) {
    // Without a slash, find gives npos and npos + 1 wraps to 0, so the name is the whole string:
    // "AboutDlg" becomes folder "Skin" and name "AboutDlg". "SVSkin/MainFrame" splits into
    // "SVSkin" and "MainFrame".
    std::string folder = Folder(window), name = window.substr(window.find('/') + 1);
    std::string key = folder + "/" + name;
    // "AboutDlg" and "Skin/AboutDlg" give the same key and so share one layout.
    auto found = m_layouts.find(key);
    if (found != m_layouts.end()) return found->second.get();
    CUILayoutMgr* parent = nullptr;
    auto up = kParent.find(name);
    // The parent comes first because the child's constructor takes its view tag, and it comes from
    // the same skin folder. "AboutDlg" leads to "MainFrame", then to "DefaultStyle", which has no
    // entry in kParent and ends the recursion. A name not listed there gets a null parent tag.
    if (up != kParent.end()) parent = Layout(folder + "/" + up->second);
    fs::path skin = txtest::ProgramBuildDir() / folder;
    std::string file = name == "DefaultStyle" ? "DefaultStyle.xml" : "skin_" + name + ".xml";
    CRect rect(0, 0, 800, 545);
    auto layout =
        std::make_unique<CUILayoutMgr>(W(skin.string() + "/1024x768/").c_str(), W(skin / file).c_str(),
                                       parent ? parent->GetViewTag() : nullptr, &rect);
    // Taken before the move, which leaves the local pointer null. The map owns the layout, and
    // later insertions do not move the object, so callers may keep the raw pointer for the whole
    // test.
    CUILayoutMgr* raw = layout.get();
    m_layouts[key] = std::move(layout);
    return raw;
  }
  // Returns a reference, so an iterator from one call can be compared with end() from another.
  const std::map<std::u16string, UINT>& Ids(const std::string& window) { return m_ids[Folder(window)]; }
  const uilayout::ControlEntry* Control(const std::string& window, const std::u16string& name) {
    for (const uilayout::ControlEntry& c : Layout(window)->Layout().controls) {
      if (c.name == name) return &c;
    }
    return nullptr;
  }

  std::map<std::string, std::map<std::u16string, UINT>> m_ids;
  std::map<std::string, std::unique_ptr<CUILayoutMgr>> m_layouts;
};

// The list names a window in brackets, then the words looked up in it, by default tags and names.
// Misses are collected instead of asserted, so that one run reports them all.
TEST_F(DefaultSkin, HoldsEveryTagControlAndIdentifierLookedUp) {
  std::ifstream list(txtest::SourceDir() / "tests/data/Skin/required_tags.txt");
  ASSERT_TRUE(list) << "the list of what the programs look up";
  std::string line, window;
  std::vector<std::string> missing;
  int checked = 0;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // For "[AboutDlg]" the bracket is at 9, so 8 characters are taken from position 1. The
      // window holds for the lines below until the next bracketed one, and must come before the
      // first line of words.
      window = line.substr(1, line.find(']') - 1);
      continue;
    }
    std::istringstream words(line);
    std::string word;
    // Reset for each line: "ids" turns only the rest of its own line into numbers.
    bool ids = false;
    CUILayoutMgr* layout = Layout(window);
    while (words >> word) {
      if (word == "ids") {
        ids = true;
        continue;
      }
      ++checked;
      std::u16string tag = tx::FromUtf8(word);
      bool ok = false;
      if (ids) {
        // Layouts name their controls and hold no numbers here, so the number is matched through
        // the header: some control of this layout must have a name defined as it. A word that does
        // not start as a number makes stoul throw, which fails the test.
        UINT id = static_cast<UINT>(std::stoul(word));
        for (const uilayout::ControlEntry& c : layout->Layout().controls) {
          auto named = Ids(window).find(c.name);
          ok = ok || (named != Ids(window).end() && named->second == id);
        }
      } else if (word.rfind("IDP_", 0) == 0) {
        HBITMAP bitmap = nullptr;
        ok = layout->LoadImageTag(tag.c_str(), bitmap) && bitmap;
      } else if (word.rfind("IDC_", 0) == 0 || word.rfind("IDS_", 0) == 0) {
        // Both halves are needed: the control must be in the layout, and its name must have a
        // number in the header.
        ok = Control(window, tag) && Ids(window).count(tag);
      } else {
        ok = layout->HasRectTag(tag.c_str());
      }
      if (!ok) missing.push_back(window + ": " + word);
    }
  }
  // Guards against a list that is cut short or read wrongly, which would otherwise leave nothing
  // missing and pass.
  EXPECT_GT(checked, 500);
  std::string all;
  for (const std::string& m : missing) all += m + "\n";
  EXPECT_TRUE(missing.empty()) << missing.size() << " missing:\n" << all;
}

TEST_F(DefaultSkin, EveryLayoutReadsCleanlyAndEveryPictureLoads) {
  std::vector<std::string> problems;
  for (const auto& [folder, header] : kHeader) {
    for (const auto& entry : fs::directory_iterator(txtest::ProgramBuildDir() / folder)) {
      std::string file = folder + "/" + entry.path().filename().string();
      if (entry.path().extension() != ".xml") continue;
      std::string name = entry.path().filename().string();
      // Cuts "skin_" (5) and ".xml" (4) off: "skin_AboutDlg.xml" has 17 characters, so 8 are taken
      // from position 5.
      std::string window =
          folder + "/" + (name == "DefaultStyle.xml" ? "DefaultStyle" : name.substr(5, name.size() - 9));
      // Must stand before the call of Layout, since reading is what may write warnings. A parent
      // not yet read is read within the same call, so its warnings are reported under the child's
      // file, and not again under its own, as the parent then comes from the cache.
      skintest::TraceCapture trace;
      CUILayoutMgr* layout = Layout(window);
      if (!layout->IsLoaded() || !trace.Text().empty()) problems.push_back(file + ": " + trace.Text());
      for (const auto& [tag, path] : layout->Layout().images) {
        HBITMAP bitmap = nullptr;
        if (!layout->LoadImageTag(tag.c_str(), bitmap))
          problems.push_back(file + ": picture of " + tx::ToUtf8(tag));
      }
      for (const uilayout::ControlEntry& c : layout->Layout().controls) {
        if (!Ids(window).count(c.name))
          problems.push_back(file + ": " + tx::ToUtf8(c.name) + " not in " + header);
        // A placement may have no rectangle tag; one that names a tag must find it.
        for (const uilayout::Placement& p : c.places) {
          if (!p.rectTag.empty() && !layout->HasRectTag(p.rectTag.c_str()))
            problems.push_back(file + ": " + tx::ToUtf8(c.name) + " at " + tx::ToUtf8(p.rectTag));
        }
      }
      for (const uilayout::ViewState& v : layout->Layout().views) {
        HBITMAP bitmap = nullptr;
        if (v.background.empty()) continue;
        if (!layout->LoadImageTag(v.background.c_str(), bitmap)) {
          problems.push_back(file + ": background " + tx::ToUtf8(v.background));
          continue;
        }
        // Zeroed, so that if GetObjectW fills nothing in, the size stays 0 by 0 and differs from
        // that of any view with an area.
        BITMAP bm = {};
        GetObjectW(bitmap, sizeof bm, &bm);
        if (bm.bmWidth != v.rect.Width() || bm.bmHeight != v.rect.Height())
          problems.push_back(file + ": background of state " + std::to_string(v.state) +
                             " is not the view's size");
      }
    }
  }
  std::string all;
  for (const std::string& p : problems) all += p + "\n";
  EXPECT_TRUE(problems.empty()) << all;
}

TEST_F(DefaultSkin, PicturesLoadedByPathHaveTheirSizes) {
  struct Case {
    const char* path;  // below the skin folder
    int w, h;          // 0: any
  } cases[] = {
      {"Common/splash.png", 480, 300},
      {"Common/wait.png", 640, 32},
      {"1024x768/MainFrame/Large/IM_scroll_bg.png", 428, 20},
      {"1024x768/MainFrame/Large/IM_scroll_h_thumb.png", 116, 20},
      {"1024x768/MainFrame/Small/STD_L_ScrollBg.png", 20, 535},
      {"1024x768/MainFrame/Small/STD_ScrollVThumb.png", 18, 116},
      {"1024x768/MainFrame/Small/STD_ScrollBg.png", 527, 20},
      {"1024x768/MainFrame/Small/STD_ScrollHThumb.png", 116, 18},
      {"1024x768/MainFrame/Small/STD_R_ScrollBg.png", 20, 509},
      {"1024x768/MainFrame/Large/STD_L_scroll_bg.png", 20, 732},
      {"1024x768/MainFrame/Large/STD_scroll_v_thumb.png", 18, 116},
      {"1024x768/MainFrame/Large/STD_ScrollBg.png", 658, 20},
      {"1024x768/MainFrame/Large/STD_ScrollHThumb.png", 116, 18},
      {"1024x768/MainFrame/Large/STD_R_scroll_bg.png", 20, 695},
      {"1024x768/MainFrame/UnsupportVideo.PNG", 0, 0},
  };
  // Any layout of the main skin would do here; it only serves to call LoadImage.
  CUILayoutMgr* layout = Layout("DefaultStyle");
  for (const Case& c : cases) {
    HBITMAP bitmap = layout->LoadImage(tx::FromUtf8(c.path).c_str(), 1);
    ASSERT_NE(bitmap, nullptr) << c.path;
    BITMAP bm = {};
    GetObjectW(bitmap, sizeof bm, &bm);
    // A width of 0 asks only that the picture loads; the height is then not compared either.
    if (c.w) {
      EXPECT_EQ(bm.bmWidth, c.w) << c.path;
      EXPECT_EQ(bm.bmHeight, c.h) << c.path;
    }
    DeleteObject(bitmap);
  }
}

// The mirror's logo fills its preview when there is no camera picture: a picture of the preview's
// size, read by its content whatever its name says.
TEST(MirrorLogo, TheLogoBesideTheProgramIsAPictureOfThePreviewsSize) {
  const fs::path logo = txtest::ProgramBuildDir() / "ZOReri.vur";
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
  {
    // The inner block destroys the picture before GdiplusShutdown, as GDI+ objects must not
    // outlive the shutdown.
    Gdiplus::Bitmap picture(W(logo.string()).c_str());
    ASSERT_EQ(picture.GetLastStatus(), Gdiplus::Ok) << logo;
    EXPECT_EQ(picture.GetWidth(), 640u);
    EXPECT_EQ(picture.GetHeight(), 480u);
  }
  Gdiplus::GdiplusShutdown(token);
}

}  // namespace
