/*
 * Holds one effect's data, copied from a registration entry, or a command entry with a caller's
 * picture. The constructors fix the name and the entry's sort order, while an effect's thumbnail
 * is read only when first asked for. Who owns the bitmap depends on the kind: effects delete their
 * own, function items borrow theirs, and copying and destruction both follow that rule.
 */
#include "Program/CEffectItem.h"

#include <map>

#include "Program/Common/CXMLDefReader.h"
#include "Program/Common/PathAux.h"
#include "Program/Common/SkinPath.h"
#include "Program/Helper/ImageHelper.h"
#include "Program/Helper/SystemUtility.h"
#include "platform/kernel/kernel.h"

namespace {

LPCWSTR Text(LPCWSTR sz) {
  return sz ? sz : u"";
}

// Read once per process.
const std::map<CString, int>& PreferredEffectOrder() {
  static const std::map<CString, int> s_order = [] {
    std::map<CString, int> order;
    LoadPreferredEffectOrder(order);
    return order;
  }();
  return s_order;
}

BOOL StartsWithNoCase(const CString& str, const CString& strStart) {
  // An empty start matches nothing; otherwise an empty folder name would match every path.
  return !strStart.IsEmpty() && str.GetLength() >= strStart.GetLength() &&
         str.Left(strStart.GetLength()).CompareNoCase(strStart) == 0;
}

}  // namespace

CEffectItem::CEffectItem(IKVFxEffectEntry* pEntry)
    : m_strPath(Text(pEntry->GetPath())),
      m_strGroup(Text(pEntry->GetGroup())),
      m_strThumbnailPath(Text(pEntry->GetThumbnailPath())),
      m_strExtraText(Text(pEntry->GetExtraText())),
      m_strClassId(Text(pEntry->GetClassId())),
      m_llValue(pEntry->GetValue()) {
  // The name lookup and __InitOrder both use the path and group, so these must be set by the
  // initializer list.
  CString strName = LoadLanguageList(m_strPath, m_strGroup, u"Enu");
  // The buffer takes 79 characters and the terminator; a longer name is cut.
  lstrcpynW(m_szName, strName, 80);
  __InitOrder();
}

CEffectItem::CEffectItem(HBITMAP hSharedThumbnail, LPCWSTR szName)
    : m_nKind(KIND_FUNCTION), m_strGroup(Text(szName)), m_hThumbnail(hSharedThumbnail) {
  lstrcpynW(m_szName, Text(szName), 80);
}

// A loaded effect bitmap is not shared with the copy, since both destructors would delete it. The
// copy loads its own on request.
CEffectItem::CEffectItem(const CEffectItem& other)
    : CThumbItem(other),
      m_nOrder(other.m_nOrder),
      m_nKind(other.m_nKind),
      m_nReserved1(other.m_nReserved1),
      m_nReserved2(other.m_nReserved2),
      m_strPath(other.m_strPath),
      m_strGroup(other.m_strGroup),
      m_strThumbnailPath(other.m_strThumbnailPath),
      m_strExtraText(other.m_strExtraText),
      m_strClassId(other.m_strClassId),
      m_llValue(other.m_llValue),
      m_hThumbnail(other.m_nKind == KIND_FUNCTION ? other.m_hThumbnail : nullptr) {
  lstrcpynW(m_szName, other.m_szName, 80);
}

CEffectItem::~CEffectItem() {
  if (m_hThumbnail && m_nKind != KIND_FUNCTION) DeleteObject(m_hThumbnail);
}

HBITMAP CEffectItem::GetThumbnail() const {
  // A failed load leaves the handle null, so each later request tries again.
  if (!m_hThumbnail) LoadThumbnail();
  return m_hThumbnail;
}

void CEffectItem::__InitOrder() {
  if (IsInEffectFolder()) {
    m_nOrder = 1;
    return;
  }
  const std::map<CString, int>& order = PreferredEffectOrder();
  auto it = order.find(m_strGroup);
  // Groups without a preferred place get -1, and a stored value of 4 gives 5. Effects in the
  // emotion or frame folders have already been given 1.
  m_nOrder = it == order.end() ? -1 : 1 + it->second;
}

CString CEffectItem::GetFolder() const {
  WCHAR szFolder[MAX_PATH] = {0};
  GetFolderOfPath(m_strPath, szFolder);
  return CString(szFolder);
}

BOOL CEffectItem::IsInEffectFolder() const {
  return StartsWithNoCase(m_strPath, GetEmotionEffectsFolder()) ||
         StartsWithNoCase(m_strPath, GetFrameEffectsFolder());
}

void CEffectItem::LoadThumbnail() const {
  if (m_hThumbnail || m_nKind == KIND_FUNCTION) return;
  // Only emotions and avatars have a thumbnail loaded from a file; other classes keep a null
  // handle.
  if (m_strClassId.CompareNoCase(u"CLASSID_EMOTION") != 0 &&
      m_strClassId.CompareNoCase(u"CLASSID_AVATAR") != 0)
    return;
  if (m_strThumbnailPath.IsEmpty()) return;
  DWORD dwAttributes = GetFileAttributesW(m_strThumbnailPath);
  if (dwAttributes == INVALID_FILE_ATTRIBUTES || (dwAttributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  UINT nWidth = 0, nHeight = 0;
  m_hThumbnail = LoadBitmapFromFile(m_strThumbnailPath, &nWidth, &nHeight);
  // Blending with per-pixel alpha expects colours already multiplied by their alpha.
  if (m_hThumbnail) PremultiplyBitmapAlpha(m_hThumbnail);
}

bool CEffectItem::operator<(const CEffectItem& other) const {
  int nGroup = m_strGroup.CompareNoCase(other.m_strGroup);
  if (nGroup != 0) return nGroup < 0;
  int nPath = m_strPath.CompareNoCase(other.m_strPath);
  if (nPath != 0) return nPath < 0;
  return m_nKind > other.m_nKind;
}
