// The default skin as the build installs it: every tag, control name and identifier the programs
// look up is there, every layout reads without warnings, and every picture loads.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "outside/CtrlFactory/CtrlFactory.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"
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

class DefaultSkin : public ::testing::Test {
 protected:
  void SetUp() override {
    m_skin = txtest::ProgramBuildDir() / "Skin";
    ASSERT_TRUE(fs::exists(m_skin / "skin_MainFrame.xml")) << m_skin;
    m_ids = ReadResourceHeader(W(txtest::ProgramBuildDir() / "Resource.h").c_str());
    ASSERT_FALSE(m_ids.empty());
  }
  // The window's layout with the chain of layouts it belongs to.
  CUILayoutMgr* Layout(const std::string& window) {
    auto found = m_layouts.find(window);
    if (found != m_layouts.end()) return found->second.get();
    CUILayoutMgr* parent = nullptr;
    auto up = kParent.find(window);
    if (up != kParent.end()) parent = Layout(up->second);
    std::string file = window == "DefaultStyle" ? "DefaultStyle.xml" : "skin_" + window + ".xml";
    CRect rect(0, 0, 800, 545);
    auto layout =
        std::make_unique<CUILayoutMgr>(W(m_skin.string() + "/1024x768/").c_str(), W(m_skin / file).c_str(),
                                       parent ? parent->GetViewTag() : nullptr, &rect);
    CUILayoutMgr* raw = layout.get();
    m_layouts[window] = std::move(layout);
    return raw;
  }
  const uilayout::ControlEntry* Control(const std::string& window, const std::u16string& name) {
    for (const uilayout::ControlEntry& c : Layout(window)->Layout().controls) {
      if (c.name == name) return &c;
    }
    return nullptr;
  }

  fs::path m_skin;
  std::map<std::u16string, UINT> m_ids;
  std::map<std::string, std::unique_ptr<CUILayoutMgr>> m_layouts;
};

TEST_F(DefaultSkin, HoldsEveryTagControlAndIdentifierLookedUp) {
  std::ifstream list(txtest::SourceDir() / "tests/data/Skin/required_tags.txt");
  ASSERT_TRUE(list) << "the list of what the programs look up";
  std::string line, window;
  std::vector<std::string> missing;
  int checked = 0;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      window = line.substr(1, line.find(']') - 1);
      continue;
    }
    std::istringstream words(line);
    std::string word;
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
        UINT id = static_cast<UINT>(std::stoul(word));
        for (const uilayout::ControlEntry& c : layout->Layout().controls) {
          auto named = m_ids.find(c.name);
          ok = ok || (named != m_ids.end() && named->second == id);
        }
      } else if (word.rfind("IDP_", 0) == 0) {
        HBITMAP bitmap = nullptr;
        ok = layout->LoadImageTag(tag.c_str(), bitmap) && bitmap;
      } else if (word.rfind("IDC_", 0) == 0 || word.rfind("IDS_", 0) == 0) {
        ok = Control(window, tag) && m_ids.count(tag);
      } else {
        ok = layout->HasRectTag(tag.c_str());
      }
      if (!ok) missing.push_back(window + ": " + word);
    }
  }
  EXPECT_GT(checked, 500);
  std::string all;
  for (const std::string& m : missing) all += m + "\n";
  EXPECT_TRUE(missing.empty()) << missing.size() << " missing:\n" << all;
}

TEST_F(DefaultSkin, EveryLayoutReadsCleanlyAndEveryPictureLoads) {
  std::vector<std::string> problems;
  for (const auto& entry : fs::directory_iterator(m_skin)) {
    std::string file = entry.path().filename().string();
    if (entry.path().extension() != ".xml") continue;
    std::string window = file == "DefaultStyle.xml" ? "DefaultStyle" : file.substr(5, file.size() - 9);
    skintest::TraceCapture trace;
    CUILayoutMgr* layout = Layout(window);
    if (!layout->IsLoaded() || !trace.Text().empty()) problems.push_back(file + ": " + trace.Text());
    for (const auto& [tag, path] : layout->Layout().images) {
      HBITMAP bitmap = nullptr;
      if (!layout->LoadImageTag(tag.c_str(), bitmap))
        problems.push_back(file + ": picture of " + tx::ToUtf8(tag));
    }
    for (const uilayout::ControlEntry& c : layout->Layout().controls) {
      if (!m_ids.count(c.name)) problems.push_back(file + ": " + tx::ToUtf8(c.name) + " not in Resource.h");
      CRect rect;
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
      SIZE size = {};
      BITMAP bm = {};
      GetObjectW(bitmap, sizeof bm, &bm);
      size = {bm.bmWidth, bm.bmHeight};
      if (size.cx != v.rect.Width() || size.cy != v.rect.Height())
        problems.push_back(file + ": background of state " + std::to_string(v.state) +
                           " is not the view's size");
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
      {"Common/splash.png", 0, 0},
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
  CUILayoutMgr* layout = Layout("DefaultStyle");
  for (const Case& c : cases) {
    HBITMAP bitmap = layout->LoadImage(tx::FromUtf8(c.path).c_str(), 1);
    ASSERT_NE(bitmap, nullptr) << c.path;
    BITMAP bm = {};
    GetObjectW(bitmap, sizeof bm, &bm);
    if (c.w) {
      EXPECT_EQ(bm.bmWidth, c.w) << c.path;
      EXPECT_EQ(bm.bmHeight, c.h) << c.path;
    }
    DeleteObject(bitmap);
  }
}

}  // namespace
