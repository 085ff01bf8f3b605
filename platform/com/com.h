// The COM runtime: IUnknown, class factories, object creation through the class registration in
// HKEY_CLASSES_ROOT, task memory, BSTR and VARIANT, and the OLE interfaces that filters and their
// property pages answer. Every object lives in the caller's process and every call is direct, so
// there are no apartments, proxies or marshalling; "Both" is the only threading model there is.
#pragma once

#include <cstddef>
#include <type_traits>

#include "platform/base/guid.h"
#include "platform/base/result.h"
#include "platform/base/types.h"

#define STDMETHODCALLTYPE
#define STDMETHODIMP HRESULT
#define STDMETHODIMP_(type) type
#define STDMETHOD(method) virtual HRESULT method
#define STDMETHOD_(type, method) virtual type method
#define STDAPI extern "C" HRESULT
#define STDAPI_(type) extern "C" type
#define PURE = 0

// Builds a GUID constant from its text form's numbers.
#define TX_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;
using VARIANT_BOOL = SHORT;
using DISPID = LONG;
using VARTYPE = USHORT;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr HRESULT CLASS_E_NOTLICENSED = TxHr(0x80040112);
constexpr HRESULT CO_E_DLLNOTFOUND = TxHr(0x8004015F);
constexpr HRESULT CO_E_ERRORINDLL = TxHr(0x800401F9);
constexpr HRESULT CO_E_CLASSSTRING = TxHr(0x800401F3);
constexpr HRESULT RPC_E_CHANGED_MODE = TxHr(0x80010106);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = TxHr(0x80020003);
constexpr HRESULT DISP_E_TYPEMISMATCH = TxHr(0x80020005);
constexpr HRESULT SELFREG_E_CLASS = TxHr(0x80040201);
constexpr HRESULT MK_E_UNAVAILABLE = TxHr(0x800401E3);

inline constexpr GUID CLSID_NULL = GUID_NULL;
inline constexpr GUID IID_NULL = GUID_NULL;

TX_GUID(IID_IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
TX_GUID(IID_IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
TX_GUID(IID_IPersist, 0x0000010C, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
TX_GUID(IID_IDispatch, 0x00020400, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
TX_GUID(IID_ISpecifyPropertyPages, 0xB196B28B, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D,
        0x07);
TX_GUID(IID_IPropertyPage, 0xB196B28D, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
TX_GUID(IID_IPropertyPageSite, 0xB196B28C, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};

struct IPersist : IUnknown {
  virtual HRESULT GetClassID(CLSID* clsid) = 0;
};

// Automation: declared for the slot order of the interfaces built on it; type information is not
// offered (GetTypeInfoCount answers 0, the rest E_NOTIMPL).
struct ITypeInfo;
struct DISPPARAMS;
struct EXCEPINFO;
struct VARIANT;
struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) = 0;
  virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* exception, UINT* argError) = 0;
};

// Class contexts; only in-process servers and handlers exist here.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr DWORD CLSCTX_ALL =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// A per-thread count, as on Windows: the first call answers S_OK, later ones S_FALSE. Creating
// objects does not require it.
HRESULT CoInitialize(LPVOID reserved);
HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
void CoUninitialize();

// Classes registered in this process come first (CoRegisterClassObject and the layer's own
// system objects), then HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32, whose default value names
// the module that is loaded and asked through its DllGetClassObject. A module, once loaded for a
// class, stays loaded for the life of the process. REGDB_E_CLASSNOTREG for an unknown class,
// CO_E_DLLNOTFOUND when the module does not load, CO_E_ERRORINDLL when it has no DllGetClassObject.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID serverInfo, REFIID riid, LPVOID* ppv);
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* ppv);

constexpr DWORD REGCLS_SINGLEUSE = 0;
constexpr DWORD REGCLS_MULTIPLEUSE = 1;
// Makes a factory answer for the class in this process, ahead of the registry (a test registers a
// fake under a real class id this way). The cookie revokes it.
HRESULT CoRegisterClassObject(REFCLSID clsid, LPUNKNOWN factory, DWORD context, DWORD flags, LPDWORD cookie);
HRESULT CoRevokeClassObject(DWORD cookie);
// Modules are never unloaded, so there is nothing to free.
void CoFreeUnusedLibraries();

// Task memory: malloc, with NULL freeing nothing.
LPVOID CoTaskMemAlloc(SIZE_T size);
LPVOID CoTaskMemRealloc(LPVOID p, SIZE_T size);
void CoTaskMemFree(LPVOID p);

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text);  // the text is task memory
HRESULT StringFromIID(REFIID iid, LPOLESTR* text);

