// Dialogs from templates, the dialog manager, modal loops and message boxes, and the scripted
// answers that tests (and headless runs) give to message boxes, menus and file and folder dialogs.
//
// A template is read from the resource module as text (kind "dialog"), one item a line:
//   caption <text>
//   size <width> <height>            client size in pixels
//   style <hex>                      window style of the dialog
//   control <class> <id> <x> <y> <width> <height> <hex style> [<text>]
// Controls get WS_CHILD | WS_VISIBLE added; an id of -1 is IDC_STATIC.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/user/window.h"

using DLGPROC = INT_PTR (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Dialog results and standard ids.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDC_STATIC = -1;

// Dialog styles.
constexpr DWORD DS_MODALFRAME = 0x00000080;
constexpr DWORD DS_SETFOREGROUND = 0x00000200;
constexpr DWORD DS_CONTROL = 0x00000400;
constexpr DWORD DS_CENTER = 0x00000800;

// Window extra slots of a dialog.
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = static_cast<int>(sizeof(LRESULT));
constexpr int DWLP_USER = static_cast<int>(2 * sizeof(LRESULT));

constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;

struct DialogControlTemplate {
  std::u16string className;
  int id = 0;
  RECT rect{};
  DWORD style = 0;
  std::u16string text;
};

struct DialogTemplate {
  std::u16string caption;
  int width = 0;
  int height = 0;
  DWORD style = 0;
  std::vector<DialogControlTemplate> controls;
};

namespace tx {

// Reads dialog id of module (null: the resource handle). Unknown or malformed lines fail the
// template rather than give a dialog with controls missing.
std::optional<DialogTemplate> LoadDialogTemplate(HINSTANCE module, UINT id);
// Creates the dialog window of a template, invisible and with its controls, and sends
// WM_SETFONT and WM_INITDIALOG; shows it when its style has WS_VISIBLE.
HWND CreateDialogFromTemplate(const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param);
// Runs a dialog of a template modally: the owner's top-level window is disabled meanwhile. Answers
// EndDialog's result, -1 when the dialog could not be made.
INT_PTR DialogBoxFromTemplate(DialogTemplate t, HWND owner, DLGPROC proc, LPARAM param);

// Runs messages (timers, posted and sent messages, also WM_COPYDATA from other processes) until
// done() answers true. Messages go through the thread's message filter, then the dialog manager
// of dialog when given. WM_QUIT ends the loop and is posted again; the answer is false then.
bool RunModalLoop(HWND dialog, const std::function<bool()>& done);
// A filter for the messages of modal loops (a class library's PreTranslateMessage); true means
// handled. One per thread.
using MessageFilter = std::function<bool(MSG& msg)>;
void SetMessageFilter(MessageFilter filter);
bool CallMessageFilter(MSG& msg);

// What a scripted answer is asked for.
enum class DialogKind { kMessageBox, kMenu, kOpenFile, kSaveFile, kFolder };
struct DialogRequest {
  DialogKind kind;
  HWND owner = nullptr;
  std::u16string text;         // message box text, folder dialog title, file dialog filter
  std::u16string caption;      // message box caption
  UINT flags = 0;              // message box type, menu flags, file dialog flags
  std::vector<UINT> commands;  // the enabled commands of a menu
};
struct DialogAnswer {
  int result = 0;       // message box button, menu command (0: none), file dialogs TRUE/FALSE
  std::u16string path;  // the file or folder chosen
};
// The script sees every request of the process and either answers it or lets the real dialog
// run (nullopt). Null removes it.
using DialogScript = std::function<std::optional<DialogAnswer>(const DialogRequest&)>;
void SetDialogScript(DialogScript script);
std::optional<DialogAnswer> AskDialogScript(const DialogRequest& request);

}  // namespace tx

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
inline HWND CreateDialogW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc) {
  return CreateDialogParamW(instance, templateName, owner, proc, 0);
}
// Disables the owner while the dialog runs; answers EndDialog's result, -1 when the dialog
// could not be made.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
// The default procedure of dialog windows: it calls the dialog procedure first.
LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Enter presses the default button (IDOK), Escape IDCANCEL; Tab moves the focus.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg);

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);

// Message box types.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;

// A modal dialog of static text and the buttons of the type, owned by owner (disabled meanwhile).
// The dialog script answers first when set.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

namespace tx {

// The look of the layer's own boxes for a program whose windows wear a skin: without one they
// look as the system's do, which sits ill among skinned windows.
struct DialogLook {
  COLORREF ground;       // the body
  COLORREF text;         // its text
  COLORREF caption;      // the caption band
  COLORREF captionText;  // the title on it
  COLORREF edge;         // the border
  COLORREF button;       // a button's face
  COLORREF buttonText;
  COLORREF accent;  // a pressed button, and the frame of the default or focused one
  HFONT font;       // the program's, alive while the look is set; null: the default GUI font
};
// Null goes back to the system's look. Boxes opened afterwards wear it.
void SetDialogLook(std::optional<DialogLook> look);
std::optional<DialogLook> GetDialogLook();

}  // namespace tx
