// The user effect set: every effect item of the process, in the set's order, and the
// registration of new items with its questions and messages. Used on the main thread only.
#pragma once

#include <set>

#include "Program/CEffectItem.h"

using CUserEffectSet = std::set<CEffectItem>;

CUserEffectSet& GetUserEffectSet();

// TRUE when the entry's item was inserted; silent asks nothing (start-up), though an object
// effect is always told.
BOOL AddUserEffectItem(IKVFxEffectEntry* pEntry, BOOL bSilent);
// Removes the first item whose path equals the item's without regard to case.
BOOL RemoveUserEffectItem(const CEffectItem& item);
// Deletes what is the item's own on disk: its folder below a downloaded-effects folder, or its file
// alone when it lies directly in one. Nothing else is touched, the downloaded-effects folders least
// of all; paths are compared with their links resolved. FALSE when nothing was deleted.
BOOL DeleteUserEffectFiles(const CEffectItem& item);
void ClearUserEffectItems();

// The effect given on the command line with /E; a registration below its folder is kept as the
// pending start-up item instead of being inserted.
void SetStartupEffectPath(LPCWSTR szPath);
const CString& GetStartupEffectPath();
// Null when none; the frame applies it once started and deletes it at exit.
CEffectItem* GetPendingStartupItem();
void DeletePendingStartupItem();
