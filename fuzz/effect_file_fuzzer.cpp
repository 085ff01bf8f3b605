// Effect files: read alone, loaded on a layer and rendered once, and listed as an avatar by the
// effects host's enumeration. The shipped pictures lie beside the file, so seeds that name them
// load them.
#include <vector>

#include "Interfaces/IOmbrelHost.h"
#include "fuzz/FuzzSandbox.h"
#include "outside/FxRuntime/effect_file.h"

extern "C" IOmbrelHost* GetOmbrelHost();
extern "C" void ReleaseOmbrelHost(IOmbrelHost* pHost);

namespace {

constexpr INT kSize = 32;

// The order of the members matters: avatar is built from avatars, which must therefore be declared
// before it. The copying also creates both folders, so the input files can be written afterwards.
struct Folders {
  std::filesystem::path effects = txfuzz::SandboxDir() / "scratch/Effects";
  std::filesystem::path avatars = txfuzz::SandboxDir() / "scratch/Avatar_Models";
  std::filesystem::path avatar = avatars / "Fuzz";
  Folders() {
    for (const auto& to : {effects, avatar}) {
      txfuzz::CopySourceFiles("data/Effects", ".png", to);
      txfuzz::CopySourceFiles("data/Avatar_Models", ".png", to);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Folders folders;
  static const std::filesystem::path effect = folders.effects / "Fuzz.fx";
  static const std::u16string wideEffect = txfuzz::Wide(effect);
  static const std::u16string wideAvatars = txfuzz::Wide(folders.avatars);
  // One host serves all inputs, so whatever an input puts into it has to be taken out again below,
  // or it would carry over into the next.
  static IOmbrelHost* pHost = GetOmbrelHost();
  txfuzz::WriteScratch(effect, data, size);
  txfuzz::WriteScratch(folders.avatar / "avatar.fx", data, size);
  std::string error;
  fx::ReadEffectFile(effect.string(), &error);

  KVLayerDesc frame = {KV_LAYER_VIDEO, KV_HOST_FORMAT_RGB32, kSize, kSize, kSize * 4, kSize, kSize};
  KVLayerDesc layerDesc = {KV_LAYER_VIDEO, KV_HOST_FORMAT_RGB32, kSize, kSize, kSize * 4, 0, 0};
  std::vector<BYTE> pixels(kSize * kSize * 4, 0x80), out(kSize * kSize * 4);
  INT nLayer = -1;
  if (SUCCEEDED(pHost->InitFrame(frame)) && SUCCEEDED(pHost->CreateLayer(layerDesc, pixels.data(), &nLayer))) {
    // Tries the same file as each effect class from 0 to 3. Results are ignored, because most
    // inputs are malformed and a refusal is a normal outcome.
    for (INT nClass = 0; nClass < 4; ++nClass) pHost->LoadLayerEffect(nLayer, wideEffect.c_str(), nClass, 0);
    INT nLoaded = 0;
    pHost->LoadAvatar(nLayer, wideEffect.c_str(), &nLoaded);
    pHost->PlaceLayer(nLayer, 0, 1, 0, 1);
    pHost->LoadFrameEffect(wideEffect.c_str(), 0, 0);
    pHost->Render(40, out.data());
    // Undoes the frame effect and the layer, leaving the host ready for the next input.
    pHost->ClearFrameEffect(0);
    pHost->EndFrame();
    pHost->DestroyLayer(nLayer);
  }

  INT nCount = 0;
  // With no record buffer the call reports the number of avatars; with one, the same parameter
  // carries the index of the avatar wanted. A copy is passed, so the call cannot disturb the loop
  // counter.
  if (SUCCEEDED(pHost->EnumAvatars(wideAvatars.c_str(), nullptr, &nCount))) {
    std::vector<BYTE> record(KV_AVATAR_RECORD_SIZE);
    for (INT i = 0; i < nCount; ++i) {
      INT nIndex = i;
      pHost->EnumAvatars(wideAvatars.c_str(), record.data(), &nIndex);
    }
  }
  return 0;
}
