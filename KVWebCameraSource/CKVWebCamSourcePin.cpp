#include "KVWebCameraSource/CKVWebCamSourcePin.h"

#include <cstdlib>
#include <cstring>

#include "KVWebCameraSource/CKVWebCamSourceFilter.h"
#include "KVWebCameraSource/KVFilterStrings.h"
#include "platform/dshow/formats.h"
#include "platform/dshow/pin_category.h"
#include "platform/dshow/video_format.h"
#include "platform/kernel/kernel.h"

const KVLogoSize g_LogoSizes[KV_LOGO_SIZE_COUNT] = {
    {320, 240, 333333}, {176, 144, 400000}, {160, 120, 333333}, {352, 288, 400000},
    {640, 480, 333333}, {704, 576, 400000}, {720, 480, 333333},
};

namespace {

const BITMAPINFOHEADER* HeaderOf(const AM_MEDIA_TYPE* pmt) {
  if (!pmt || !pmt->pbFormat) return nullptr;
  if (pmt->formattype == FORMAT_VideoInfo && pmt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
    return &reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat)->bmiHeader;
  }
  if (pmt->formattype == FORMAT_VideoInfo2 && pmt->cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    return &reinterpret_cast<const VIDEOINFOHEADER2*>(pmt->pbFormat)->bmiHeader;
  }
  return nullptr;
}

// The subtype a BI_RGB header stands for; GUID_NULL for an empty header.
GUID SubtypeOf(const BITMAPINFOHEADER& bih) {
  if (bih.biCompression != BI_RGB) return GUID_NULL;
  if (bih.biBitCount == 24) return MEDIASUBTYPE_RGB24;
  if (bih.biBitCount == 32) return MEDIASUBTYPE_RGB32;
  return GUID_NULL;
}

}  // namespace

CKVWebCamSourcePin::CKVWebCamSourcePin(HRESULT* phr, CKVWebCamSourceFilter* pFilter, LPCWSTR szName)
    : CSourceStream(u"Video Output Pin", phr, pFilter, szName),
      m_nFormatRestriction(0),
      m_pOwner(nullptr),
      m_tStreamTime(0) {
  CAutoLock lock(&m_csPin);
  m_pOwner = pFilter;
}

CKVWebCamSourcePin::~CKVWebCamSourcePin() = default;

