// An effect of the effect rooms: a shipped effect, an imported pack's effect or an avatar model,
// made from the registration entry that the effect decoder or the avatar enumerator gives.
#pragma once

#include "Interfaces/IKVFxDec.h"
#include "Program/Component/CThumbItem.h"

class CEffectItem : public CThumbItem {
 public:
  enum { KIND_EFFECT = 0, KIND_FUNCTION = 1 };

  // Slots 0 to 5 of the entry.
  explicit CEffectItem(IKVFxEffectEntry* pEntry);
  // A function item: an entry that stands for a command; the thumbnail stays the caller's.
  CEffectItem(HBITMAP hSharedThumbnail, LPCWSTR szName);
  CEffectItem(const CEffectItem& other);
  CEffectItem& operator=(const CEffectItem&) = delete;
  ~CEffectItem() override;

  int GetKind() const override { return m_nKind; }
  HBITMAP GetThumbnail() const override;
  BOOL IsFunctionItem() const override { return m_nKind == KIND_FUNCTION; }
  CString GetPath() const override { return m_strPath; }

  CString GetFolder() const;
  BOOL IsInEffectFolder() const;
  void LoadThumbnail() const;

  int GetOrder() const { return m_nOrder; }
  LPCWSTR GetName() const { return m_szName; }
  const CString& GetGroup() const { return m_strGroup; }
  const CString& GetThumbnailPath() const { return m_strThumbnailPath; }
  const CString& GetExtraText() const { return m_strExtraText; }
  const CString& GetClassId() const { return m_strClassId; }
  // For emotions the time they play in ms.
  LONGLONG GetValue() const { return m_llValue; }

  // Group without regard to case, then path the same way, then the greater kind first.
  bool operator<(const CEffectItem& other) const;

 private:
  void __InitOrder();

  int m_nOrder = -1;
  int m_nKind = KIND_EFFECT;
  WCHAR m_szName[80] = {0};
  int m_nReserved1 = 0;
  int m_nReserved2 = 0;
  CString m_strPath;
  CString m_strGroup;
  CString m_strThumbnailPath;
  CString m_strExtraText;
  CString m_strClassId;
  LONGLONG m_llValue = 0;
  mutable HBITMAP m_hThumbnail = nullptr;  // loaded on first request
};
