#include "tests/support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/support/sandbox.h"

extern char** environ;

namespace txtest {

bool Installed(const char* program) {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
    if (access((std::string(dir) + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

bool Xvfb::Start(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  std::vector<std::string> args{"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
                                "-nolisten", "tcp",        "-noreset"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  int rc = posix_spawn(&pid_, "/usr/bin/Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    pid_ = -1;
    close(fds[0]);
    return false;
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) return false;
  display_ = ":" + number;
  return true;
}

Xvfb::~Xvfb() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

Env DesktopEnv(const Xvfb& server) {
  // GTK and D-Bus keep allocations for the life of the process.
  std::string supp = (SourceDir() / "tests/platform/user/gtk/lsan.supp").string();
  return {{"DISPLAY", server.Display()},
          {"TX_DISPLAY_BACKEND", "gtk"},
          {"LSAN_OPTIONS", "suppressions=" + supp + ":print_suppressions=0"}};
}

namespace {

uint32_t Big32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

bool ReadXwd(const std::string& bytes, Screenshot* out) {
  if (bytes.size() < 100) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  uint32_t headerSize = Big32(p), format = Big32(p + 8), width = Big32(p + 16), height = Big32(p + 20);
  uint32_t byteOrder = Big32(p + 28), bitsPerPixel = Big32(p + 44), bytesPerLine = Big32(p + 48);
  uint32_t redMask = Big32(p + 56), greenMask = Big32(p + 60), blueMask = Big32(p + 64),
           colours = Big32(p + 76);
  if (format != 2 || (bitsPerPixel != 24 && bitsPerPixel != 32) || width == 0) return false;
  uint32_t bytesPerPixel = bitsPerPixel / 8;
  size_t offset = headerSize + static_cast<size_t>(colours) * 12;
  if (bytes.size() < offset + static_cast<size_t>(bytesPerLine) * height) return false;
  auto shiftOf = [](uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++s;
    }
    return s;
  };
  out->width = static_cast<int>(width);
  out->height = static_cast<int>(height);
  out->rgb.resize(static_cast<size_t>(width) * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const unsigned char* q = p + offset + static_cast<size_t>(y) * bytesPerLine + x * bytesPerPixel;
      uint32_t v = byteOrder == 0 ? (q[0] | (q[1] << 8) | (q[2] << 16))
                                  : (bytesPerPixel == 4 ? Big32(q) : (q[0] << 16) | (q[1] << 8) | q[2]);
      uint32_t r = (v & redMask) >> shiftOf(redMask), g = (v & greenMask) >> shiftOf(greenMask),
               b = (v & blueMask) >> shiftOf(blueMask);
      out->rgb[static_cast<size_t>(y) * width + x] = (r << 16) | (g << 8) | b;
    }
  }
  return true;
}

bool TakeScreenshot(const std::string& file, Screenshot* out) {
  const char* display = std::getenv("DISPLAY");
  if (!display) return false;
  std::string command = "xwd -root -silent -display " + std::string(display) + " -out " + file;
  // xwd walks the root's windows for their visuals: one that goes away during the walk fails it
  // (BadWindow), so a shot is taken again a few times before it counts as failed.
  for (int nTry = 0; nTry < 5; ++nTry) {
    if (std::system(command.c_str()) == 0 && ReadXwd(ReadFile(file), out)) return true;
  }
  return false;
}

}  // namespace txtest
