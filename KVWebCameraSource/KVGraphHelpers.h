// Helpers around the filter's graphs and files: graph creation, pins, tearing down, device
// lookup by friendly name and product id, device tests, and file names.
#pragma once

#include "platform/dshow/dshow.h"

HRESULT CreateCaptureGraph(ICaptureGraphBuilder2** ppBuilder, IGraphBuilder** ppGraph);
HRESULT AddFilterToGraph(IGraphBuilder* pGraph, const CLSID* pClsid, LPCWSTR szName, IBaseFilter** ppFilter);
// Borrowed pins: the filter keeps them alive.
IPin* GetPin(IBaseFilter* pFilter, PIN_DIRECTION dir);
IPin* GetLastOutputPin(IBaseFilter* pFilter);
// Removes every filter downstream of pFilter; pFilter itself stays.
void RemoveDownstream(IGraphBuilder* pGraph, IBaseFilter* pFilter);
HRESULT EmptyGraph(IGraphBuilder* pGraph);
HRESULT FindVideoDeviceByName(const CLSID* pCategory, LPCWSTR szName, IBaseFilter** ppFilter);
HRESULT FindVideoDeviceByNameAndPid(const CLSID* pCategory, LPCWSTR szName, const WCHAR* szPid,
                                    IBaseFilter** ppFilter);
// The four characters after "pid_" in the lower-cased path (not terminated).
HRESULT ParseProductId(LPCWSTR szDevicePath, WCHAR* szPid);
HRESULT HasCrossbar(IMoniker* pDevice, BOOL* pbHasCrossbar);
HRESULT HasUsableVideoFormat(IBaseFilter* pDevice);

bool GetTempFileInTempDir(LPCWSTR szPrefix, UINT uUnique, WCHAR* szOut);
// Drive and folder of the module with a trailing separator.
void GetModuleFolder(HMODULE hModule, WCHAR* szBuffer, int nSize);
void GetFileNameOfPath(LPCWSTR szPath, WCHAR* szBuffer, int nSize);
