// Effect packs: the extractor reads the bytes as a pack and unpacks into folders of the sandbox,
// with small caps so that inputs reach the size checks; whatever it makes is removed again.
#include <filesystem>
#include <system_error>

#include "fuzz/FuzzSandbox.h"
#include "tools/Pellicant/pack_extractor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path root = txfuzz::SandboxDir() / "scratch/effects";
  static const std::filesystem::path pack = txfuzz::SandboxDir() / "scratch/pack.dzp";
  static const pellicant::Targets targets{root / "Emotion effects" / "", root / "Frame effects" / ""};
  pellicant::Limits limits;
  limits.maxEntries = 64;
  limits.maxFileBytes = 1 << 20;
  limits.maxTotalBytes = 4 << 20;
  txfuzz::WriteScratch(pack, data, size);
  pellicant::ExtractPack(pack, targets, limits);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}
