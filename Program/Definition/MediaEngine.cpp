#include "Program/Definition/MediaEngine.h"

#include "Interfaces/KVMediaEngines.h"

namespace {

IUnknown* CreateEngine(REFCLSID clsid, REFIID createIid, REFIID keptIid) {
  IUnknown* pFirst = nullptr;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, createIid,
                              reinterpret_cast<void**>(&pFirst))) ||
      !pFirst) {
    return nullptr;
  }
  IUnknown* pKept = nullptr;
  if (FAILED(pFirst->QueryInterface(keptIid, reinterpret_cast<void**>(&pKept)))) pKept = nullptr;
  pFirst->Release();
  return pKept;
}

class CEngineHolder {
 public:
  explicit CEngineHolder(IUnknown* (*pfnCreate)()) : m_pEngine(pfnCreate()) {}
  ~CEngineHolder() {
    if (m_pEngine) m_pEngine->Release();
  }
  IUnknown* Get() const { return m_pEngine; }

 private:
  IUnknown* m_pEngine;
};

}  // namespace

IUnknown* CreatePlayerEngine() {
  return CreateEngine(CLSID_PlayerEngine, IID_PlayerEngineCreate, IID_PlayerEngine);
}

IUnknown* CreateMediaInfoEngine() {
  return CreateEngine(CLSID_MediaInfoEngine, IID_MediaInfoEngineCreate, IID_MediaInfoEngine);
}

IUnknown* GetPlayerEngine() {
  static CEngineHolder s_holder(CreatePlayerEngine);
  return s_holder.Get();
}

IUnknown* GetMediaInfoEngine() {
  static CEngineHolder s_holder(CreateMediaInfoEngine);
  return s_holder.Get();
}
