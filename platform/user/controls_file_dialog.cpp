/*
 * Asks for a file or folder path, through the dialog script when it answers and otherwise through
 * one small modal dialog shared by opening, saving and folder browsing. Each entry point fills a
 * PathDialog on its stack, RunPathDialog hands its address to the dialog procedure, and the
 * procedure writes the path back only when OK is accepted. The caller's custom part and hook
 * belong to file dialogs, the callback to the folder browser. The results then go into the
 * caller's buffers or into a malloc'd item list that the caller frees. File dialog errors are kept
 * per thread until the next file dialog call.
 */
#include "platform/user/controls_file_dialog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/result.h"
#include "platform/base/wstr.h"
#include "platform/user/controls_basic.h"
#include "platform/user/controls_dialog.h"
#include "platform/user/messages.h"

struct ITEMIDLIST {
  WCHAR path[1];  // terminated; the allocation holds the whole path
};

namespace {

// Set by FileDialog alone and cleared at its start, so 0 after a FALSE result reads as cancelled.
// The folder browser leaves it untouched.
thread_local DWORD t_lastError = 0;

constexpr int kPathEdit = 100;
constexpr int kStatus = 101;

// "desc\0*.ext\0\0" as "desc|*.ext|", the form MFC callers write.
std::u16string FilterText(LPCWSTR filter) {
  std::u16string out;
  if (!filter) return out;
  // Each step skips one string and its terminator, so the loop stops at the empty string that ends
  // the list. A list without that second terminator would be read past its end.
  for (const WCHAR* p = filter; *p; p += lstrlenW(p) + 1) {
    out += p;
    out += u'|';
  }
  return out;
}

bool Exists(const std::u16string& path, bool directory) {
  // The error_code overloads do not throw, so a path that cannot be examined simply counts as
  // absent.
  std::error_code ec;
  auto p = std::filesystem::path(tx::ToNativePath(path));
  return directory ? std::filesystem::is_directory(p, ec) : std::filesystem::is_regular_file(p, ec);
}

// Lives on the caller's stack while the modal dialog runs, and the dialog keeps a bare pointer to
// it in DWLP_USER. The path is both the initial text and the result.
struct PathDialog {
  std::u16string path;
  bool mustExist = false;
  bool directory = false;
  BFFCALLBACK callback = nullptr;
  LPARAM callbackData = 0;
  // The caller's part of an open or save dialog, and what its procedure is given.
  std::optional<DialogTemplate> custom;
  LPOPENFILENAMEW ofn = nullptr;
};

// The hooks of the custom parts that exist, by the part's window: the hook owns the part's
// DWLP_USER, so its procedure is found here.
std::mutex g_hookLock;
std::map<HWND, LPOFNHOOKPROC> g_hooks;

// Registering comes before the lookup so that the hook also receives WM_INITDIALOG itself;
// messages sent before that find no hook and answer FALSE. On WM_NCDESTROY the hook is copied out
// before its entry is erased, so it sees that message too.
INT_PTR CustomPartProc(HWND part, UINT message, WPARAM wParam, LPARAM lParam) {
  LPOFNHOOKPROC hook = nullptr;
  if (message == WM_INITDIALOG) {
    auto* ofn = reinterpret_cast<LPOPENFILENAMEW>(lParam);
    if (ofn && (ofn->Flags & OFN_ENABLEHOOK) && ofn->lpfnHook) {
      std::lock_guard<std::mutex> lock(g_hookLock);
      g_hooks[part] = ofn->lpfnHook;
    }
  }
  {
    std::lock_guard<std::mutex> lock(g_hookLock);
    auto it = g_hooks.find(part);
    if (it != g_hooks.end()) hook = it->second;
    if (message == WM_NCDESTROY && it != g_hooks.end()) g_hooks.erase(it);
  }
  // Called with the lock released: a hook that sends its own window a message comes back into this
  // procedure, and the mutex is not recursive.
  return hook ? static_cast<INT_PTR>(hook(part, message, wParam, lParam)) : FALSE;
}

// Puts the custom part between the status line and the buttons and grows the dialog to hold it.
void AddCustomPart(HWND dialog, PathDialog& state) {
  DialogTemplate t = *state.custom;
  // The part has to be a child without frame or caption, whatever its template says.
  t.style = (t.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME)) | WS_CHILD | WS_VISIBLE | DS_CONTROL;
  t.caption.clear();
  HWND part = tx::CreateDialogFromTemplate(t, dialog, CustomPartProc, reinterpret_cast<LPARAM>(state.ofn));
  if (!part) return;
  // The status line ends at 70 and the buttons start at 82, so the part begins 6 pixels below the
  // text. Buttons move down by the part's height: with a height of 100 the part ends at 176 and
  // they start at 182, again 6 pixels apart. A change to the layout in RunPathDialog must be
  // matched here.
  constexpr int kTop = 76;
  SetWindowPos(part, nullptr, 0, kTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (int id : {IDOK, IDCANCEL}) {
    HWND button = GetDlgItem(dialog, id);
    RECT r;
    GetWindowRect(button, &r);
    // GetWindowRect gives screen coordinates, while SetWindowPos places a child in its parent's
    // client coordinates.
    POINT at{r.left, r.top};
    ScreenToClient(dialog, &at);
    SetWindowPos(button, nullptr, at.x, at.y + t.height, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RECT window, client;
  GetWindowRect(dialog, &window);
  GetClientRect(dialog, &client);
  // Only a part wider than the dialog widens it. In a client area of 420, a part of 500 gives 80,
  // and the window moves left by 40 to stay centred on the same spot; a part of 300 gives 0.
  int grow = std::max(0, t.width - static_cast<int>(client.right));
  SetWindowPos(dialog, nullptr, window.left - grow / 2, window.top - t.height / 2,
               (window.right - window.left) + grow, (window.bottom - window.top) + t.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

LPITEMIDLIST MakeIdList(const std::u16string& path) {
  // The task allocator is the C heap (CoTaskMemAlloc is malloc), so CoTaskMemFree frees this.
  auto* list = static_cast<ITEMIDLIST*>(std::malloc((path.size() + 1) * sizeof(WCHAR)));
  if (!list) return nullptr;
  std::memcpy(list->path, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  return list;
}

INT_PTR PathDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<PathDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      // Stored before any control is filled or the callback runs, because messages they send back
      // to the dialog look the state up here.
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      state = reinterpret_cast<PathDialog*>(lParam);
      SetDlgItemTextW(dialog, kPathEdit, state->path.c_str());
      if (state->custom) AddCustomPart(dialog, *state);
      if (state->callback) state->callback(dialog, BFFM_INITIALIZED, 0, state->callbackData);
      return TRUE;
    case BFFM_SETSELECTIONW:
      // A nonzero wParam means lParam is a string, zero means it is an item list.
      if (lParam) {
        std::u16string path =
            wParam ? reinterpret_cast<LPCWSTR>(lParam) : reinterpret_cast<const ITEMIDLIST*>(lParam)->path;
        SetDlgItemTextW(dialog, kPathEdit, path.c_str());
      }
      return TRUE;
    case BFFM_SETSTATUSTEXTW:
      SetDlgItemTextW(dialog, kStatus, lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"");
      return TRUE;
    case BFFM_ENABLEOK:
      EnableWindow(GetDlgItem(dialog, IDOK), lParam != 0);
      return TRUE;
    case WM_COMMAND: {
      // Controls may send notifications while they are being created, before WM_INITDIALOG has
      // stored the state.
      if (!state) return FALSE;
      WORD id = LOWORD(wParam);
      if (id == kPathEdit && HIWORD(wParam) == EN_CHANGE && state->callback) {
        WCHAR text[MAX_PATH];
        GetDlgItemTextW(dialog, kPathEdit, text, MAX_PATH);
        // The list lives only for this call, so a callback that wants the path later must copy it.
        LPITEMIDLIST list = MakeIdList(text);
        state->callback(dialog, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(list), state->callbackData);
        std::free(list);
        return TRUE;
      }
      if (id == IDOK) {
        WCHAR text[MAX_PATH];
        GetDlgItemTextW(dialog, kPathEdit, text, MAX_PATH);
        // Empty text is refused even when the path need not exist. A refusal leaves the dialog
        // open with the reason in the status line.
        if (!text[0] || (state->mustExist && !Exists(text, state->directory))) {
          SetDlgItemTextW(dialog, kStatus, u"There is no such file or folder.");
          return TRUE;
        }
        state->path = text;
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

bool RunPathDialog(HWND owner, LPCWSTR title, PathDialog& state) {
  DialogTemplate t;
  t.caption = title ? title : u"";
  t.width = 420;
  t.height = 120;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.controls = {
      {u"EDIT", kPathEdit, RECT{12, 16, 408, 40}, WS_TABSTOP | ES_AUTOHSCROLL, u""},
      {u"STATIC", kStatus, RECT{12, 48, 408, 70}, SS_LEFT, u""},
      {u"BUTTON", IDOK, RECT{232, 82, 316, 108}, WS_TABSTOP | BS_DEFPUSHBUTTON, u"OK"},
      {u"BUTTON", IDCANCEL, RECT{324, 82, 408, 108}, WS_TABSTOP | BS_PUSHBUTTON, u"Cancel"},
  };
  // Any result but IDOK gives false, and state.path then still holds its initial text.
  return tx::DialogBoxFromTemplate(std::move(t), owner, PathDialogProc, reinterpret_cast<LPARAM>(&state)) ==
         IDOK;
}

BOOL FileDialog(LPOPENFILENAMEW ofn, tx::DialogKind kind) {
  t_lastError = 0;
  // A missing file buffer or one of size zero is reported with the same code as a bad structure
  // size.
  if (!ofn || ofn->lStructSize < sizeof(DWORD) * 2 || !ofn->lpstrFile || ofn->nMaxFile == 0) {
    t_lastError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  std::u16string chosen;
  tx::DialogRequest request{
      kind, ofn->hwndOwner, FilterText(ofn->lpstrFilter), ofn->lpstrTitle ? ofn->lpstrTitle : u"", ofn->Flags,
      {}};
  // A scripted path skips the existence check, the template and the hook, but still has to fit the
  // caller's buffer below.
  if (auto answer = tx::AskDialogScript(request)) {
    if (!answer->result) return FALSE;
    chosen = answer->path;
  } else {
    PathDialog state;
    state.path = ofn->lpstrFile;
    // A save dialog may always name a new file, even with OFN_FILEMUSTEXIST set.
    state.mustExist = kind == tx::DialogKind::kOpenFile && (ofn->Flags & OFN_FILEMUSTEXIST);
    state.ofn = ofn;
    if ((ofn->Flags & OFN_ENABLEHOOK) && !ofn->lpfnHook) {
      t_lastError = CDERR_NOHOOK;
      return FALSE;
    }
    if (ofn->Flags & OFN_ENABLETEMPLATE) {
      // Only numbered templates are loaded; a template given by name leaves custom empty and ends
      // in CDERR_FINDRESFAILURE.
      if (ofn->lpTemplateName && IS_INTRESOURCE(ofn->lpTemplateName))
        state.custom = tx::LoadDialogTemplate(
            ofn->hInstance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(ofn->lpTemplateName)));
      if (!state.custom) {
        t_lastError = CDERR_FINDRESFAILURE;
        return FALSE;
      }
    }
    if (!RunPathDialog(ofn->hwndOwner, ofn->lpstrTitle, state)) return FALSE;
    chosen = state.path;
  }
  // The terminator counts: a path of 10 characters needs nMaxFile of at least 11.
  if (chosen.size() + 1 > ofn->nMaxFile) {
    t_lastError = FNERR_BUFFERTOOSMALL;
    // The first two characters say how long a buffer would be needed, as Windows does.
    if (ofn->nMaxFile >= 2) *reinterpret_cast<WORD*>(ofn->lpstrFile) = static_cast<WORD>(chosen.size() + 1);
    return FALSE;
  }
  lstrcpynW(ofn->lpstrFile, chosen.c_str(), static_cast<int>(ofn->nMaxFile));
  // Both offsets count characters from the start of the path. "/tmp/a.txt" gives name 5 and
  // extension 7. In "/a/b.c/file" the last dot lies before the name at 7, so it is no extension
  // and the offset is 11, the terminator.
  size_t slash = chosen.find_last_of(u'/');
  size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
  size_t dot = chosen.find_last_of(u'.');
  ofn->nFileOffset = static_cast<WORD>(nameStart);
  ofn->nFileExtension =
      static_cast<WORD>(dot == std::u16string::npos || dot < nameStart ? chosen.size() : dot + 1);
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle)
    lstrcpynW(ofn->lpstrFileTitle, chosen.c_str() + nameStart, static_cast<int>(ofn->nMaxFileTitle));
  return TRUE;
}

}  // namespace

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) {
  return FileDialog(ofn, tx::DialogKind::kOpenFile);
}

BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) {
  return FileDialog(ofn, tx::DialogKind::kSaveFile);
}

DWORD CommDlgExtendedError() {
  return t_lastError;
}

// Without BIF_RETURNONLYFSDIRS any text that is not empty is accepted. The returned list belongs
// to the caller; null means cancelled or out of memory.
PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW info) {
  if (!info) return nullptr;
  PathDialog state;
  state.directory = true;
  state.mustExist = (info->ulFlags & BIF_RETURNONLYFSDIRS) != 0;
  state.callback = info->lpfn;
  state.callbackData = info->lParam;
  tx::DialogRequest request{tx::DialogKind::kFolder,
                            info->hwndOwner,
                            info->lpszTitle ? info->lpszTitle : u"",
                            {},
                            info->ulFlags,
                            {}};
  std::u16string chosen;
  if (auto answer = tx::AskDialogScript(request)) {
    if (!answer->result) return nullptr;
    chosen = answer->path;
  } else {
    if (!RunPathDialog(info->hwndOwner, info->lpszTitle, state)) return nullptr;
    chosen = state.path;
  }
  if (info->pszDisplayName) {
    // "/home/docs" gives "docs". A path ending in a slash, such as "/", has no last part and is
    // given whole.
    size_t slash = chosen.find_last_of(u'/');
    std::u16string name =
        slash == std::u16string::npos || slash + 1 == chosen.size() ? chosen : chosen.substr(slash + 1);
    lstrcpynW(info->pszDisplayName, name.c_str(), MAX_PATH);
  }
  return MakeIdList(chosen);
}

BOOL SHGetPathFromIDListW(LPCITEMIDLIST pidl, LPWSTR path) {
  if (!pidl || !path) return FALSE;
  int n = lstrlenW(pidl->path);
  // A path that does not fit with its terminator is refused, not cut: 259 characters pass, 260
  // give FALSE and an empty string.
  if (n == 0 || n >= MAX_PATH) {
    path[0] = 0;
    return FALSE;
  }
  lstrcpynW(path, pidl->path, MAX_PATH);
  return TRUE;
}
