// A message box on a real X display (Xvfb): the screenshot shows at the box's place the pixels of
// its headless render.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/user/controls_basic.h"
#include "platform/user/controls_dialog.h"
#include "platform/user/user.h"
#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"

extern char** environ;

namespace {

bool Installed(const char* program) {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
    if (access((std::string(dir) + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// An X server of our own on a display number nobody uses.
class Xvfb {
 public:
  bool Start() {
    for (int n = 73; n < 200; ++n) {
      std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      if (std::filesystem::exists(lock) || std::filesystem::exists(socket)) continue;
      display_ = ":" + std::to_string(n);
      std::vector<std::string> args{"Xvfb",       display_,    "-screen", "0",
                                    "400x300x24", "-nolisten", "tcp",     "-noreset"};
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      int rc = posix_spawn(&pid_, "/usr/bin/Xvfb", &actions, nullptr, argv.data(), environ);
      posix_spawn_file_actions_destroy(&actions);
      if (rc != 0) return false;
      for (int i = 0; i < 200; ++i) {
        if (std::filesystem::exists(socket)) return true;
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          break;  // lost a race for this number: try the next
        }
        usleep(50000);
      }
      if (pid_ > 0) return false;
    }
    return false;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

uint32_t Big32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;  // 0x00RRGGBB
};

// Reads the 24- or 32-bit ZPixmap dump xwd writes.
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

int Differences(const Screenshot& shot, const tx::RenderedWindow& render, POINT at) {
  int bad = 0;
  for (int y = 0; y < render.height; ++y) {
    for (int x = 0; x < render.width; ++x) {
      uint32_t want = render.At(x, y);
      if ((want >> 24) != 0xFF) continue;
      int sx = x + at.x, sy = y + at.y;
      if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height) continue;
      if (shot.rgb[static_cast<size_t>(sy) * shot.width + sx] != (want & 0xFFFFFF)) ++bad;
    }
  }
  return bad;
}

TEST(MessageBoxScreen, ScreenshotShowsTheMessageBox) {
  if (!Installed("Xvfb") || !Installed("xwd")) GTEST_SKIP() << "Xvfb or xwd is not installed";
  Xvfb server;
  ASSERT_TRUE(server.Start());
  std::string supp = (txtest::SourceDir() / "tests/platform/user/gtk/lsan.supp").string();
  pid_t child = txtest::StartChild("MessageBoxScreen", "ShowAndShoot",
                                   {{"DISPLAY", server.Display()},
                                    {"TX_DISPLAY_BACKEND", "gtk"},
                                    {"LSAN_OPTIONS", "suppressions=" + supp + ":print_suppressions=0"}});
  EXPECT_EQ(txtest::WaitChild(child, 90000), 0);
}

int g_bad = -1;

TEST(MessageBoxScreen, DISABLED_ShowAndShoot) {
  SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    HWND box = GetActiveWindow();
    if (!box) return;
    std::string file = (txtest::SandboxDir() / "screen.xwd").string();
    std::string command =
        "xwd -root -silent -display " + std::string(std::getenv("DISPLAY")) + " -out " + file;
    RECT frame;
    GetWindowRect(box, &frame);
    // The display thread presents within a few frames; a loaded machine may take longer.
    for (int attempt = 0; attempt < 100 && g_bad != 0; ++attempt) {
      tx::RunMessagesFor(50);
      tx::RenderedWindow render = tx::RenderWindow(box);
      if (std::system(command.c_str()) != 0) break;
      Screenshot shot;
      if (!ReadXwd(txtest::ReadFile(file), &shot)) break;
      g_bad = Differences(shot, render, POINT{frame.left, frame.top});
    }
    if (const char* keep = std::getenv("TX_KEEP_SCREENSHOT"))
      std::filesystem::copy_file(file, keep, std::filesystem::copy_options::overwrite_existing);
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  });
  ASSERT_STREQ(tx::DisplayBackendName(), "headless") << "no window yet";
  EXPECT_EQ(MessageBoxW(nullptr, u"The capture device is busy.", u"Lumisk Webcam", MB_OK), IDOK);
  EXPECT_STREQ(tx::DisplayBackendName(), "gtk");
  EXPECT_EQ(g_bad, 0);
}

}  // namespace
