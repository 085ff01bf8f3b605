// The files compiled into the resource library (the icons folder), by file name.
#pragma once

#include <cstddef>

namespace mwrc {

struct EmbeddedFile {
  const char* name;
  const unsigned char* data;
  size_t size;
};

// Ends with an entry whose name is null.
extern const EmbeddedFile kEmbeddedFiles[];

}  // namespace mwrc
