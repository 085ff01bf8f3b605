// File and folder dialogs answered by the dialog script, and what they give back.
#include <gtest/gtest.h>

#include <functional>

#include "platform/com/com.h"
#include "platform/mfc/mfc.h"
#include "tests/support/resource_library.h"

namespace {

class MfcFileDialog : public ::testing::Test {
 protected:
  void TearDown() override { tx::SetDialogScript(nullptr); }
};

TEST_F(MfcFileDialog, OpenDialogGivesTheScriptedPathAndItsParts) {
  tx::DialogRequest seen{};
  tx::SetDialogScript([&](const tx::DialogRequest& r) -> std::optional<tx::DialogAnswer> {
    seen = r;
    return tx::DialogAnswer{TRUE, u"/home/user/Effects/party.dzp"};
  });
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                     u"Effect packs (*.dzp)|*.dzp||");
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(seen.kind, tx::DialogKind::kOpenFile);
  EXPECT_EQ(seen.text, u"Effect packs (*.dzp)|*.dzp|");
  EXPECT_TRUE(seen.flags & OFN_FILEMUSTEXIST);
  EXPECT_EQ(dialog.GetPathName(), CString(u"/home/user/Effects/party.dzp"));
  EXPECT_EQ(dialog.GetFileName(), CString(u"party.dzp"));
  EXPECT_EQ(dialog.GetFileExt(), CString(u"dzp"));
}

TEST_F(MfcFileDialog, CancelAndTooSmallABufferFail) {
  tx::SetDialogScript([](const tx::DialogRequest&) -> std::optional<tx::DialogAnswer> {
    return tx::DialogAnswer{FALSE, {}};
  });
  CFileDialog cancelled(FALSE);
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  EXPECT_EQ(CommDlgExtendedError(), 0u);

  tx::SetDialogScript([](const tx::DialogRequest&) -> std::optional<tx::DialogAnswer> {
    return tx::DialogAnswer{TRUE, u"/a/rather/long/path.wmv"};
  });
  WCHAR small[8] = u"x";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.lpstrFile = small;
  ofn.nMaxFile = 8;
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
}

TEST_F(MfcFileDialog, FolderBrowserAnswersAnItemListWithThePath) {
  tx::SetDialogScript([](const tx::DialogRequest& r) -> std::optional<tx::DialogAnswer> {
    if (r.kind != tx::DialogKind::kFolder) return std::nullopt;
    return tx::DialogAnswer{r.text == u"Choose" ? TRUE : FALSE, u"/home/user/Videos"};
  });
  WCHAR name[MAX_PATH];
  BROWSEINFOW info{nullptr, nullptr, name, u"Choose", BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE,
                   nullptr, 0,       0};
  PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
  ASSERT_NE(list, nullptr);
  WCHAR path[MAX_PATH];
  EXPECT_TRUE(SHGetPathFromIDListW(list, path));
  EXPECT_EQ(std::u16string(path), u"/home/user/Videos");
  EXPECT_EQ(std::u16string(name), u"Videos");
  CoTaskMemFree(list);
  info.lpszTitle = u"Other";
  EXPECT_EQ(SHBrowseForFolderW(&info), nullptr) << "cancelled";
}

// Unscripted, the folder browser is a dialog whose callback sets the first selection, and OK
// refuses a folder that does not exist.
TEST_F(MfcFileDialog, UnscriptedFolderBrowserRunsItsCallback) {
  static int s_initialized = 0;
  auto callback = [](HWND hwnd, UINT message, LPARAM, LPARAM data) -> int {
    if (message == BFFM_INITIALIZED) {
      ++s_initialized;
      SendMessageW(hwnd, BFFM_SETSELECTIONW, TRUE, data);
    }
    return 0;
  };
  static std::u16string s_start = u"/tmp";
  SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    HWND box = GetActiveWindow();
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  });
  BROWSEINFOW info{nullptr,
                   nullptr,
                   nullptr,
                   u"Folder",
                   BIF_RETURNONLYFSDIRS,
                   callback,
                   reinterpret_cast<LPARAM>(s_start.c_str()),
                   0};
  PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
  ASSERT_NE(list, nullptr);
  WCHAR path[MAX_PATH];
  EXPECT_TRUE(SHGetPathFromIDListW(list, path));
  EXPECT_EQ(std::u16string(path), u"/tmp");
  EXPECT_EQ(s_initialized, 1);
  CoTaskMemFree(list);
}

