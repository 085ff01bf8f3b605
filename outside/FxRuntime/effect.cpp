/*
 * Loads an effect file with its pictures and draws it onto an image in place. LoadEffect stamps
 * the time from which the animation counts, and Apply chooses the drawing by the effect's kind.
 * Both times come from the caller, so they must be milliseconds of the same clock.
 */
#include "outside/FxRuntime/effect.h"

#include <algorithm>

namespace fx {

namespace {

constexpr Rect kAvatarPlace = {0.2f, 0.8f, 0.15f, 1.0f};

}  // namespace

// A param of 50 halves the file's strength and 200 doubles it.
float LoadedEffect::Strength() const {
  // The program switches an effect on with 1: that, like 0, is the file's own strength.
  return param > 1 ? spec.strength * static_cast<float>(param) / 100.0f : spec.strength;
}

const Image& LoadedEffect::PictureAt(int64_t timeMs) const {
  // With an interval of 100 and 3 pictures, 450 ms after loading is step 4, which wraps to picture
  // 1. Earlier times than the load show the first picture. The interval must not be zero nor the
  // list empty.
  int64_t step = std::max<int64_t>(0, timeMs - loadedMs) / spec.interval;
  return pictures[static_cast<size_t>(step % static_cast<int64_t>(pictures.size()))];
}

std::optional<LoadedEffect> LoadEffect(const std::string& path, int64_t timeMs, std::string* error) {
  std::optional<EffectSpec> spec = ReadEffectFile(path, error);
  if (!spec) return std::nullopt;
  LoadedEffect effect;
  effect.spec = *spec;
  effect.loadedMs = timeMs;
  for (const std::string& file : spec->pictures) {
    std::optional<Image> picture = LoadPicture(file);
    if (!picture) {
      if (error) *error = "cannot read the picture " + file;
      // One unreadable picture fails the whole effect, so a loaded one has every picture that its
      // file lists.
      return std::nullopt;
    }
    effect.pictures.push_back(std::move(*picture));
  }
  return effect;
}

void Apply(LoadedEffect& effect, Image& image, int64_t timeMs) {
  switch (effect.spec.kind) {
    case EffectKind::kBulge:
    case EffectKind::kPinch:
    case EffectKind::kSwirl:
    case EffectKind::kWave:
      Distort(image, effect.spec, effect.Strength(), timeMs, effect.map);
      break;
    case EffectKind::kColour:
      Colour(image, effect.spec, effect.Strength());
      break;
    case EffectKind::kFrame:
      DrawInto(image, effect.pictures.front(), Rect{}, true);
      break;
    case EffectKind::kEmotion:
      DrawInto(image, effect.PictureAt(timeMs), effect.spec.place, true);
      break;
    case EffectKind::kStill:
      // The image is blanked first, so nothing of it shows around or through the still picture.
      std::fill(image.pixels.begin(), image.pixels.end(), 0xFF000000u);
      DrawInto(image, effect.pictures.front(), effect.spec.place, true);
      break;
    case EffectKind::kAvatar: {
      // A place covering the whole image counts as none given, and the avatar then goes to
      // kAvatarPlace.
      bool placed = effect.spec.place.left != 0 || effect.spec.place.right != 1 ||
                    effect.spec.place.top != 0 || effect.spec.place.bottom != 1;
      DrawInto(image, effect.pictures.front(), placed ? effect.spec.place : kAvatarPlace, true);
      break;
    }
  }
}

}  // namespace fx
