// The mirror's tray launcher: the application object and the start of its message loop.
#include "TrayApp/CDockwellApp.h"
#include "platform/mfc/app.h"

namespace {

txtray::CDockwellApp theApp;

}  // namespace

int main() {
  return AfxWinMain();
}
