#include "Program/UserEffectSet.h"

#include <memory>

#include "Program/Common/PathAux.h"
#include "platform/kernel/kernel.h"
#include "platform/mfc/app.h"

namespace {

constexpr UINT IDS_ADD_EFFECT = 263;
constexpr UINT IDS_OBJECT_EFFECT = 1411;
constexpr UINT IDS_UNUSABLE_EFFECT = 1412;

CString& StartupEffectPath() {
  static CString s_strPath;
  return s_strPath;
}

std::unique_ptr<CEffectItem>& PendingStartupItem() {
  static std::unique_ptr<CEffectItem> s_pItem;
  return s_pItem;
}

// The first item of the same group and class id, both without regard to case.
const CEffectItem* FindGroupAndClass(const CUserEffectSet& set, const CEffectItem& item) {
  for (auto it = set.lower_bound(item); it != set.end() && it->GetGroup().CompareNoCase(item.GetGroup()) == 0;
       ++it) {
    if (it->GetClassId().CompareNoCase(item.GetClassId()) == 0) return &*it;
  }
  // Items of the group that sort before this one's path.
  for (auto it = set.lower_bound(item); it != set.begin();) {
    --it;
    if (it->GetGroup().CompareNoCase(item.GetGroup()) != 0) break;
    if (it->GetClassId().CompareNoCase(item.GetClassId()) == 0) return &*it;
  }
  return nullptr;
}

BOOL StartsLikeStartupEffect(const CString& strFolder) {
  const CString& strStartup = StartupEffectPath();
  if (strStartup.IsEmpty()) return FALSE;
  int n = std::min(strStartup.GetLength(), strFolder.GetLength());
  return strStartup.Left(n).CompareNoCase(strFolder.Left(n)) == 0;
}

// Removes the folder of a refused pack and waits a little for it to be gone.
void DeletePackFolder(const CString& strFolder) {
  DeleteFolderTree(strFolder);
  for (int i = 0; i < 49 && GetFileAttributesW(strFolder) != INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
}

}  // namespace

CUserEffectSet& GetUserEffectSet() {
  static CUserEffectSet s_set;
  return s_set;
}

BOOL AddUserEffectItem(IKVFxEffectEntry* pEntry, BOOL bSilent) {
  if (!pEntry) return FALSE;
  if (pEntry->GetState() == KVFX_ENTRY_UNUSABLE) {
    if (!bSilent) AfxMessageBox(IDS_UNUSABLE_EFFECT);
    return FALSE;
  }
  CEffectItem item(pEntry);
  if (item.GetClassId() == CString(u"CLASSID_OBJECT")) {
    AfxMessageBox(IDS_OBJECT_EFFECT);
    return FALSE;
  }
  CUserEffectSet& set = GetUserEffectSet();
  if (!FindGroupAndClass(set, item)) {
    set.insert(item);
    return TRUE;
  }
  if (!item.IsInEffectFolder()) return FALSE;
  if (StartsLikeStartupEffect(item.GetFolder())) {
    PendingStartupItem() = std::make_unique<CEffectItem>(item);
    return FALSE;
  }
  if (bSilent || AfxMessageBox(IDS_ADD_EFFECT, MB_OKCANCEL) == IDOK) {
    set.insert(item);
    return TRUE;
  }
  DeletePackFolder(item.GetFolder());
  return FALSE;
}

BOOL RemoveUserEffectItem(const CEffectItem& item) {
  CUserEffectSet& set = GetUserEffectSet();
  for (auto it = set.begin(); it != set.end(); ++it) {
    if (it->GetPath().CompareNoCase(item.GetPath()) == 0) {
      set.erase(it);
      return TRUE;
    }
  }
  return FALSE;
}

void ClearUserEffectItems() {
  GetUserEffectSet().clear();
}

void SetStartupEffectPath(LPCWSTR szPath) {
  StartupEffectPath() = szPath ? szPath : u"";
}

const CString& GetStartupEffectPath() {
  return StartupEffectPath();
}

CEffectItem* GetPendingStartupItem() {
  return PendingStartupItem().get();
}

void DeletePendingStartupItem() {
  PendingStartupItem().reset();
}
