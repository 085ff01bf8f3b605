#include "Program/UserEffectSet.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "Program/Common/DumpMsg.h"
#include "Program/Common/PathAux.h"
#include "platform/base/wstr.h"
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

namespace fs = std::filesystem;

// The path with every link resolved; empty when it does not exist.
fs::path Resolved(const CString& strPath) {
  std::error_code ec;
  fs::path path = fs::canonical(tx::ToUtf8(strPath.str()), ec);
  return ec ? fs::path() : path;
}

bool IsStrictlyBelow(const fs::path& path, const fs::path& folder) {
  auto [inFolder, inPath] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return inFolder == folder.end() && inPath != path.end();
}

// What deleting the item may take, resolved: the item's own folder, strictly below a
// downloaded-effects folder and no link, or its file when it lies directly in one; empty when
// neither. A prefix of the path proves nothing: "..", links and an item lying directly in the
// folder (whose folder is then every downloaded effect) all pass it.
fs::path OwnEffectPath(const CEffectItem& item) {
  const fs::path file = tx::ToUtf8(item.GetPath().str());
  const fs::path folder = file.parent_path();
  const fs::path resolvedFolder = Resolved(CString(tx::FromUtf8(folder.string()).c_str()));
  if (resolvedFolder.empty()) return {};
  std::error_code ec;
  for (const CString& strRoot : {GetEmotionEffectsFolder(), GetFrameEffectsFolder()}) {
    const fs::path root = Resolved(strRoot);
    if (root.empty()) continue;
    if (resolvedFolder == root) {
      const fs::path resolvedFile = Resolved(item.GetPath());
      if (resolvedFile.parent_path() == root && fs::is_regular_file(resolvedFile, ec)) return resolvedFile;
      return {};
    }
    if (IsStrictlyBelow(resolvedFolder, root) && !fs::is_symlink(folder, ec)) return resolvedFolder;
  }
  return {};
}

// Removes a refused pack's own files and waits a little for them to be gone.
void DeletePackFolder(const CEffectItem& item) {
  const CString strOwn(tx::FromUtf8(OwnEffectPath(item).string()).c_str());
  if (!DeleteUserEffectFiles(item)) return;
  for (int i = 0; i < 49 && GetFileAttributesW(strOwn) != INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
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
  DeletePackFolder(item);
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

BOOL DeleteUserEffectFiles(const CEffectItem& item) {
  const fs::path own = OwnEffectPath(item);
  if (own.empty()) {
    DumpMsgW(u"DeleteUserEffectFiles: %s is no downloaded effect of its own folder; nothing deleted\n",
             item.GetPath().GetString());
    return FALSE;
  }
  const CString strOwn(tx::FromUtf8(own.string()).c_str());
  std::error_code ec;
  return fs::is_directory(own, ec) ? DeleteFolderTree(strOwn) : DeleteFileW(strOwn);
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
