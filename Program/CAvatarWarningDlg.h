// The question before an avatar starts at a capture size above 320 x 240: OK lets the frame
// switch to 320 x 240, Cancel leaves the avatar unselected.
#pragma once

#include "platform/mfc/mfc.h"

constexpr UINT IDD_AVATAR_WARNING = 1363;

class CAvatarWarningDlg : public CDialog {
 public:
  explicit CAvatarWarningDlg(CWnd* pParent = nullptr);
};
