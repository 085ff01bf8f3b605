// The tutorial: a window listing the lessons of "data.txt" beside the program; a double click, or
// Enter, opens the chosen lesson's page with the desktop's opener.
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/kernel/kernel.h"
#include "platform/shell/execute.h"
#include "platform/user/controls_dialog.h"
#include "platform/user/controls_list.h"
#include "platform/user/user.h"

namespace {

constexpr WCHAR kClassName[] = u"LumiskTutorial";
constexpr WCHAR kTitle[] = u"Lumisk Webcam Tutorial";
constexpr int kListId = 100;

// In the order of the list box rows, which are not sorted, so a row's number is the lesson's
// index.
std::vector<std::pair<std::u16string, std::u16string>> g_lessons;
HWND g_list = nullptr;

// Lines "title|page"; blank lines and lines starting with '#' are skipped.
bool ReadLessons(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t bar = line.find('|');
    // Drops lines that lack the bar, the title or the page: "Intro|" has its bar at 5 and a size
    // of 6. Only the first bar divides, so a page may contain others.
    if (bar == std::string::npos || bar == 0 || bar + 1 == line.size()) continue;
    g_lessons.emplace_back(tx::FromUtf8(line.substr(0, bar)), tx::FromUtf8(line.substr(bar + 1)));
  }
  // True says only that the file could be opened; main checks separately for an empty list.
  return true;
}

void OpenSelected(HWND hwnd) {
  const LRESULT n = SendMessageW(g_list, LB_GETCURSEL, 0, 0);
  // LB_GETCURSEL gives a negative value when no row is selected.
  if (n < 0 || static_cast<size_t>(n) >= g_lessons.size()) return;
  // ShellExecuteW reports success by a value above 32.
  if (reinterpret_cast<INT_PTR>(ShellExecuteW(hwnd, u"open", g_lessons[n].second.c_str(), nullptr, nullptr,
                                              SW_SHOWNORMAL)) <= 32)
    MessageBoxW(hwnd, u"The lesson's page could not be opened.", kTitle, MB_OK | MB_ICONWARNING);
}

LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == kListId && HIWORD(wParam) == LBN_DBLCLK) OpenSelected(hwnd);
      if (LOWORD(wParam) == IDOK) OpenSelected(hwnd);
      return 0;
    case WM_CLOSE:
      // Closing runs on through WM_DESTROY, whose PostQuitMessage makes GetMessageW return 0 and
      // so ends main's loop.
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace

int main() {
  WCHAR szSelf[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, szSelf, MAX_PATH);
  std::string folder = tx::ToUtf8(szSelf);
  // Keeps the slash: /opt/a/LumiskTutorial becomes /opt/a/. Without any slash, npos + 1 is 0 and
  // the whole text goes, which leaves data.txt in the working directory.
  folder.erase(folder.find_last_of('/') + 1);
  if (!ReadLessons(folder + "data.txt") || g_lessons.empty()) {
    MessageBoxW(nullptr, u"The tutorial list is missing.", kTitle, MB_OK | MB_ICONERROR);
    return 1;
  }
  WNDCLASSW wc = {};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = kClassName;
  // A system colour given as a brush needs the 1 added, so that colour 0 is not taken for no
  // brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  RegisterClassW(&wc);
  const int nWidth = 420;
  // Grows with the list: 5 lessons give 60 + 120 = 180.
  const int nHeight = 60 + 24 * static_cast<int>(g_lessons.size());
  HWND hwnd = CreateWindowExW(0, kClassName, kTitle, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                              (GetSystemMetrics(SM_CXSCREEN) - nWidth) / 2,
                              (GetSystemMetrics(SM_CYSCREEN) - nHeight) / 2, nWidth, nHeight, nullptr, nullptr,
                              nullptr, nullptr);
  if (!hwnd) return 1;
  RECT rc = {};
  GetClientRect(hwnd, &rc);
  // Sized from the client area with a margin of 8 on each side. For a child window the menu
  // argument carries its id, which Proc compares with kListId.
  g_list = CreateWindowExW(0, u"LISTBOX", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY, 8, 8,
                           rc.right - 16, rc.bottom - 16, hwnd, reinterpret_cast<HMENU>(kListId), nullptr, nullptr);
  for (const auto& [title, page] : g_lessons)
    SendMessageW(g_list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(title.c_str()));
  // Comes after the rows are added, as there is nothing to select before.
  SendMessageW(g_list, LB_SETCURSEL, 0, 0);
  ShowWindow(hwnd, SW_SHOW);
  SetFocus(g_list);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
