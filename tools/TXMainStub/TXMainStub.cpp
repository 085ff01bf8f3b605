// TXMainStub [/p <information file> [/i <instance>]]
// Plays the main program for the virtual camera. TX_STUB_LOG names the log file (commands are
// read from the same path with ".cmd"); TX_STUB_RECORD=1 records the window through the
// registered virtual camera, as the stand-alone main program does; TX_STUB_REFUSE=1 refuses every
// hand-over.
#include <cstdlib>
#include <string>

#include "platform/kernel/kernel.h"
#include "tools/TXMainStub/CTXMainStub.h"

int main(int argc, char** argv) {
  const char* log = std::getenv("TX_STUB_LOG");
  if (!log) return 2;
  const char* record = std::getenv("TX_STUB_RECORD");
  const char* refuse = std::getenv("TX_STUB_REFUSE");
  CTXMainStub stub(log, refuse && std::string(refuse) == "1");
  if (!stub.Create(record && std::string(record) == "1")) return 1;
  for (int i = 1; i + 1 < argc; ++i) {
    // The main program reads only /p; /i is the filter's instance, which the stub does not need.
    if (std::string(argv[i]) == "/p") stub.Link(tx::FromUtf8(argv[i + 1]).c_str());
  }
  return stub.Run();
}
