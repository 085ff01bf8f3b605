// The main program's request records: a vocabulary value and its argument, as a caller hands
// them over, written into a request view. The shared picture's request reads the picture file.
#include <cstring>
#include <vector>

#include "Program/WebCameraRequest.h"
#include "fuzz/FuzzSandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<BYTE> view(WCS_MEMORY_SIZE);
  static const std::filesystem::path picture = txfuzz::SandboxDir() / "scratch/shared.bmp";
  static const std::u16string widePicture = txfuzz::Wide(picture);
  if (size < 1) return 0;
  auto eRequest = static_cast<EVideoEffectRequest>(data[0] % (VER_COUNT + 1));
  // The argument is as large as the largest payload, and ends as a path string would.
  std::vector<BYTE> argument(2048, 0);
  std::memcpy(argument.data(), data + 1, std::min(size - 1, argument.size() - 2));
  const void* pArgument = argument.data();
  if (eRequest == VER_FS_SET_BUFFER) {
    txfuzz::WriteScratch(picture, data + 1, size - 1);
    pArgument = widePicture.c_str();
  }
  CCRequest* pRequest = CreateVideoEffectRequest(eRequest, pArgument);
  if (!pRequest) return 0;
  CCRequest* pCopy = pRequest->Clone();
  pCopy->Serialize(view.data());
  DWORD dwLength = 0;
  std::memcpy(&dwLength, view.data() + 4, sizeof dwLength);
  if (dwLength > WCS_MEMORY_SIZE - WCS_REQUEST_HEADER_SIZE) __builtin_trap();
  delete pCopy;
  delete pRequest;
  return 0;
}
