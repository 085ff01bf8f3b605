// One request over the link, from the main program's communicator until the filter's processed
// event let it go, against one byte there and back over a pair of pipes between the same two
// processes, in the same run. The partner process holds a filter (logo mode, link started by
// hand) and echoes the pipe on a thread of its own.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "KVWebCameraSource/CKVWebCamSourceFilter.h"
#include "Program/CShareMemoryCommunicator.h"
#include "Program/Common/DumpMsg.h"
#include "Program/WCSInfoFileReader.h"
#include "Program/WebCameraRequest.h"
#include "platform/kernel/kernel.h"

extern char** environ;

namespace {

int g_toPartner[2] = {-1, -1};
int g_fromPartner[2] = {-1, -1};
pid_t g_partner = -1;
std::string g_infoFile;

// The partner: a filter with its link, the information file's path on the pipe, then echoes.
int RunPartner(int in, int out) {
  HRESULT hr = S_OK;
  CUnknown* pObject = CKVWebCamSourceFilter::CreateInstance(nullptr, &hr);
  if (FAILED(hr) || !pObject) return 2;
  auto* pFilter = static_cast<CKVWebCamSourceFilter*>(pObject);
  pFilter->NonDelegatingAddRef();
  if (!pFilter->m_pChannel1 && FAILED(pFilter->StartIPC())) return 3;
  std::string path = tx::ToUtf8(pFilter->m_szInfoFilePath) + "\n";
  if (write(out, path.data(), path.size()) != static_cast<ssize_t>(path.size())) return 4;
  char c;
  while (read(in, &c, 1) == 1) {
    if (write(out, &c, 1) != 1) return 5;
  }
  return 0;
}

bool StartPartner() {
  if (g_partner > 0) return true;
  if (pipe(g_toPartner) != 0 || pipe(g_fromPartner) != 0) return false;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = 0;
  std::string mode = "--partner", in = std::to_string(g_toPartner[0]), out = std::to_string(g_fromPartner[1]);
  char* argv[] = {self, mode.data(), in.data(), out.data(), nullptr};
  if (posix_spawn(&g_partner, self, nullptr, nullptr, argv, environ) != 0) return false;
  char c;
  while (read(g_fromPartner[0], &c, 1) == 1 && c != '\n') g_infoFile.push_back(c);
  return !g_infoFile.empty();
}

void StopPartner() {
  if (g_partner <= 0) return;
  kill(g_partner, SIGKILL);
  waitpid(g_partner, nullptr, 0);
  g_partner = -1;
}

// A client whose immediate request is a preview size: copied, completed, then applied.
class BenchClient : public IShareMemoryClient {
 public:
  bool HasPending() override { return false; }
  CCRequest* Dequeue() override { return nullptr; }
  void WriteImmediate(BYTE* pView) override { m_request.Serialize(pView); }
  int OnReceive(const BYTE*) override { return 0; }

 private:
  CCSendSingleValueRequest<WCS_SET_PREVIEW_SIZE, WCSIntPair> m_request{WCSIntPair{80, 60}};
};

void BM_LinkRequest_ToProcessedEvent(benchmark::State& state) {
  if (!StartPartner()) {
    state.SkipWithError("partner");
    return;
  }
  WCSInfoFileContent content;
  if (!ReadWCSInfoFile(tx::FromUtf8(g_infoFile).c_str(), &content)) {
    state.SkipWithError("information file");
    return;
  }
  BenchClient client;
  CShareMemoryCommunicator communicator(content.names, &client);
  for (auto _ : state) communicator.SendNow();
  communicator.Close();
}
BENCHMARK(BM_LinkRequest_ToProcessedEvent)->UseRealTime();

void BM_PipeRoundTrip_SameProcesses(benchmark::State& state) {
  if (!StartPartner()) {
    state.SkipWithError("partner");
    return;
  }
  char c = 'x';
  for (auto _ : state) {
    if (write(g_toPartner[1], &c, 1) != 1 || read(g_fromPartner[0], &c, 1) != 1) state.SkipWithError("io");
  }
}
BENCHMARK(BM_PipeRoundTrip_SameProcesses)->UseRealTime();

// What every trace call pays before it knows whether to trace: a link request makes several.
void BM_TraceSwitch(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(IsDumpMsgEnabled());
}
BENCHMARK(BM_TraceSwitch);

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--partner") == 0)
    return RunPartner(std::atoi(argv[2]), std::atoi(argv[3]));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  StopPartner();
  return 0;
}
