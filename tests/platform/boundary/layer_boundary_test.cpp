// Everything the system calls that Linux lacks lives in the layer (platform/, outside/): code above
// it includes only the C++ standard library and our own headers, calls no process or environment
// function of the C library, and is not compiled with the include paths of the libraries the layer
// is built on.
//
// Where the rules apply: every top-level folder but the layer's and those named below. tests/ is
// exempt from all of them (a test sets up its environment and starts children with the C library,
// and includes gtest); so are tools/ and bench/, which drive or measure the system from outside.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;

// Every top-level folder holds the system's own code but these (a folder added later is checked
// from the start). The fuzz targets are test harnesses, which sandbox themselves as the tests do.
bool IsSystemFolder(const std::string& name) {
  static const std::set<std::string> others = {"platform", "outside", "tests", "tools",   "bench",
                                               "fuzz",     "deps",    "data",  "scripts", "cmake"};
  return !name.empty() && name[0] != '.' && name.rfind("build", 0) != 0 && others.count(name) == 0;
}

// The system folder a path relative to the source tree lies in, or empty.
std::string SystemFolderOf(const std::string& relative) {
  size_t slash = relative.find('/');
  std::string top = slash == std::string::npos ? std::string() : relative.substr(0, slash);
  return IsSystemFolder(top) ? top : std::string();
}

bool IsStandardHeader(const std::string& name) {
  static const std::set<std::string> headers = {
      // C++20 library headers
      "algorithm", "any", "array", "atomic", "barrier", "bit", "bitset", "charconv", "chrono", "codecvt",
      "compare", "complex", "concepts", "condition_variable", "coroutine", "deque", "exception", "execution",
      "filesystem", "format", "forward_list", "fstream", "functional", "future", "initializer_list",
      "iomanip", "ios", "iosfwd", "iostream", "istream", "iterator", "latch", "limits", "list", "locale",
      "map", "memory", "memory_resource", "mutex", "new", "numbers", "numeric", "optional", "ostream",
      "queue", "random", "ranges", "ratio", "regex", "scoped_allocator", "semaphore", "set", "shared_mutex",
      "source_location", "span", "sstream", "stack", "stdexcept", "stop_token", "streambuf", "string",
      "string_view", "syncstream", "system_error", "thread", "tuple", "type_traits", "typeindex", "typeinfo",
      "unordered_map", "unordered_set", "utility", "valarray", "variant", "vector", "version",
      // the C library as the C++ library offers it
      "cassert", "cctype", "cerrno", "cfenv", "cfloat", "cinttypes", "climits", "clocale", "cmath", "csetjmp",
      "csignal", "cstdarg", "cstddef", "cstdint", "cstdio", "cstdlib", "cstring", "ctime", "cuchar", "cwchar",
      "cwctype"};
  // The compiler's own vector intrinsics, which the pixel kernels use, are neither the system's
  // nor a library's.
  static const std::regex intrinsics(R"([a-z0-9]*intrin\.h|arm_neon\.h)");
  return headers.count(name) > 0 || std::regex_match(name, intrinsics);
}

// The C library's process and environment calls; the layer answers them with GetCurrentProcessId,
// GetEnvironmentVariableW, CreateProcessW and their kin.
const std::regex& ForbiddenCall() {
  static const std::regex call(
      R"((?:^|[^\w.>:])(?:std::|::)?(getenv|secure_getenv|setenv|unsetenv|putenv|clearenv|getpid|getppid|gettid|)"
      R"(fork|vfork|execl|execlp|execle|execv|execvp|execvpe|fexecve|system|popen|pclose|posix_spawnp?|)"
      R"(waitpid|kill|daemon)\s*\()"
      R"(|(?:^|[^\w.>:])(?:::)?environ\b)");
  return call;
}

// What one line breaks, or empty. Comments and string literals are left out by the caller.
std::string Violation(const std::string& line) {
  static const std::regex include(R"(^\s*#\s*include\s*<([^>]+)>)");
  std::smatch m;
  if (std::regex_search(line, m, include) && !IsStandardHeader(m[1].str()))
    return "includes the system header <" + m[1].str() + ">";
  if (std::regex_search(line, m, ForbiddenCall()))
    return "uses the C library's " + (m[1].matched ? m[1].str() + "()" : std::string("environ"));
  return {};
}

// The code of a line: what follows // and string or character literals do not count.
std::string CodeOf(const std::string& line, bool* inComment) {
  std::string code;
  for (size_t i = 0; i < line.size(); ++i) {
    if (*inComment) {
      if (line.compare(i, 2, "*/") == 0) {
        *inComment = false;
        ++i;
      }
      continue;
    }
    if (line.compare(i, 2, "/*") == 0) {
      *inComment = true;
      ++i;
      continue;
    }
    if (line.compare(i, 2, "//") == 0) break;
    const char c = line[i];
    if ((c == '"' || c == '\'') && code.find("#include") == std::string::npos) {
      const char quote = c;
      for (++i; i < line.size() && line[i] != quote; ++i) {
        if (line[i] == '\\') ++i;
      }
      code += quote;
      code += quote;
      continue;
    }
    code += c;
  }
  return code;
}