// BSTR: a length prefix of four bytes before the text, NUL-terminated.
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

// The variant kinds the property bags and automation calls carry.
enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_BOOL = 11,
  VT_UNKNOWN = 13,
  VT_UI1 = 17,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
};

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    ULONGLONG ullVal;
    LONG lVal;
    ULONG ulVal;
    INT intVal;
    UINT uintVal;
    SHORT iVal;
    BYTE bVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
  };
};
using VARIANTARG = VARIANT;
void VariantInit(VARIANT* v);
// Frees a BSTR, releases an interface, and leaves VT_EMPTY.
HRESULT VariantClear(VARIANT* v);
HRESULT VariantCopy(VARIANT* dst, const VARIANT* src);

// Property pages.
struct CAUUID {
  ULONG cElems;
  GUID* pElems;  // task memory
};

struct ISpecifyPropertyPages : IUnknown {
  virtual HRESULT GetPages(CAUUID* pages) = 0;
};

struct PROPPAGEINFO {
  ULONG cb;
  LPOLESTR pszTitle;  // task memory
  SIZE size;
  LPOLESTR pszDocString;
  LPOLESTR pszHelpFile;
  DWORD dwHelpContext;
};

struct MSG;
constexpr DWORD PROPPAGESTATUS_DIRTY = 0x1;
constexpr DWORD PROPPAGESTATUS_VALIDATE = 0x2;
constexpr DWORD PROPPAGESTATUS_CLEAN = 0x4;

struct IPropertyPageSite : IUnknown {
  virtual HRESULT OnStatusChange(DWORD flags) = 0;
  virtual HRESULT GetLocaleID(LCID* lcid) = 0;
  virtual HRESULT GetPageContainer(IUnknown** container) = 0;
  virtual HRESULT TranslateAccelerator(MSG* msg) = 0;
};

struct IPropertyPage : IUnknown {
  virtual HRESULT SetPageSite(IPropertyPageSite* site) = 0;
  virtual HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) = 0;
  virtual HRESULT Deactivate() = 0;
  virtual HRESULT GetPageInfo(PROPPAGEINFO* info) = 0;
  virtual HRESULT SetObjects(ULONG count, IUnknown** objects) = 0;
  virtual HRESULT Show(UINT cmdShow) = 0;
  virtual HRESULT Move(LPCRECT rect) = 0;
  virtual HRESULT IsPageDirty() = 0;
  virtual HRESULT Apply() = 0;
  virtual HRESULT Help(LPCOLESTR helpDir) = 0;
  virtual HRESULT TranslateAccelerator(MSG* msg) = 0;
};

// IID-typed helpers: IID_PPV_ARGS(&p) where p is an interface pointer with a TxIidOf.
template <typename T>
struct TxIidOf;
#define TX_DECLARE_IID(Interface, iid)        \
  template <>                                 \
  struct TxIidOf<Interface> {                 \
    static constexpr const GUID& value = iid; \
  }
TX_DECLARE_IID(IUnknown, IID_IUnknown);
TX_DECLARE_IID(IClassFactory, IID_IClassFactory);
TX_DECLARE_IID(IPersist, IID_IPersist);
TX_DECLARE_IID(IDispatch, IID_IDispatch);
TX_DECLARE_IID(ISpecifyPropertyPages, IID_ISpecifyPropertyPages);
TX_DECLARE_IID(IPropertyPage, IID_IPropertyPage);
TX_DECLARE_IID(IPropertyPageSite, IID_IPropertyPageSite);
#define __uuidof(Interface) (TxIidOf<Interface>::value)
#define IID_PPV_ARGS(pp)                                                           \
  TxIidOf<std::remove_pointer_t<std::remove_reference_t<decltype(*(pp))>>>::value, \
      reinterpret_cast<void**>(pp)
