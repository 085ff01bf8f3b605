// Every test process runs in a sandbox of its own: a fresh temporary folder holding the registry
// store, the home folder (documents, config, data) and the temporary folder.
#pragma once

#include <filesystem>
#include <string>

namespace txtest {

// The sandbox folder of this process.
const std::filesystem::path& SandboxDir();
// The program folder of the build (executables and modules), from ctest's environment.
std::filesystem::path ProgramBuildDir();
// The source tree, for fixtures.
std::filesystem::path SourceDir();

// A folder below the sandbox, created fresh.
std::filesystem::path MakeDir(const std::string& name);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

// Writes an executable script that adds each of its arguments, one a line, to `log`. The log is
// renamed into place whole, so a reader that sees it never reads it half written.
void WriteArgumentRecorder(const std::filesystem::path& script, const std::filesystem::path& log);

// Runs this test executable again as a child process with the given gtest filter and extra
// arguments; answers its exit code (or -signal). The child shares the sandbox.
int RunSelf(const std::string& filter, const std::string& extraArgs = "");
// The path of this test executable.
std::filesystem::path SelfPath();

}  // namespace txtest
