#include "Program/Helper/CPowerPointExporter.h"

#include "Program/Common/PathAux.h"
#include "Program/Helper/CLibreOfficeAutomation.h"
#include "platform/shell/shell.h"

namespace {

constexpr DISPID DISPID_APPLICATION_PRESENTATIONS = 2001;
constexpr DISPID DISPID_PRESENTATIONS_OPEN = 2004;
constexpr DISPID DISPID_PRESENTATIONS_OPEN_OLD = 2005;
constexpr DISPID DISPID_PRESENTATION_SLIDES = 2011;
constexpr DISPID DISPID_SLIDES_COUNT = 11;
constexpr DISPID DISPID_SLIDES_ITEM = 0;
constexpr DISPID DISPID_SLIDE_EXPORT = 2025;

CPowerPointExporter::FreeSpaceFn g_pfnFreeSpace = &GetFreeDiskSpace;

// An automation failure, or an answer that is not an object where one must be.
enum class EGet { Ok, Missing, Failed };

EGet GetObject(CAutomationObject* pOwner, DISPID dispId, WORD wFlags,
               const std::vector<CAutomationValue>& args, std::shared_ptr<CAutomationObject>* ppObject) {
  CAutomationValue result;
  if (FAILED(pOwner->Invoke(dispId, wFlags, args, &result))) return EGet::Failed;
  if (result.eKind != CAutomationValue::EKind::Object || !result.pObject) return EGet::Missing;
  *ppObject = result.pObject;
  return EGet::Ok;
}

}  // namespace

void CPowerPointExporter::SetFreeSpaceProbe(FreeSpaceFn pfnProbe) {
  g_pfnFreeSpace = pfnProbe ? pfnProbe : &GetFreeDiskSpace;
}

CPowerPointExporter::CPowerPointExporter() : CPowerPointExporter(CreateLibreOfficeApplication(), FALSE) {}

CPowerPointExporter::CPowerPointExporter(std::shared_ptr<CAutomationObject> pApplication, BOOL bOpenVariant)
    : m_pApplication(std::move(pApplication)),
      m_bAvailable(m_pApplication ? 1 : 0),
      m_bOpenVariant(bOpenVariant ? 1 : 0) {}

CPowerPointExporter::~CPowerPointExporter() {
  m_pApplication.reset();
}

int CPowerPointExporter::ExportSlides(LPCWSTR szPresentation, LPCWSTR szOutputFolder, int nWidth, int nHeight,
                                      std::vector<CString>* pWrittenFiles, IFileBrowserSink* pSink) {
  if (!m_bAvailable || !m_pApplication) return PPT_EXPORT_UNAVAILABLE;
  pWrittenFiles->clear();
  if (!szPresentation || !*szPresentation || !PathFileExistsW(szPresentation)) return PPT_EXPORT_UNAVAILABLE;
  return __Export(szPresentation, szOutputFolder, nWidth, nHeight, pWrittenFiles, pSink);
}

int CPowerPointExporter::__Export(LPCWSTR szPresentation, LPCWSTR szOutputFolder, int nWidth, int nHeight,
                                  std::vector<CString>* pWrittenFiles, IFileBrowserSink* pSink) {
  std::shared_ptr<CAutomationObject> pPresentations;
  EGet eGet = GetObject(m_pApplication.get(), DISPID_APPLICATION_PRESENTATIONS, DISPATCH_PROPERTYGET, {},
                        &pPresentations);
  if (eGet != EGet::Ok) return eGet == EGet::Missing ? PPT_EXPORT_UNAVAILABLE : PPT_EXPORT_AUTOMATION_ERROR;

  std::shared_ptr<CAutomationObject> pPresentation;
  eGet =
      GetObject(pPresentations.get(),
                m_bOpenVariant ? DISPID_PRESENTATIONS_OPEN : DISPID_PRESENTATIONS_OPEN_OLD, DISPATCH_METHOD,
                {CAutomationValue::Text(szPresentation), CAutomationValue::I4(1), CAutomationValue::I4(0),
                 CAutomationValue::I4(0)},
                &pPresentation);
  if (eGet != EGet::Ok) return eGet == EGet::Missing ? PPT_EXPORT_UNAVAILABLE : PPT_EXPORT_AUTOMATION_ERROR;

  std::shared_ptr<CAutomationObject> pSlides;
  if (GetObject(pPresentation.get(), DISPID_PRESENTATION_SLIDES, DISPATCH_PROPERTYGET, {}, &pSlides) !=
      EGet::Ok) {
    return PPT_EXPORT_AUTOMATION_ERROR;
  }
  CAutomationValue count;
  if (FAILED(pSlides->Invoke(DISPID_SLIDES_COUNT, DISPATCH_PROPERTYGET, {}, &count)) ||
      count.eKind != CAutomationValue::EKind::I4) {
    return PPT_EXPORT_AUTOMATION_ERROR;
  }

  for (LONG i = 1; i <= count.lValue; ++i) {
    if (m_nStop.load() != 0) {
      if (pSink) pSink->OnSlideExported(FALSE);
      return PPT_EXPORT_CANCELLED;
    }
    // The whole folder is kept: a folder cut to a fixed buffer would put the pictures elsewhere.
    CString strName;
    strName.Format(u"Slide_%04d.jpg", i);
    CString strPicture = szOutputFolder ? szOutputFolder : u"";
    AppendPath(strPicture, strName);

    std::shared_ptr<CAutomationObject> pSlide;
    if (GetObject(pSlides.get(), DISPID_SLIDES_ITEM, DISPATCH_METHOD, {CAutomationValue::I4(i)}, &pSlide) !=
        EGet::Ok) {
      return PPT_EXPORT_AUTOMATION_ERROR;
    }
    CAutomationValue ignored;
    if (FAILED(pSlide->Invoke(DISPID_SLIDE_EXPORT, DISPATCH_METHOD,
                              {CAutomationValue::Text(strPicture), CAutomationValue::Text(u"jpg"),
                               CAutomationValue::I4(nWidth), CAutomationValue::I4(nHeight)},
                              &ignored))) {
      return PPT_EXPORT_AUTOMATION_ERROR;
    }
    pWrittenFiles->push_back(strPicture);
    if (pSink) pSink->OnSlideExported(TRUE);

    if (g_pfnFreeSpace(strPicture) < PPT_EXPORT_MIN_FREE_BYTES) {
      m_nStop.store(1);
      if (pSink) pSink->OnSlideExported(FALSE);
      return PPT_EXPORT_LOW_DISK;
    }
  }
  return PPT_EXPORT_DONE;
}
