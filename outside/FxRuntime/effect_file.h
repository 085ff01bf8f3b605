// Effect files: UTF-8 text, one "key = value" per line, '#' or ';' starting a comment. The keys
// are documented in data/Effects/README.md.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace fx {

enum class EffectKind { kBulge, kPinch, kSwirl, kWave, kFrame, kEmotion, kStill, kAvatar, kColour };

struct Rect {
  float left = 0, right = 1, top = 0, bottom = 1;
};

struct EffectSpec {
  EffectKind kind = EffectKind::kBulge;
  std::string name;
  float strength = 0.5f;
  float radius = 0.5f;
  float centerX = 0.5f, centerY = 0.5f;
  float wavelength = 0.2f;
  float speed = 1.0f;
  std::vector<std::string> pictures;  // full native paths
  std::string thumbnail;              // full native path
  int interval = 100;                 // ms per picture of an animation
  int64_t duration = 3000;            // ms an emotion plays
  Rect place;
  std::string classId;  // the list the effect belongs in; empty for effects listed nowhere
  // Colour effects: a 3 x 4 matrix (a row per output channel: red, green and blue weights, then
  // an offset in 0..1), posterize levels (0 none) and the darkening of the corners (0..1).
  float matrix[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  int levels = 0;
  float vignette = 0;
};

// Reads and checks an effect file; nullopt with a reason when it is missing or malformed.
std::optional<EffectSpec> ReadEffectFile(const std::string& path, std::string* error = nullptr);

}  // namespace fx