// A custom part from the resource library: a text (622) and a link line (621) in a child dialog.
constexpr UINT kPartTemplate = 620;

class MfcFileDialogPart : public txtest::ResourceLibraryTest {
 protected:
  static void WhenShown(std::function<void()> action) {
    s_action = std::move(action);
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
      KillTimer(nullptr, id);
      auto action = std::move(s_action);
      if (action) action();
    });
  }
  static inline std::function<void()> s_action;
};

struct HookSeen {
  HWND part = nullptr;
  LPARAM initParam = 0;
  int inits = 0;
};
HookSeen g_hook;

UINT_PTR RecordingHook(HWND part, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    g_hook.part = part;
    g_hook.initParam = lParam;
    ++g_hook.inits;
  }
  return FALSE;
}

TEST_F(MfcFileDialogPart, TheTemplateBecomesAChildAboveTheButtonsAndTheHookItsProcedure) {
  WCHAR file[MAX_PATH] = u"/tmp";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  ofn.hInstance = AfxGetResourceHandle();
  ofn.lpTemplateName = MAKEINTRESOURCEW(kPartTemplate);
  ofn.lpfnHook = RecordingHook;
  ofn.Flags = OFN_EXPLORER | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK;
  g_hook = {};
  bool inside = false, above = false;
  WhenShown([&] {
    HWND box = GetActiveWindow();
    inside = g_hook.part && ::GetParent(g_hook.part) == box && ::GetDlgItem(g_hook.part, 621) &&
             ::GetDlgItem(g_hook.part, 622);
    RECT part, ok;
    ::GetWindowRect(g_hook.part, &part);
    ::GetWindowRect(::GetDlgItem(box, IDOK), &ok);
    above = part.bottom <= ok.top;
    ::PostMessageW(::GetDlgItem(box, IDCANCEL), BM_CLICK, 0, 0);
  });
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u) << "cancelled";
  EXPECT_EQ(g_hook.inits, 1);
  EXPECT_EQ(g_hook.initParam, reinterpret_cast<LPARAM>(&ofn));
  EXPECT_TRUE(inside);
  EXPECT_TRUE(above);

  ofn.lpTemplateName = MAKEINTRESOURCEW(9999);
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_FINDRESFAILURE) << "a template that does not exist";
  ofn.lpTemplateName = MAKEINTRESOURCEW(kPartTemplate);
  ofn.lpfnHook = nullptr;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_NOHOOK);
}

class CPartDialog : public CFileDialog {
 public:
  CPartDialog() : CFileDialog(TRUE, nullptr, nullptr, OFN_ENABLETEMPLATE, u"All (*.*)|*.*||") {
    m_ofn.hInstance = AfxGetResourceHandle();
    m_ofn.lpTemplateName = MAKEINTRESOURCEW(kPartTemplate);
  }
  BOOL OnInitDialog() override {
    CFileDialog::OnInitDialog();
    m_bFoundItem = GetDlgItem(622) != nullptr;
    m_hFileDialog = GetParent() ? GetParent()->GetSafeHwnd() : nullptr;
    ++m_nInits;
    return TRUE;
  }
  BOOL m_bFoundItem = FALSE;
  HWND m_hFileDialog = nullptr;
  int m_nInits = 0;
};

TEST_F(MfcFileDialogPart, TheObjectIsTheCustomPartWhileTheDialogRuns) {
  CPartDialog dialog;
  HWND box = nullptr;
  WhenShown([&] {
    box = GetActiveWindow();
    ::SetDlgItemTextW(box, 100, u"/tmp/chosen.txt");
    ::PostMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  });
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.m_nInits, 1);
  EXPECT_TRUE(dialog.m_bFoundItem);
  EXPECT_EQ(dialog.m_hFileDialog, box);
  EXPECT_EQ(dialog.GetPathName(), CString(u"/tmp/chosen.txt"));
  EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
}

}  // namespace

