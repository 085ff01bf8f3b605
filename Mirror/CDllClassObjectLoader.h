// Creates an object of a class that is not registered with the system, from a library beside a
// module: the library's class object is asked for it.
#pragma once

#include "platform/base/base.h"
#include "platform/com/com.h"

class CDllClassObjectLoader {
 public:
  CDllClassObjectLoader() = default;
  // Releases the class object; the library stays loaded.
  virtual ~CDllClassObjectLoader();
  CDllClassObjectLoader(const CDllClassObjectLoader&) = delete;
  CDllClassObjectLoader& operator=(const CDllClassObjectLoader&) = delete;

  // The library szLibrary in the folder of hModule (null: the program). The result of the class
  // object's CreateInstance, or the failing step's error.
  HRESULT CreateInstance(HMODULE hModule, LPCWSTR szLibrary, REFCLSID clsid, REFIID iid, void** ppv);
  // Frees the library when it says that it may go (DllCanUnloadNow answers S_OK).
  void Unload();

  HMODULE GetLibrary() const { return m_hLibrary; }

 private:
  HMODULE m_hLibrary = nullptr;
  IClassFactory* m_pClassFactory = nullptr;
};
