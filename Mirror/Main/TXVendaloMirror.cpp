// The mirror program: the application object and the start of its message loop.
#include "Mirror/CSilvaneApp.h"
#include "platform/mfc/app.h"

namespace {

txmirror::CSilvaneApp theApp;

}  // namespace

int main() {
  return AfxWinMain();
}
