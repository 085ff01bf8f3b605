// Page memory for large pixel buffers and tables: whole pages, zeroed, page-aligned.
#pragma once

#include <cstddef>

#include "platform/base/types.h"

namespace tx {

DWORD SystemPageSize();
// Null when the pages cannot be had.
void* ReservePages(size_t bytes);
void ReleasePages(void* block, size_t bytes);

}  // namespace tx
