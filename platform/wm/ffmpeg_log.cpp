#include "platform/wm/ffmpeg_log.h"

#include <cstdarg>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/base/debug.h"

extern "C" {
#include <libavutil/log.h>
}

namespace tx::wm {
namespace {

struct Level {
  std::string_view name;
  int level;
};
const Level kLevels[] = {
    {"error", AV_LOG_ERROR},     {"warning", AV_LOG_WARNING}, {"info", AV_LOG_INFO},
    {"verbose", AV_LOG_VERBOSE}, {"debug", AV_LOG_DEBUG},
};

int LevelFromEnvironment() {
  const char* text = std::getenv("TX_FFMPEG_LOG");
  for (const Level& l : kLevels)
    if (text && l.name == text) return l.level;
  return AV_LOG_QUIET;
}

std::string_view NameOf(int level) {
  for (const Level& l : kLevels)
    if (level <= l.level) return l.name;
  return "trace";
}

void ToTrace(void* context, int level, const char* format, va_list args) {
  if (level > av_log_get_level()) return;
  // A message may come in pieces; only a piece that starts a line gets the prefix.
  thread_local int startsLine = 1;
  const bool prefixed = startsLine != 0;
  char text[1024];
  av_log_format_line2(context, level, format, args, text, sizeof text, &startsLine);
  std::string line = prefixed ? "FFmpeg " + std::string(NameOf(level)) + ": " : std::string();
  line += text;
  OutputDebugStringA(line.c_str());
}

}  // namespace

void RouteFfmpegLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(ToTrace); });
  av_log_set_level(LevelFromEnvironment());
}

}  // namespace tx::wm
