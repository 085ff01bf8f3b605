/*
 * Turns a small text file of key = value lines into a checked EffectSpec that the drawing code can
 * use without testing its ranges again. Lines are first gathered into a map, so their order in the
 * file has no effect except between repeated keys. The kind is settled next, because it decides a
 * default strength, whether a picture is needed and the default class. Values then overwrite the
 * defaults of the spec, and range checks run last, on defaults and read values alike. The first
 * failure ends the read with a reason and no partial spec.
 */
#include "outside/FxRuntime/effect_file.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fx {

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxFileSize = 64 * 1024;

// Carriage return counts as blank because the file is opened in binary mode, where a CRLF ending
// leaves one on each line.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Reads until extraction fails, then uses end of input to tell a finished list from a bad token:
// "0.5 0.5x" yields two numbers but stops at x, so it is refused. The contents of out are replaced
// even on failure.
bool Floats(const std::string& text, std::vector<float>& out, size_t count) {
  std::istringstream in(text);
  out.clear();
  float v;
  while (in >> v) out.push_back(v);
  return out.size() == count && in.eof();
}

// The class an effect of each kind is listed in; a still is shown by the programs themselves.
std::string DefaultClass(EffectKind kind) {
  switch (kind) {
    case EffectKind::kBulge:
    case EffectKind::kPinch:
    case EffectKind::kSwirl:
    case EffectKind::kWave:
      return "CLASSID_DISTORTION";
    case EffectKind::kFrame:
      return "CLASSID_FRAME";
    case EffectKind::kEmotion:
      return "CLASSID_EMOTION";
    case EffectKind::kAvatar:
      return "CLASSID_AVATAR";
    case EffectKind::kColour:
      return "CLASSID_GENERAL";
    case EffectKind::kStill:
      break;
  }
  return "";
}

// The empty string is a member so that stills, which have no default class, pass the same lookup
// as the rest.
const std::set<std::string> kClassIds = {"",
                                         "CLASSID_EMOTION",
                                         "CLASSID_AVATAR",
                                         "CLASSID_FRAME",
                                         "CLASSID_GENERAL",
                                         "CLASSID_DISTORTION",
                                         "CLASSID_OBJECT"};

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

