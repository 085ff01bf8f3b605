// The effect-pack extractor: Pellicant <pack.dzp>. Unpacks the pack into the downloaded emotion
// and frame effects folders and tells the running main program: one success report per installed
// effect folder, or one failure report. Exit code 0 installed, 1 refused, 2 wrong arguments.
#include <cstdio>
#include <string>

#include "Interfaces/ExtractorCopyData.h"
#include "Program/Common/PathAux.h"
#include "platform/base/wstr.h"
#include "platform/user/user.h"
#include "tools/Pellicant/pack_extractor.h"

namespace {

constexpr char16_t kMainWindowClass[] = u"TXVendaloWebcam";
// The main program answers from its message loop; a hung one must not keep the extractor alive.
constexpr UINT kReportTimeoutMs = 30000;

void Report(DWORD code, const std::u16string& folder) {
  HWND main = FindWindowW(kMainWindowClass, nullptr);
  if (!main) return;
  COPYDATASTRUCT record{};
  record.dwData = code;
  if (!folder.empty()) {
    record.cbData = static_cast<DWORD>((folder.size() + 1) * sizeof(char16_t));
    record.lpData = const_cast<char16_t*>(folder.c_str());
  }
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record), SMTO_ABORTIFHUNG,
                           kReportTimeoutMs, &answer) ||
      answer != 1)
    std::fprintf(stderr, "Pellicant: the main program did not take the report\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !argv[1][0]) {
    std::fprintf(stderr, "usage: Pellicant <pack.dzp>\n");
    return 2;
  }
  pellicant::Targets targets{tx::ToUtf8(GetEmotionEffectsFolder().GetString()),
                             tx::ToUtf8(GetFrameEffectsFolder().GetString())};
  pellicant::Result result = pellicant::ExtractPack(argv[1], targets);
  if (!result.ok) {
    std::fprintf(stderr, "Pellicant: %s\n", result.error.c_str());
    Report(COPYDATA_EXTRACTOR_OP_FAIL, {});
    return 1;
  }
  for (const std::string& folder : result.folders) {
    std::printf("%s\n", folder.c_str());
    Report(COPYDATA_EXTRACTOR_OP_SUCCESS, tx::FromUtf8(folder));
  }
  return 0;
}
