#include "Mirror/CLayoutBuilder.h"

#include "Mirror/CMainFrame.h"

namespace txmirror {

CLayoutBuilder::CLayoutBuilder(CMainFrame* pFrame) : m_pFrame(pFrame), m_pLayoutMgr(pFrame->GetSkinLayout()) {}

}  // namespace txmirror
