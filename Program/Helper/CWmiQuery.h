// Hardware names of the machine, asked as the management-instrumentation classes name them:
// the base board's product, the computer system's product name and the processor's name. One
// object is made for one read.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/base/base.h"

class CWmiQuery {
 public:
  class QueryBaseBoard;
  class QuerySystemProduct;
  class QueryProcessor;

  virtual ~CWmiQuery() = 0;
  CWmiQuery(const CWmiQuery&) = delete;
  CWmiQuery& operator=(const CWmiQuery&) = delete;

  // Each answers FALSE with its own fall-back text when the query found nothing or the property
  // is not a text; the text found is trimmed at both ends.
  BOOL GetBaseBoardProduct(CString* pstrText);
  BOOL GetSystemProductName(CString* pstrText);
  BOOL GetProcessorName(CString* pstrText);

  // Where the machine's description is read (/sys/class/dmi/id, /proc/cpuinfo): below this root
  // folder, "/" unless a test moves it.
  static void SetSystemRoot(LPCWSTR szRoot);

 protected:
  explicit CWmiQuery(LPCWSTR szQuery);

 private:
  using CWbemObject = std::map<CString, CString>;

  BOOL __GetTextProperty(LPCWSTR szProperty, LPCWSTR szFallback, CString* pstrText);

  const CWbemObject* m_pObject = nullptr;
  BOOL m_bFound = FALSE;
  std::vector<CWbemObject> m_enumerator;
};

class CWmiQuery::QueryBaseBoard : public CWmiQuery {
 public:
  QueryBaseBoard();
};

class CWmiQuery::QuerySystemProduct : public CWmiQuery {
 public:
  QuerySystemProduct();
};

class CWmiQuery::QueryProcessor : public CWmiQuery {
 public:
  QueryProcessor();
};
