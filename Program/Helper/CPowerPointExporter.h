// Turns a presentation into one JPEG picture per slide, so that the file browser shows its slides
// like photos, by driving the presentation program's object model. Without a presentation
// program the exporter is not available and refuses at once.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "Program/Helper/CAutomationObject.h"
#include "Program/Helper/IFileBrowserSink.h"
#include "platform/base/base.h"

constexpr int PPT_EXPORT_DONE = 0;
constexpr int PPT_EXPORT_UNAVAILABLE = 1;
constexpr int PPT_EXPORT_CANCELLED = 2;
constexpr int PPT_EXPORT_AUTOMATION_ERROR = 3;
constexpr int PPT_EXPORT_LOW_DISK = 4;

constexpr ULONGLONG PPT_EXPORT_MIN_FREE_BYTES = 104857600;

class CPowerPointExporter {
 public:
  // Over LibreOffice when it is installed.
  CPowerPointExporter();
  CPowerPointExporter(std::shared_ptr<CAutomationObject> pApplication, BOOL bOpenVariant);
  virtual ~CPowerPointExporter();

  int ExportSlides(LPCWSTR szPresentation, LPCWSTR szOutputFolder, int nWidth, int nHeight,
                   std::vector<CString>* pWrittenFiles, IFileBrowserSink* pSink);

  BOOL IsAvailable() const { return m_bAvailable; }
  // A cancel request, from any thread; the export looks before each slide.
  void RequestStop() { m_nStop.store(1); }
  void ClearStop() { m_nStop.store(0); }
  BOOL IsStopRequested() const { return m_nStop.load() != 0; }
  const CString& GetOutputFolder() const { return m_strOutputFolder; }
  void SetOutputFolder(LPCWSTR szFolder) { m_strOutputFolder = szFolder; }

  // The free space asked after each slide: GetFreeDiskSpace unless a test replaces it.
  using FreeSpaceFn = ULONGLONG (*)(LPCWSTR szPath);
  static void SetFreeSpaceProbe(FreeSpaceFn pfnProbe);

 private:
  int __Export(LPCWSTR szPresentation, LPCWSTR szOutputFolder, int nWidth, int nHeight,
               std::vector<CString>* pWrittenFiles, IFileBrowserSink* pSink);

  std::shared_ptr<CAutomationObject> m_pApplication;
  BYTE m_bAvailable;
  BYTE m_bOpenVariant;
  CString m_strOutputFolder;
  std::atomic<LONG> m_nStop{0};
};
