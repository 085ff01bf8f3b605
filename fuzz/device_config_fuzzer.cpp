// The virtual camera's "Configuration.xml".
#include "KVWebCameraSource/CKVDeviceConfig.h"
#include "fuzz/FuzzSandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path path = txfuzz::SandboxDir() / "scratch/Configuration.xml";
  static const std::u16string wide = txfuzz::Wide(path);
  txfuzz::WriteScratch(path, data, size);
  CKVDeviceConfig config;
  config.Load(wide.c_str());
  // Looks up the ids the input itself defined; the fixed arguments below exercise the queries even
  // when the input yields no devices.
  for (const KVCustomizedDevice& device : config.m_Customized) config.LookupByPid(device.szPid);
  config.LookupByPid(u"0825");
  config.IsSpecialDevice(u"USB Camera");
  config.GetFrameExportInterval();
  return 0;
}
