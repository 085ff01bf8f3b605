// FFmpeg's own messages ("clipping dct coefficients" and the like) go to the debug trace, with
// their level, when they are at or above the level that TX_FFMPEG_LOG names: "error", "warning",
// "info", "verbose" or "debug". Without it (or with another word) they are dropped.
#pragma once

namespace tx::wm {

// Installs the route on first use and reads TX_FFMPEG_LOG again; every entry of this area that
// uses FFmpeg calls it first.
void RouteFfmpegLog();

}  // namespace tx::wm