TEST(LayerBoundary, TheRuleTellsSystemHeadersAndCallsFromTheStandardLibrary) {
  struct Case {
    const char* line;
    bool breaks;
  } cases[] = {
      {"#include <vector>", false},
      {"#include <cstdlib>", false},
      {"  #  include <string_view>", false},
      {"#include \"platform/kernel/kernel.h\"", false},
      {"#include <unistd.h>", true},
      {"#include <gtk/gtk.h>", true},
      {"#include <cairo/cairo.h>", true},
      {"#include <sys/types.h>", true},
      {"#include <stdlib.h>", true},  // the C form brings POSIX along
      {"#include <pugixml.hpp>", true},
      {"#include <immintrin.h>", false},
      {"  const char* p = std::getenv(\"PATH\");", true},
      {"  const char* p = getenv(\"HOME\");", true},
      {"  DWORD pid = static_cast<DWORD>(getpid());", true},
      {"  if (fork() == 0) execvp(argv[0], argv);", true},
      {"  std::system(\"ls\");", true},
      {"  FILE* f = popen(cmd, \"r\");", true},
      {"  for (char** e = environ; *e; ++e) {}", true},
      {"  DWORD pid = GetCurrentProcessId();", false},
      {"  GetEnvironmentVariableW(u\"PATH\", buf, n);", false},
      {"  m_thread.wait();", false},
      {"  pWorker->kill(3);", false},
      {"  CFileSystem::system(1);", false},
      {"  BOOL bSystem = IsSystem(x);", false},
      {"  int nSubsystem(4);", false},
      {"  pid_t p = ::getpid();", true},
  };
  for (const Case& c : cases) {
    bool inComment = false;
    EXPECT_EQ(c.breaks, !Violation(CodeOf(c.line, &inComment)).empty()) << c.line;
  }
  bool inComment = false;
  EXPECT_TRUE(Violation(CodeOf("  // getenv(\"PATH\") is the layer's", &inComment)).empty());
  EXPECT_TRUE(Violation(CodeOf("  Trace(u\"getpid() failed\");", &inComment)).empty());
  EXPECT_TRUE(Violation(CodeOf("  /* fork() here", &inComment)).empty());
  EXPECT_TRUE(Violation(CodeOf("  and getenv() */ Run();", &inComment)).empty());
  EXPECT_FALSE(inComment);
}

TEST(LayerBoundary, SystemCodeIncludesNoSystemHeaderAndCallsNoProcessOrEnvironmentFunction) {
  const fs::path root = txtest::SourceDir();
  ASSERT_TRUE(fs::is_directory(root / "platform")) << root;
  std::vector<std::string> found;
  int files = 0;
  for (const auto& top : fs::directory_iterator(root)) {
    if (!top.is_directory() || !IsSystemFolder(top.path().filename().string())) continue;
    for (const auto& entry : fs::recursive_directory_iterator(top.path())) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c")) continue;
      ++files;
      std::ifstream in(entry.path());
      std::string line;
      bool inComment = false;
      for (int number = 1; std::getline(in, line); ++number) {
        std::string why = Violation(CodeOf(line, &inComment));
        if (!why.empty())
          found.push_back(fs::relative(entry.path(), root).string() + ":" + std::to_string(number) + " " +
                          why);
      }
    }
  }
  EXPECT_GT(files, 100) << "the system's sources were not found under " << root;
  std::ostringstream list;
  for (const std::string& f : found) list << "\n  " << f;
  EXPECT_TRUE(found.empty()) << "move these behind the layer:" << list.str();
}

// The libraries the layer is built on link privately: no translation unit of the system's own
// code gets an include path outside the source and build trees.
TEST(LayerBoundary, SystemCodeIsNotCompiledWithTheLayersLibraryIncludePaths) {
  std::ifstream in(TX_COMPILE_COMMANDS);
  ASSERT_TRUE(in) << TX_COMPILE_COMMANDS;
  const std::string source = fs::weakly_canonical(txtest::SourceDir()).string();
  const std::string build = fs::path(TX_COMPILE_COMMANDS).parent_path().string();
  static const std::regex includePath(R"((?:^|\s)(?:-I|-isystem\s+|-iquote\s+|-idirafter\s+)(\S+))");
  std::vector<std::string> found;
  std::string command, line;
  int files = 0;
  while (std::getline(in, line)) {
    const size_t key = line.find_first_not_of(' ');
    if (key == std::string::npos) continue;
    if (line.compare(key, 11, "\"command\": ") == 0) command = line.substr(key + 11);
    if (line.compare(key, 8, "\"file\": ") != 0) continue;
    const std::string file = line.substr(key + 9, line.rfind('"') - key - 9);
    const std::string relative = file.rfind(source + "/", 0) == 0 ? file.substr(source.size() + 1) : "";
    if (SystemFolderOf(relative).empty()) continue;
    ++files;
    for (std::sregex_iterator it(command.begin(), command.end(), includePath), end; it != end; ++it) {
      std::string dir = (*it)[1].str();
      const std::string base = fs::weakly_canonical(dir).string();
      if (base.rfind(source, 0) != 0 && base.rfind(build, 0) != 0) found.push_back(relative + ": " + dir);
    }
  }
  EXPECT_GT(files, 0) << "no system code among the compile commands";
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::ostringstream list;
  for (size_t i = 0; i < found.size() && i < 20; ++i) list << "\n  " << found[i];
  EXPECT_TRUE(found.empty()) << found.size() << " include paths of the layer's libraries:" << list.str();
}

}  // namespace
