// Unpacks an effect pack (a zip of effect folders, data/EffectPacks/README.md) into the downloaded
// emotion and frame effects folders. Everything is checked and written into a temporary folder
// beside the targets first; only a pack found whole and sound is renamed into place, so a refused
// pack leaves the effects folders as they were.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pellicant {

struct Limits {
  uint64_t maxEntries = 4096;
  uint64_t maxFileBytes = 64ull << 20;
  uint64_t maxTotalBytes = 256ull << 20;
};

struct Targets {
  std::filesystem::path emotionFolder;  // effects of class CLASSID_EMOTION
  std::filesystem::path frameFolder;    // every other effect
};

struct Result {
  bool ok = false;
  std::string error;  // why the pack was refused
  // The installed effect folders, each with a trailing separator, in the pack's order.
  std::vector<std::string> folders;
};

Result ExtractPack(const std::filesystem::path& pack, const Targets& targets, const Limits& limits = {});

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(const std::string& s);
// Why an entry name cannot be unpacked safely, or empty. Names are relative, '/'-separated.
std::string CheckEntryName(const std::string& name);

}  // namespace pellicant
