// The eased displacement of an animated scroll: Y(t) = B (1 - 2^(-k t)) / (1 - c) over
// t = time / B, in single precision, so that it reaches B at t = 1 and a little more after.
#pragma once

struct EaseCurve {
  EaseCurve();

  // The displacement after a milliseconds of a scroll over distance b.
  float Value(int a, int b) const;
  // The displacement's growth since the last call; the animation's steps.
  float NextDelta(int a, int b);
  void Reset() { lastY = 0.0f; }

  float k;
  float c;
  float lastT;
  float lastY;

 private:
  float Eased(float t, float fDistance) const;
};
