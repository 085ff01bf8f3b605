// What the slide export tells the file browser: after each slide (TRUE) and when an export stops
// early (FALSE). The file browser implements it; the exporter only calls it.
#pragma once

#include "platform/base/base.h"

class IFileBrowserSink {
 public:
  virtual ~IFileBrowserSink() = default;
  virtual void OnSlideExported(BOOL bExported) = 0;
};
