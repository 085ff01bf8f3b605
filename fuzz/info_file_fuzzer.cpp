// The link's information file, as the main program reads it.
#include "Program/WCSInfoFileReader.h"
#include "fuzz/FuzzSandbox.h"

// A negative nCurrentDevice is accepted with no device behind it, but zero or more must index
// devices, so 0 with an empty list traps.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path path = txfuzz::SandboxDir() / "scratch/KVW1.TMP";
  static const std::u16string wide = txfuzz::Wide(path);
  txfuzz::WriteScratch(path, data, size);
  WCSInfoFileContent content;
  if (ReadWCSInfoFile(wide.c_str(), &content) && content.nCurrentDevice >= 0 &&
      static_cast<size_t>(content.nCurrentDevice) >= content.devices.size())
    __builtin_trap();
  return 0;
}
