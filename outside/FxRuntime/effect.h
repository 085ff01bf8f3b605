// An effect file with its pictures, ready to be drawn on pictures of any size: the effects host
// draws it on the camera's frames, the effect decoder on the small thumbnails of the effect lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "outside/FxRuntime/effect_file.h"
#include "outside/FxRuntime/image.h"

namespace fx {

struct LoadedEffect {
  EffectSpec spec;
  std::vector<Image> pictures;
  int64_t loadedMs = 0;  // the time its animation counts from
  int param = 0;         // a percentage of the file's strength; 0 or 1 the file's own
  DistortMap map;        // for the distortions

  float Strength() const;
  const Image& PictureAt(int64_t timeMs) const;
};

// The effect file read and its pictures loaded; nullopt when any of them cannot be read.
std::optional<LoadedEffect> LoadEffect(const std::string& path, int64_t timeMs, std::string* error = nullptr);

// Applies the effect to a picture that fills the whole of its rectangle.
void Apply(LoadedEffect& effect, Image& image, int64_t timeMs);

}  // namespace fx
