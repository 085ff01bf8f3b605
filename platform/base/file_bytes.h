// Whole-file reads for the layer's loaders.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace tx {

// The bytes of a regular file. False when it cannot be opened or read, or is a folder or another
// kind of file, which a stream would report only by throwing from its first read.
bool ReadFileBytes(const std::string& path, std::vector<BYTE>* out);

}  // namespace tx
