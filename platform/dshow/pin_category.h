// The read-only pin category property (AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY) that a pin's
// IKsPropertySet answers: the capture graph builder finds capture and preview pins by it.
#pragma once

#include "platform/dshow/dshow.h"

namespace tx {

// IKsPropertySet::Get of the category: with no buffer it only tells the size.
HRESULT GetPinCategory(REFGUID set, DWORD id, const GUID& category, LPVOID data, DWORD dataLength,
                       DWORD* returned);
// IKsPropertySet::QuerySupported of the category: get only.
HRESULT QueryPinCategorySupport(REFGUID set, DWORD id, DWORD* support);

}  // namespace tx
