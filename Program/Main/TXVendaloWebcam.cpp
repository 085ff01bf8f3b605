// The main program: the application object and the start of its message loop.
#include "Program/CLumiskApp.h"
#include "platform/mfc/app.h"

namespace {

CLumiskApp theApp;

}  // namespace

int main() {
  return AfxWinMain();
}