std::optional<EffectSpec> ReadEffectFile(const std::string& path, std::string* error) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec || size > kMaxFileSize) {
    Fail(error, ec ? "cannot read " + path : "effect file too large");
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Fail(error, "cannot open " + path);
    return std::nullopt;
  }
  std::map<std::string, std::string> keys;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // The cut is made wherever the sign stands, so no value can hold '#' or ';': "name = a#1"
    // gives "a".
    size_t comment = line.find_first_of("#;");
    if (comment != std::string::npos) line.resize(comment);
    line = Trim(line);
    if (line.empty()) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      Fail(error, "line " + std::to_string(number) + ": no '='");
      return std::nullopt;
    }
    // Splits at the first '=', so later ones belong to the value; a repeated key keeps its last
    // value.
    keys[Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1));
  }
  static const std::map<std::string, EffectKind> kKinds = {
      {"bulge", EffectKind::kBulge}, {"pinch", EffectKind::kPinch},   {"swirl", EffectKind::kSwirl},
      {"wave", EffectKind::kWave},   {"frame", EffectKind::kFrame},   {"emotion", EffectKind::kEmotion},
      {"still", EffectKind::kStill}, {"avatar", EffectKind::kAvatar}, {"colour", EffectKind::kColour}};
  EffectSpec spec;
  // A missing kind is looked up as an empty string, which is not in the table, and so fails here
  // too.
  auto kind = kKinds.find(keys["kind"]);
  if (kind == kKinds.end()) {
    Fail(error, "unknown kind '" + keys["kind"] + "'");
    return std::nullopt;
  }
  spec.kind = kind->second;
  // Must come before the strength key is read, so that the file can still override it.
  if (spec.kind == EffectKind::kColour) spec.strength = 1;
  fs::path folder = fs::path(path).parent_path();
  std::vector<float> v;
  // The std::sto* calls throw both for text that is no number and for one out of range; both end
  // in the same message.
  try {
    if (keys.count("strength")) spec.strength = std::stof(keys["strength"]);
    if (keys.count("radius")) spec.radius = std::stof(keys["radius"]);
    if (keys.count("wavelength")) spec.wavelength = std::stof(keys["wavelength"]);
    if (keys.count("speed")) spec.speed = std::stof(keys["speed"]);
    if (keys.count("interval")) spec.interval = std::stoi(keys["interval"]);
    if (keys.count("duration")) spec.duration = std::stoll(keys["duration"]);
    if (keys.count("levels")) spec.levels = std::stoi(keys["levels"]);
    if (keys.count("vignette")) spec.vignette = std::stof(keys["vignette"]);
  } catch (const std::exception&) {
    Fail(error, "a number is malformed");
    return std::nullopt;
  }
  if (keys.count("center")) {
    if (!Floats(keys["center"], v, 2)) {
      Fail(error, "center needs two numbers");
      return std::nullopt;
    }
    spec.centerX = v[0];
    spec.centerY = v[1];
  }
  if (keys.count("matrix")) {
    if (!Floats(keys["matrix"], v, 12)) {
      Fail(error, "matrix needs twelve numbers");
      return std::nullopt;
    }
    std::copy(v.begin(), v.end(), spec.matrix);
  }
  if (keys.count("place")) {
    // Floats comes first so that v holds four values before they are compared. "0 1 0.5 1" is the
    // lower half; equal edges are refused as empty.
    if (!Floats(keys["place"], v, 4) || v[0] >= v[1] || v[2] >= v[3]) {
      Fail(error, "place needs left right top bottom");
      return std::nullopt;
    }
    spec.place = Rect{v[0], v[1], v[2], v[3]};
  }
  spec.name = keys.count("name") ? keys["name"] : fs::path(path).stem().string();
  // Names are relative to the effect file's own folder; an absolute name replaces that folder. The
  // path is tidied as text only, without looking at the disk.
  auto resolve = [&](const std::string& name) { return (folder / name).lexically_normal().string(); };
  // The pictures key wins over picture, and either is split at whitespace, so a file name cannot
  // contain a space.
  std::string list = keys.count("pictures") ? keys["pictures"] : keys["picture"];
  std::istringstream names(list);
  for (std::string name; names >> name;) spec.pictures.push_back(resolve(name));
  if (keys.count("thumbnail")) spec.thumbnail = resolve(keys["thumbnail"]);
  bool needsPicture = spec.kind == EffectKind::kFrame || spec.kind == EffectKind::kEmotion ||
                      spec.kind == EffectKind::kStill || spec.kind == EffectKind::kAvatar;
  if (needsPicture && spec.pictures.empty()) {
    Fail(error, "this kind needs a picture");
    return std::nullopt;
  }
  // Distort divides by values scaled from radius and wavelength, so neither may be zero.
  if (spec.radius <= 0 || spec.wavelength <= 0 || spec.interval <= 0 || spec.duration <= 0) {
    Fail(error, "radius, wavelength, interval and duration must be positive");
    return std::nullopt;
  }
  // One level would make Colour divide by levels - 1 = 0. The vignette test is a negated range so
  // that NaN, which fails every comparison, is refused as well.
  if (spec.levels < 0 || spec.levels == 1 || spec.levels > 256 ||
      !(spec.vignette >= 0 && spec.vignette <= 1)) {
    Fail(error, "levels must be 0 or 2 to 256, vignette 0 to 1");
    return std::nullopt;
  }
  // Each default class is in the set, so only a class key can fail here; an empty one leaves the
  // effect unlisted.
  auto known = kClassIds.find(keys.count("class") ? keys["class"] : DefaultClass(spec.kind));
  if (known == kClassIds.end()) {
    Fail(error, "unknown class '" + keys["class"] + "'");
    return std::nullopt;
  }
  spec.classId = *known;
  return spec;
}

}  // namespace fx
