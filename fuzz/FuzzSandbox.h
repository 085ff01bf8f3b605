// What every fuzz target shares: a sandbox of its own (home, registry, temporary folder), made
// before the first input, and scratch files inside it that the readers under test open by path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace txfuzz {

// The sandbox folder; made on first use and removed when the process ends.
const std::filesystem::path& SandboxDir();

// Replaces the file with the bytes and answers its path.
const std::filesystem::path& WriteScratch(const std::filesystem::path& path, const uint8_t* data, size_t size);

// The path as the layer's wide calls take it.
std::u16string Wide(const std::filesystem::path& path);

// Copies every file of the source tree's folder (relative to the source root) that ends in the
// extension into the folder, keeping only the file names.
void CopySourceFiles(const char* folder, const char* extension, const std::filesystem::path& to);

}  // namespace txfuzz
