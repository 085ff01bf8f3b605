// TXMainStub [/p <information file> [/i <instance>]]
// Plays the main program for the virtual camera. TX_STUB_LOG names the log file (commands are
// read from the same path with ".cmd"); TX_STUB_FOLDER the filter's folder, under which the
// window is recorded for the filter to find; TX_STUB_REFUSE=1 refuses every hand-over.
#include <cstdlib>
#include <string>

#include "platform/kernel/kernel.h"
#include "tools/TXMainStub/CTXMainStub.h"

int main(int argc, char** argv) {
  const char* log = std::getenv("TX_STUB_LOG");
  if (!log) return 2;
  const char* folder = std::getenv("TX_STUB_FOLDER");
  const char* refuse = std::getenv("TX_STUB_REFUSE");
  CTXMainStub stub(log, refuse && std::string(refuse) == "1");
  if (!stub.Create(folder ? tx::FromUtf8(folder).c_str() : nullptr)) return 1;
  for (int i = 1; i + 1 < argc; ++i) {
    // The main program reads only /p; /i is the filter's instance, which the stub does not need.
    if (std::string(argv[i]) == "/p") stub.Link(tx::FromUtf8(argv[i + 1]).c_str());
  }
  return stub.Run();
}
