// A drawing control that writes down every call it gets, with its arguments.
#pragma once

#include <string>
#include <vector>

#include "Program/IFreeHandDrawControl.h"
#include "platform/base/wstr.h"

namespace txtest {

// Holds a plain pointer to the caller's log, which must outlive the drawer. Several drawers may
// share one log, and their calls then stand in it in the order they were made.
class FakeDrawControl : public IFreeHandDrawControl {
 public:
  explicit FakeDrawControl(std::vector<std::string>* pCalls, bool* pDeleted = nullptr)
      : m_pCalls(pCalls), m_pDeleted(pDeleted) {}
  // The flag is the only trace of the deletion; nothing is added to the log, so call lists stay
  // the same whether or not a drawer was replaced.
  ~FakeDrawControl() override {
    if (m_pDeleted) *m_pDeleted = true;
  }
  void SetTool(int nKind) override { Log("SetTool " + std::to_string(nKind)); }
  HRESULT OnMouseDown(float x, float y) override { return Log("Down " + Pair(x, y)); }
  HRESULT OnMouseMove(float x, float y) override { return Log("Move " + Pair(x, y)); }
  HRESULT OnMouseUp(float x, float y) override { return Log("Up " + Pair(x, y)); }
  void EnableDrawing(BOOL bEnable) override { Log("EnableDrawing " + std::to_string(bEnable)); }
  void SetDrawingFlag(BOOL bDrawing) override { Log("SetDrawingFlag " + std::to_string(bDrawing)); }
  // Writes the COLORREF as it comes, without turning it into ARGB, so red reads 000000FF. The
  // pointer must not be null.
  HRESULT SetPenColor(const COLORREF* pColor) override {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%08X", static_cast<unsigned>(*pColor));
    return Log(std::string("SetPenColor ") + buffer);
  }
  HRESULT SetPenWidth(float fWidth) override { return Log("SetPenWidth " + Num(fWidth)); }
  HRESULT SetEraserWidth(float fWidth) override { return Log("SetEraserWidth " + Num(fWidth)); }
  HRESULT SetStampScale(float fScale) override { return Log("SetStampScale " + Num(fScale)); }
  // Logs the file name alone, so expectations do not depend on the sandbox folder. A null path and
  // an empty one look alike in the log. Without a slash, npos + 1 wraps to 0 and the whole string
  // is kept.
  HRESULT SetStampImage(const WCHAR* szPath) override {
    const std::string path = tx::ToUtf8(szPath ? szPath : u"");
    return Log("SetStampImage " + path.substr(path.find_last_of('/') + 1));
  }

  // %g drops trailing zeros and rounds to six digits, so 28.0f reads 28 and the float nearest to
  // -0.1 reads -0.1.
  static std::string Num(float f) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(f));
    return buffer;
  }
  static std::string Pair(float x, float y) { return Num(x) + "," + Num(y); }

 private:
  // Each logged call succeeds, so an error that a test sees comes from the tools themselves.
  HRESULT Log(const std::string& strCall) {
    m_pCalls->push_back(strCall);
    return S_OK;
  }
  std::vector<std::string>* m_pCalls;
  bool* m_pDeleted;
};

}  // namespace txtest
