// A skin layout file.
#include "fuzz/FuzzSandbox.h"
#include "outside/UILayoutMgr/SkinLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path path = txfuzz::SandboxDir() / "scratch/skin_Fuzz.xml";
  static const std::u16string wide = txfuzz::Wide(path);
  txfuzz::WriteScratch(path, data, size);
  uilayout::SkinLayout layout;
  std::u16string error;
  std::vector<std::u16string> warnings;
  uilayout::LoadSkinLayout(wide.c_str(), &layout, &error, &warnings);
  return 0;
}
