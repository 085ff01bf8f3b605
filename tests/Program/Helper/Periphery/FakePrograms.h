// Stand-ins of the outside programs (mail program, office suite) as small shell scripts in a
// folder put first on PATH; they write what they were given to a log file.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/sandbox.h"

namespace txtest {

inline std::filesystem::path FakeBin() {
  return SandboxDir() / "fakebin";
}

inline void InstallFakeProgram(const std::string& name, const std::string& script) {
  std::filesystem::path path = FakeBin() / name;
  WriteFile(path, "#!/bin/sh\n" + script);
  chmod(path.c_str(), 0755);
}

// Only the fake folder and the system's own tool folders, so that a real mail program or office
// suite on the machine is never started by a test.
inline void UseFakePath() {
  std::filesystem::create_directories(FakeBin());
  std::string path = FakeBin().string() + ":/usr/bin:/bin";
  setenv("PATH", path.c_str(), 1);
  setenv("FAKE_LOG", (SandboxDir() / "fake.log").c_str(), 1);
}

// soffice: writes a PDF whose page tree counts as many pages as the presentation file says.
inline constexpr char kFakeSoffice[] =
    "printf 'soffice' >> \"$FAKE_LOG\"; for a in \"$@\"; do printf ' [%s]' \"$a\" >> \"$FAKE_LOG\"; done; "
    "echo >> \"$FAKE_LOG\"\n"
    "out=; src=\n"
    "while [ $# -gt 0 ]; do case \"$1\" in --outdir) out=\"$2\"; shift;; -*) ;; *) src=\"$1\";; esac; shift; "
    "done\n"
    "base=$(basename \"$src\"); base=${base%.*}\n"
    "n=$(cat \"$src\")\n"
    "[ \"$n\" = fail ] && exit 1\n"
    "printf '%%PDF-1.4\\n1 0 obj\\n<</Type/Pages/Kids[3 0 R]/Count %s>>\\nendobj\\n' \"$n\" > "
    "\"$out/$base.pdf\"\n";

// pdftoppm: writes <prefix>.jpg holding the page and the size it was asked for.
inline constexpr char kFakePdftoppm[] =
    "page=; w=; h=; prefix=\n"
    "while [ $# -gt 0 ]; do case \"$1\" in -f) page=\"$2\"; shift;; -scale-to-x) w=\"$2\"; shift;;"
    " -scale-to-y) h=\"$2\"; shift;; -l) shift;; -*) ;; *) prefix=\"$1\";; esac; shift; done\n"
    "printf 'page %s %sx%s' \"$page\" \"$w\" \"$h\" > \"$prefix.jpg\"\n";

inline std::string FakeLog() {
  return ReadFile(SandboxDir() / "fake.log");
}

}  // namespace txtest
