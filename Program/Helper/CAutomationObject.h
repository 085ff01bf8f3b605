// An object driven by dispatch identifiers, as the slide export drives a presentation program's
// object model: property gets and method calls with a few typed arguments.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/base.h"

using DISPID = LONG;
constexpr WORD DISPATCH_METHOD = 1;
constexpr WORD DISPATCH_PROPERTYGET = 2;

class CAutomationObject;

struct CAutomationValue {
  enum class EKind { Empty, I4, Text, Object };
  EKind eKind = EKind::Empty;
  LONG lValue = 0;
  CString strValue;
  std::shared_ptr<CAutomationObject> pObject;

  static CAutomationValue I4(LONG lValue) { return {EKind::I4, lValue, {}, nullptr}; }
  static CAutomationValue Text(LPCWSTR szValue) { return {EKind::Text, 0, CString(szValue), nullptr}; }
  static CAutomationValue Object(std::shared_ptr<CAutomationObject> pObject) {
    return {EKind::Object, 0, {}, std::move(pObject)};
  }
};

class CAutomationObject {
 public:
  virtual ~CAutomationObject() = default;
  // A failing result is the automation error that the server raised.
  virtual HRESULT Invoke(DISPID dispId, WORD wFlags, const std::vector<CAutomationValue>& args,
                         CAutomationValue* pResult) = 0;
};
