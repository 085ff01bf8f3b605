// Modal dialogs from the resource library's templates: the owner disabled meanwhile, the handle
// map, timers and another process's WM_COPYDATA inside the modal loop, and message boxes, both
// scripted and pressed for real.
#include <gtest/gtest.h>

#include <string>

#include "platform/kernel/kernel.h"
#include "platform/mfc/mfc.h"
#include "tests/support/child_process.h"
#include "tests/support/resource_library.h"
#include "tests/support/sandbox.h"

namespace {

constexpr UINT kAvatarWarning = 1363;
constexpr ULONG_PTR kCopyKind = 0x1011;

class MfcDialog : public txtest::ResourceLibraryTest {
 protected:
  void TearDown() override {
    tx::SetDialogScript(nullptr);
    txtest::ResourceLibraryTest::TearDown();
  }
};

// Ends itself with OK after a few timer ticks, pressing the button as a user would.
class CTickingDialog : public CDialog {
 public:
  explicit CTickingDialog(CWnd* parent) : CDialog(kAvatarWarning, parent) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    m_okButton.SubclassDlgItem(IDOK, this);
    m_ownerDisabled = GetParent() && !GetParent()->IsWindowEnabled();
    SetTimer(1, 10);
    return TRUE;
  }
  CWnd m_okButton;
  int m_ticks = 0;
  bool m_ownerDisabled = false;
  CWnd* m_itemSeen = nullptr;
  CString m_copied;

 protected:
  afx_msg void OnTimer(UINT_PTR id) {
    if (id != 1 || ++m_ticks != 3) return;
    m_itemSeen = GetDlgItem(IDOK);
    GetDlgItem(IDOK)->PostMessage(BM_CLICK);
  }
  afx_msg BOOL OnCopyData(CWnd*, COPYDATASTRUCT* data) {
    if (data->dwData != kCopyKind) return FALSE;
    m_copied =
        CString(static_cast<const WCHAR*>(data->lpData), static_cast<int>(data->cbData / sizeof(WCHAR)));
    EndDialog(IDCANCEL);
    return TRUE;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTickingDialog, CDialog)
ON_WM_TIMER()
ON_WM_COPYDATA()
END_MESSAGE_MAP()

class CCopyDataDialog : public CTickingDialog {
 public:
  using CTickingDialog::CTickingDialog;
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    SetWindowText(u"TxCopyDataDialog");
    return TRUE;
  }
};

class COwnerFrame : public CFrameWnd {
 protected:
  void PostNcDestroy() override {}
};

TEST_F(MfcDialog, ModalDialogFromTemplateRunsItsTimerAndEndsThroughItsButton) {
  COwnerFrame owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, u"Owner", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr));
  CTickingDialog dialog(&owner);
  INT_PTR result = dialog.DoModal();
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dialog.m_ticks, 3);
  EXPECT_TRUE(dialog.m_ownerDisabled);
  EXPECT_TRUE(owner.IsWindowEnabled()) << "the owner is enabled again";
  EXPECT_EQ(dialog.m_itemSeen, &dialog.m_okButton) << "GetDlgItem gives back the subclassing object";
  EXPECT_EQ(dialog.m_hWnd, nullptr);
  EXPECT_EQ(dialog.m_okButton.m_hWnd, nullptr) << "the control's object lets go when the window goes";
}

TEST_F(MfcDialog, TemplateControlsComeWithTheirClassesIdsAndTexts) {
  auto t = tx::LoadDialogTemplate(nullptr, kAvatarWarning);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->width, 340);
  ASSERT_EQ(t->controls.size(), 3u);
  EXPECT_EQ(t->controls[1].className, u"BUTTON");
  EXPECT_EQ(t->controls[1].id, IDOK);
  EXPECT_EQ(t->controls[1].rect.right, 148 + 84);
  EXPECT_EQ(t->controls[2].text, u"Cancel");
  EXPECT_FALSE(tx::LoadDialogTemplate(nullptr, 4242).has_value());

  CDialog missing(4242u);
  EXPECT_EQ(missing.DoModal(), -1);
}

TEST_F(MfcDialog, EscapeInTheModalLoopCancels) {
  CDialog dialog(kAvatarWarning);
  UINT_PTR timer = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    HWND active = GetActiveWindow();
    tx::PostInputMessage(GetFocus() ? GetFocus() : active, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  ASSERT_NE(timer, 0u);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST(MfcDialogChild, DISABLED_SendsCopyDataToTheDialog) {
  HWND target = nullptr;
  for (int i = 0; i < 500 && !target; ++i) {
    target = FindWindowW(nullptr, u"TxCopyDataDialog");
    if (!target) Sleep(10);
  }
  if (!target) _exit(2);
  std::u16string text = u"hello";
  COPYDATASTRUCT cds{kCopyKind, static_cast<DWORD>(text.size() * sizeof(char16_t)), text.data()};
  LRESULT answer = SendMessageW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  _exit(answer == TRUE ? 0 : 3);
}

TEST_F(MfcDialog, CopyDataFromAnotherProcessArrivesInsideTheModalLoop) {
  pid_t child = txtest::StartChild("MfcDialogChild", "SendsCopyDataToTheDialog");
  ASSERT_GT(child, 0);
  CCopyDataDialog dialog(nullptr);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(CString(dialog.m_copied), CString(u"hello"));
  EXPECT_EQ(txtest::WaitChild(child, 20000), 0);
}

TEST_F(MfcDialog, MessageBoxIsAnsweredByTheScript) {
  tx::DialogRequest seen{};
  int asked = 0;
  tx::SetDialogScript([&](const tx::DialogRequest& r) -> std::optional<tx::DialogAnswer> {
    seen = r;
    ++asked;
    return tx::DialogAnswer{IDNO, {}};
  });
  CWinApp app(u"Lumisk Webcam");
  EXPECT_EQ(AfxMessageBox(u"Delete the file?", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(seen.kind, tx::DialogKind::kMessageBox);
  EXPECT_EQ(seen.text, u"Delete the file?");
  EXPECT_EQ(seen.caption, u"Lumisk Webcam");
  EXPECT_EQ(seen.flags, MB_YESNO | MB_ICONQUESTION);
}

// Without a script the box is a real modal dialog: its buttons give the answers of its type.
TEST_F(MfcDialog, UnscriptedMessageBoxAnswersTheButtonPressed) {
  struct Case {
    UINT type;
    int press;  // a button id, or 0 for Escape
    int want;
  };
  const Case cases[] = {
      {MB_YESNO, IDNO, IDNO},
      {MB_OKCANCEL, IDOK, IDOK},
      {MB_OKCANCEL, 0, IDCANCEL},
      {MB_OK, 0, IDOK},
  };
  for (const Case& c : cases) {
    static int s_press;
    s_press = c.press;
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
      KillTimer(nullptr, id);
      HWND box = GetActiveWindow();
      if (s_press)
        PostMessageW(GetDlgItem(box, s_press), BM_CLICK, 0, 0);
      else
        tx::PostInputMessage(GetFocus() ? GetFocus() : box, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    EXPECT_EQ(MessageBoxW(nullptr, u"Question", u"Title", c.type), c.want)
        << "type " << c.type << " press " << c.press;
  }
}

}  // namespace
