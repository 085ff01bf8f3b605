/*
 * Routes WM_PAINT of the colour host to its OnPaint handler.
 */
#include "tests/Program/Component/ControlHostFixture.h"

namespace txtest {

BEGIN_MESSAGE_MAP(CColourHost, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

}  // namespace txtest
