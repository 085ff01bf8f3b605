#include "Program/CAvatarWarningDlg.h"

// The template's OK and Cancel end it with IDOK and IDCANCEL; it needs nothing of its own.
CAvatarWarningDlg::CAvatarWarningDlg(CWnd* pParent) : CDialog(IDD_AVATAR_WARNING, pParent) {}
