#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/wm/codecs.h"

extern "C" {
#include <libavcodec/version_major.h>
}

namespace {

#define TX_STRINGIFY(x) TX_STRINGIFY2(x)
#define TX_STRINGIFY2(x) #x
const char* const kAvcodec = "libavcodec.so." TX_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);

bool Loaded(const char* soname) {
  void* handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

}  // namespace

// The main program links this layer and creates the player at its start; FFmpeg and the libraries
// it pulls in are loaded when a codec, recording or playback first needs them. A library that
// this process links and that needs FFmpeg would have loaded it at the process's start.
TEST(FfmpegForwards, FfmpegIsLoadedAtItsFirstCallNotWithTheLayer) {
  EXPECT_FALSE(Loaded(kAvcodec));
  EXPECT_FALSE(tx::wm::InstalledVideoCodecs().empty());
  EXPECT_TRUE(Loaded(kAvcodec));
}
