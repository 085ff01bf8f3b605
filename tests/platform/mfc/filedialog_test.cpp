// File and folder dialogs answered by the dialog script, and what they give back.
#include <gtest/gtest.h>

#include "platform/com/com.h"
#include "platform/mfc/mfc.h"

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

}  // namespace