HRESULT CKVWebCamSourcePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown) return GetInterface(static_cast<IPin*>(this), ppv);
  if (riid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
  if (riid == IID_IAMStreamConfig) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
  return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CKVWebCamSourcePin::GetMediaType(int nPosition, CMediaType* pmt) {
  CAutoLock lock(m_pOwner->pStateLock());
  if (nPosition < 0) return E_INVALIDARG;
  if (!pmt) return E_POINTER;
  if (m_pOwner->m_bActive) {
    if (!m_pOwner->m_bDeviceOpened) {
      HRESULT hr = m_pOwner->OpenVideoDevice(m_pOwner->m_nCurrentDevice);
      if (FAILED(hr)) return hr;
    }
    HRESULT hr = m_pOwner->m_CaptureGraph.GetOutputMediaType(nPosition, pmt);
    if (hr == S_OK && pmt->formattype == FORMAT_VideoInfo && pmt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
      auto* pvih = reinterpret_cast<VIDEOINFOHEADER*>(pmt->pbFormat);
      pvih->AvgTimePerFrame = m_pOwner->m_tRequestedFrameTime;
      pmt->SetSampleSize(pvih->bmiHeader.biSizeImage);
    }
    return hr;
  }
  if (nPosition >= KV_LOGO_SIZE_COUNT) return VFW_S_NO_MORE_ITEMS;
  auto* pvi = reinterpret_cast<VIDEOINFO*>(pmt->AllocFormatBuffer(sizeof(VIDEOINFO)));
  if (!pvi) return E_OUTOFMEMORY;
  if (m_pOwner->m_pLogo) {
    const KVLogoSize& size = g_LogoSizes[nPosition];
    BITMAPINFOHEADER& bih = pvi->bmiHeader;
    bih.biSize = sizeof(BITMAPINFOHEADER);
    bih.biWidth = size.nWidth;
    bih.biHeight = size.nHeight;
    bih.biPlanes = 1;
    bih.biBitCount = 24;
    bih.biCompression = BI_RGB;
    bih.biSizeImage = static_cast<DWORD>(size.nWidth * size.nHeight * 3);
    bih.biXPelsPerMeter = 100;
    bih.biYPelsPerMeter = 100;
    bih.biClrUsed = 0;
    pmt->SetSampleSize(bih.biSizeImage);
  }
  pmt->SetType(&MEDIATYPE_Video);
  pmt->SetFormatType(&FORMAT_VideoInfo);
  pmt->SetTemporalCompression(FALSE);
  GUID subtype = SubtypeOf(pvi->bmiHeader);
  pmt->SetSubtype(&subtype);
  return S_OK;
}

HRESULT CKVWebCamSourcePin::CheckMediaType(const CMediaType* pmt) {
  CAutoLock lock(m_pOwner->pStateLock());
  if (!pmt || *pmt->Type() != MEDIATYPE_Video || *pmt->Subtype() != MEDIASUBTYPE_RGB24) return E_INVALIDARG;
  const BITMAPINFOHEADER* pbih = HeaderOf(pmt);
  if (!pbih || pbih->biWidth <= 0 || pbih->biHeight <= 0) return E_INVALIDARG;
  if (m_pOwner->m_bActive && m_pOwner->m_bFixedSize &&
      (pbih->biWidth != m_pOwner->m_nFixedWidth || pbih->biHeight != m_pOwner->m_nFixedHeight)) {
    return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT CKVWebCamSourcePin::SetMediaType(const CMediaType* pmt) {
  CKVWebCamSourceFilter* f = m_pOwner;
  CAutoLock lock(f->pStateLock());
  HRESULT hr = CSourceStream::SetMediaType(pmt);
  if (FAILED(hr)) return hr;
  const BITMAPINFOHEADER* pbih = HeaderOf(pmt);
  if (pbih) {
    f->m_nOutputWidth = pbih->biWidth;
    f->m_nOutputHeight = pbih->biHeight;
    f->m_nOutputStride = pbih->biBitCount * pbih->biWidth / 8;
    REFERENCE_TIME tAvg;
    if (*pmt->FormatType() == FORMAT_VideoInfo) {
      auto* pvih = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->Format());
      f->m_nAspectX = pbih->biWidth;
      f->m_nAspectY = pbih->biHeight;
      tAvg = pvih->AvgTimePerFrame;
    } else {
      auto* pvih2 = reinterpret_cast<const VIDEOINFOHEADER2*>(pmt->Format());
      f->m_nAspectX = static_cast<INT>(pvih2->dwPictAspectRatioX);
      f->m_nAspectY = static_cast<INT>(pvih2->dwPictAspectRatioY);
      tAvg = pvih2->AvgTimePerFrame;
    }
    f->m_tRequestedFrameTime = f->m_bIMMode && f->m_bFixedFrameRateInIM ? 666666 : tAvg;
    f->m_tFrameTime = f->m_tRequestedFrameTime;
    CAutoLock exportLock(&f->m_csExportFormat);
    const INT kExport[5] = {80, 60, 320, 4, 3};
    std::memcpy(f->m_ExportFormat, kExport, sizeof kExport);
  }
  // The logo is copied row by row without scaling: it is drawn again at every new output size.
  if (!f->m_bActive && f->m_pLogo &&
      (static_cast<INT>(f->m_pLogo->GetWidth()) != f->m_nOutputWidth ||
       static_cast<INT>(f->m_pLogo->GetHeight()) != f->m_nOutputHeight)) {
    f->LoadLogo();
  }
  INT w = f->m_nOutputWidth;
  INT h = f->m_nOutputHeight;
  if (w > 640 || h > 480) {
    w = 640;
    h = 480;
  }
  f->m_FreeHandDrawer.CreateCanvas(w, h);
  f->m_FreeHandDrawer.ClearCanvas();
  return S_OK;
}

HRESULT CKVWebCamSourcePin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) {
  CAutoLock lock(m_pOwner->pStateLock());
  if (!pAlloc || !pRequest) return E_POINTER;
  const BITMAPINFOHEADER* pbih = HeaderOf(&m_mt);
  if (!pbih) return E_FAIL;
  pRequest->cBuffers = 4;
  pRequest->cbBuffer = static_cast<LONG>(
      pbih->biSizeImage ? static_cast<LONG>(pbih->biSizeImage)
                        : tx::dshow::DibStride(pbih->biWidth, pbih->biBitCount) * std::abs(pbih->biHeight));
  ALLOCATOR_PROPERTIES actual = {};
  HRESULT hr = pAlloc->SetProperties(pRequest, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < pRequest->cbBuffer ? E_FAIL : S_OK;
}

HRESULT CKVWebCamSourcePin::CompleteConnect(IPin* pReceivePin) {
  CKVWebCamSourceFilter* f = m_pOwner;
  if (f->m_bActive && !f->m_bKeepDeviceOpen && !f->m_bDeviceOpened) {
    HRESULT hr = f->OpenVideoDevice(f->m_nCurrentDevice);
    if (FAILED(hr)) return hr;
  }
  if (f->m_bActive) {
    f->CreateFrameRenderers();
    f->SizeEffectEngine();
  }
  return CSourceStream::CompleteConnect(pReceivePin);
}

HRESULT CKVWebCamSourcePin::BreakConnect() {
  CKVWebCamSourceFilter* f = m_pOwner;
  if (f->m_bDeviceOpened && !f->m_bKeepDeviceOpen) {
    f->m_CaptureGraph.TearDown();
    f->m_CaptureGraph.CloseDevice();
    f->m_bDeviceOpened = FALSE;
  }
  f->ReleaseEffectEngineBuffers();
  if (f->m_bActive) f->DeleteFrameRenderers();
  return CSourceStream::BreakConnect();
}

HRESULT CKVWebCamSourcePin::Active() {
  return CSourceStream::Active();
}

HRESULT CKVWebCamSourcePin::Inactive() {
  return CSourceStream::Inactive();
}

DWORD CKVWebCamSourcePin::ThreadProc() {
  DWORD command;
  do {
    command = GetRequest();
    if (command != CMD_INIT) Reply(static_cast<DWORD>(E_UNEXPECTED));
  } while (command != CMD_INIT);
  m_tStreamTime = 0;
  Reply(S_OK);
  for (;;) {
    command = GetRequest();
    switch (command) {
      case CMD_EXIT:
        Reply(S_OK);
        return 0;
      case CMD_RUN:
      case CMD_PAUSE:
        Reply(S_OK);
        __LogoLoop();
        break;
      case CMD_STOP:
        Reply(S_OK);
        break;
      default:
        Reply(static_cast<DWORD>(E_NOTIMPL));
        break;
    }
  }
}

HRESULT CKVWebCamSourcePin::__LogoLoop() {
  CKVWebCamSourceFilter* f = m_pOwner;
  if (f->m_bActive) return S_OK;
  for (;;) {
    DWORD command;
    if (CheckRequest(&command)) {
      if (command == CMD_RUN || command == CMD_PAUSE) {
        Reply(S_OK);
      } else if (command == CMD_STOP) {
        return S_FALSE;
      } else {
        Reply(static_cast<DWORD>(E_UNEXPECTED));
      }
    }
    IMediaSample* pSample = nullptr;
    DWORD cbSize = 0;
    BYTE* pData = nullptr;
    f->GetDeliveryBuffer(&pSample, &cbSize, &pData, nullptr);
    if (!pData) {
      Sleep(1);
      if (pSample) pSample->Release();
      continue;
    }
    std::memset(pData, 0, cbSize);
    if (f->m_pLogo) {
      if (f->m_bIMMode) __DrawNoDeviceText();
      Gdiplus::BitmapData data = {};
      Gdiplus::Rect rect(0, 0, static_cast<INT>(f->m_pLogo->GetWidth()),
                         static_cast<INT>(f->m_pLogo->GetHeight()));
      if (f->m_pLogo->LockBits(&rect, Gdiplus::ImageLockModeRead, f->m_pLogo->GetPixelFormat(), &data) ==
          Gdiplus::Ok) {
        size_t stride = static_cast<size_t>(data.Stride < 0 ? -data.Stride : data.Stride);
        size_t rows = data.Height;
        if (cbSize >= stride * rows) {
          for (size_t y = 0; y < rows; ++y) {
            std::memcpy(pData + (rows - 1 - y) * stride,
                        static_cast<const BYTE*>(data.Scan0) + y * data.Stride, stride);
          }
        }
        f->m_pLogo->UnlockBits(&data);
      }
    }
    REFERENCE_TIME tStart = m_tStreamTime;
    REFERENCE_TIME tStop = tStart + 333667;
    m_tStreamTime = tStop;
    f->DeliverFrame(pSample, tStart, tStop);
    pSample->Release();
  }
}

void CKVWebCamSourcePin::__DrawNoDeviceText() {
  CKVWebCamSourceFilter* f = m_pOwner;
  WCHAR szText[256];
  if (LoadFilterString(IDS_NO_CAPTURE_DEVICE, szText, 256) == 0) return;
  Gdiplus::Graphics graphics(f->m_pLogo);
  Gdiplus::Font font(u"Arial", 14, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
  Gdiplus::SolidBrush brush(Gdiplus::Color(255, 0, 0, 0));
  Gdiplus::StringFormat format;
  format.SetAlignment(Gdiplus::StringAlignmentCenter);
  graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
  Gdiplus::RectF layout(0, static_cast<Gdiplus::REAL>(f->m_nOutputHeight - 40),
                        static_cast<Gdiplus::REAL>(f->m_nOutputWidth),
                        static_cast<Gdiplus::REAL>(f->m_nOutputHeight));
  graphics.DrawString(szText, -1, &font, layout, &format, &brush);
}

void CKVWebCamSourcePin::__RecordFixedSize(const AM_MEDIA_TYPE* pmt) {
  const BITMAPINFOHEADER* pbih = HeaderOf(pmt);
  if (pbih) {
    m_pOwner->m_nFixedWidth = pbih->biWidth;
    m_pOwner->m_nFixedHeight = pbih->biHeight;
  }
}

HRESULT CKVWebCamSourcePin::SetFormat(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  CKVWebCamSourceFilter* f = m_pOwner;
  if (f->m_bActive) {
    if (!IsConnected()) {
      HRESULT hr = f->OpenVideoDevice(f->m_nCurrentDevice);
      if (FAILED(hr)) return hr;
    }
    if (pmt->subtype != MEDIASUBTYPE_RGB24) {
      __RecordFixedSize(pmt);
      f->m_bFixedSize = TRUE;
      return E_INVALIDARG;
    }
    if (pmt->formattype != FORMAT_VideoInfo && pmt->formattype != FORMAT_VideoInfo2) return E_INVALIDARG;
    __RecordFixedSize(pmt);
    f->m_bFixedSize = TRUE;
  }
  CAutoLock filterLock(f->pStateLock());
  CAutoLock pinLock(&m_csPin);
  if (!f->IsStopped()) return E_UNEXPECTED;
  if (f->m_bActive) {
    __RecordFixedSize(pmt);
    f->m_bFixedSize = TRUE;
    m_nFormatRestriction = 2;
  }
  if (IsConnected() && GetConnected()->QueryAccept(pmt) != S_OK) return E_INVALIDARG;
  CMediaType mt(*pmt);
  HRESULT hrSet = SetMediaType(&mt);
  if (f->m_bActive) {
    if (FAILED(hrSet)) {
      f->m_bFixedSize = FALSE;
    } else {
      __RecordFixedSize(pmt);
      f->m_bFixedSize = TRUE;
    }
  }
  if (IsConnected()) {
    CMediaType first;
    IFilterGraph* pGraph = f->GetFilterGraph();
    if (pGraph && SUCCEEDED(GetMediaType(0, &first)) && GetConnected()->QueryAccept(&first) == S_OK) {
      pGraph->Reconnect(this);
    } else if (pGraph) {
      IPin* pPartner = GetConnected();
      pPartner->AddRef();
      pGraph->Disconnect(pPartner);
      pGraph->Disconnect(this);
      IGraphBuilder* pBuilder = nullptr;
      if (SUCCEEDED(pGraph->QueryInterface(IID_IGraphBuilder, reinterpret_cast<void**>(&pBuilder)))) {
        pBuilder->Connect(this, pPartner);
        pBuilder->Release();
      }
      pPartner->Release();
    }
  }
  return hrSet;
}

HRESULT CKVWebCamSourcePin::GetFormat(AM_MEDIA_TYPE** ppmt) {
  if (!ppmt) return E_POINTER;
  CKVWebCamSourceFilter* f = m_pOwner;
  if (f->m_bActive) {
    // The camera's current type, as this pin delivers it: the output size in RGB24.
    *ppmt = f->m_CaptureGraph.GetCurrentMediaType();
    if (!*ppmt) return E_FAIL;
    AM_MEDIA_TYPE* pmt = *ppmt;
    if (pmt->formattype == FORMAT_VideoInfo && pmt->pbFormat && pmt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
      BITMAPINFOHEADER& bih = reinterpret_cast<VIDEOINFOHEADER*>(pmt->pbFormat)->bmiHeader;
      bih.biWidth = f->m_nOutputWidth;
      bih.biHeight = f->m_nOutputHeight;
      bih.biPlanes = 1;
      bih.biBitCount = 24;
      bih.biCompression = BI_RGB;
      bih.biSizeImage = static_cast<DWORD>(std::abs(bih.biHeight) * bih.biWidth * 3);
      bih.biClrUsed = bih.biClrImportant = 0;
      bih.biXPelsPerMeter = bih.biYPelsPerMeter = 100;
      pmt->subtype = MEDIASUBTYPE_RGB24;
      pmt->lSampleSize = bih.biSizeImage;
    }
    return S_OK;
  }
  CMediaType mt;
  HRESULT hr = GetMediaType(0, &mt);
  if (FAILED(hr)) {
    *ppmt = nullptr;
    return hr;
  }
  *ppmt = CreateMediaType(&mt);
  return *ppmt ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKVWebCamSourcePin::GetNumberOfCapabilities(int* pnCount, int* pnSize) {
  if (!pnCount || !pnSize) return E_POINTER;
  if (m_pOwner->m_bDeviceOpened) {
    *pnCount = m_pOwner->m_CaptureGraph.GetOutputFormatCount();
    *pnSize = m_pOwner->m_CaptureGraph.GetOutputCapsSize();
    return S_OK;
  }
  *pnCount = KV_LOGO_SIZE_COUNT;
  *pnSize = sizeof(VIDEO_STREAM_CONFIG_CAPS);
  return S_OK;
}

HRESULT CKVWebCamSourcePin::GetStreamCaps(int nIndex, AM_MEDIA_TYPE** ppmt, BYTE* pCaps) {
  if (m_pOwner->m_bDeviceOpened) return m_pOwner->m_CaptureGraph.GetOutputStreamCaps(nIndex, ppmt, pCaps);
  if (!ppmt || !pCaps || nIndex < 0 || nIndex >= KV_LOGO_SIZE_COUNT) return E_FAIL;
  CMediaType mt;
  HRESULT hr = GetMediaType(nIndex, &mt);
  if (FAILED(hr)) {
    *ppmt = nullptr;
    return hr;
  }
  *ppmt = CreateMediaType(&mt);
  if (!*ppmt) return E_OUTOFMEMORY;
  const KVLogoSize& size = g_LogoSizes[nIndex];
  VIDEO_STREAM_CONFIG_CAPS caps;
  std::memcpy(&caps, pCaps, sizeof caps);
  caps.guid = FORMAT_VideoInfo;
  caps.InputSize = {size.nWidth, size.nHeight};
  caps.MinCroppingSize = caps.InputSize;
  caps.MaxCroppingSize = caps.InputSize;
  caps.CropGranularityX = caps.CropGranularityY = 1;
  caps.CropAlignX = caps.CropAlignY = 1;
  caps.OutputGranularityX = caps.OutputGranularityY = 1;
  caps.MinFrameInterval = size.tMinFrameInterval;
  caps.MaxFrameInterval = 2000000;
  caps.MinBitsPerSecond = caps.MaxBitsPerSecond = size.nWidth * size.nHeight * 90;
  std::memcpy(pCaps, &caps, sizeof caps);
  return S_OK;
}

HRESULT CKVWebCamSourcePin::Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) {
  return E_NOTIMPL;
}

HRESULT CKVWebCamSourcePin::Get(REFGUID guidSet, DWORD dwId, LPVOID, DWORD, LPVOID pData, DWORD cbData,
                                DWORD* pcbReturned) {
  return tx::GetPinCategory(guidSet, dwId, PIN_CATEGORY_CAPTURE, pData, cbData, pcbReturned);
}

HRESULT CKVWebCamSourcePin::QuerySupported(REFGUID guidSet, DWORD dwId, DWORD* pSupport) {
  return tx::QueryPinCategorySupport(guidSet, dwId, pSupport);
}
