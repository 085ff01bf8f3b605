// FFmpeg encoder ids behind the FourCCs and format tags (inside the wm area only).
#pragma once

#include "platform/base/types.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace tx::wm {

AVCodecID VideoEncoderFor(DWORD fourcc);
AVCodecID AudioEncoderFor(WORD formatTag);

}  // namespace tx::wm
