// Effect packs made by hand for the extractor's tests: a small zip writer of stored entries whose
// names, types and declared sizes can be anything, also what no honest zip tool writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace txtest {

struct PackEntry {
  std::string name;  // raw bytes of the name; a trailing '/' makes a folder
  std::string data;
  uint32_t unixMode = 0;                  // 0: no Unix attributes
  std::optional<uint32_t> declaredSize;   // what the headers claim, when it is not the truth
};

uint32_t Crc32(const std::string& data);
std::string MakeZip(const std::vector<PackEntry>& entries);
void WritePack(const std::filesystem::path& path, const std::vector<PackEntry>& entries);

// A small picture, valid PNG, for effect folders.
std::string TinyPng();
// An emotion and a frame effect, as a pack holds them.
std::vector<PackEntry> EmotionFolder(const std::string& folder);
std::vector<PackEntry> FrameFolder(const std::string& folder);

}  // namespace txtest
