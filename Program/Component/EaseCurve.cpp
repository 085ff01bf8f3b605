#include "Program/Component/EaseCurve.h"

#include <cmath>
#include <cstdlib>

EaseCurve::EaseCurve() : k(8.0f), c(static_cast<float>(std::pow(2.0, -8.0))), lastT(0.0f), lastY(0.0f) {}

float EaseCurve::Eased(float t, float fDistance) const {
  float h = 1.0f - c;
  auto fPower = static_cast<float>(std::pow(2.0, static_cast<double>(-k * t)));
  return fDistance * (1.0f - fPower) / h;
}

// A distance of 0 gives t = infinity and so Y = 0: nothing moves.
float EaseCurve::Value(int a, int b) const {
  auto fDistance = static_cast<float>(std::abs(b));
  return Eased(static_cast<float>(a) / fDistance, fDistance);
}

float EaseCurve::NextDelta(int a, int b) {
  auto fDistance = static_cast<float>(std::abs(b));
  lastT = static_cast<float>(a) / fDistance;
  float y = Eased(lastT, fDistance);
  float fDelta = y - lastY;
  lastY = y;
  return fDelta;
}
