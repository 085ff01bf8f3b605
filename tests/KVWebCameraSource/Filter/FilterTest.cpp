/*
 * Exercises the camera source filter in logo mode, where it shows a still picture because no
 * camera is open. Each test builds the filter through the fixture's Create(), then makes COM calls
 * on m_pHold, reads or sets fields on m_pFilter and reaches the output pin through Pin(). Settings
 * come before the step that reads them: registry switches before Create(), the media type before
 * the connection. One test streams through a whole filter graph, where a grabber callback collects
 * samples under a lock while the test thread polls the count.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "FilterFixture.h"
#include "platform/dshow/formats.h"
#include "platform/dshow/mtype.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "tests/support/hresult.h"

namespace {

// Builds an uncompressed video type with its own format block. The image size follows from the
// arguments: 176x144 at 24 bits gives 176 * 144 * 24 / 8 = 76032 bytes. Times are in units of 100
// ns, so the default of 333333 means about 30 frames per second.
CMediaType VideoType(const GUID& subtype, LONG w, LONG h, WORD bits, REFERENCE_TIME tAvg = 333333) {
  CMediaType mt(&MEDIATYPE_Video);
  mt.SetSubtype(&subtype);
  mt.SetFormatType(&FORMAT_VideoInfo);
  auto* pvih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  pvih->AvgTimePerFrame = tAvg;
  pvih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  pvih->bmiHeader.biWidth = w;
  pvih->bmiHeader.biHeight = h;
  pvih->bmiHeader.biPlanes = 1;
  pvih->bmiHeader.biBitCount = bits;
  pvih->bmiHeader.biSizeImage = static_cast<DWORD>(w * h * bits / 8);
  return mt;
}

// Writes one DWORD switch under the filter's machine-wide key, creating the key if it is not
// there. A failed ASSERT_EQ leaves only this helper, so the calling test would carry on without
// the switch.
void SetSwitch(LPCWSTR szName, DWORD dwValue) {
  HKEY hKey = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Korvane\\Common\\KVWebCamSource\\", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(hKey, szName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof dwValue);
  RegCloseKey(hKey);
}

}  // namespace

// Asks for each interface the filter offers, then checks the calls that hand back fixed answers:
// class id, property page, persistence and the single pin.
TEST_F(FilterTest, AnswersItsInterfacesAndTheClassId) {
  ASSERT_EQ(Create(), S_OK);
  EXPECT_FALSE(m_pFilter->m_bActive);
  const IID* kIids[] = {&IID_IPersistPropertyBag,   &IID_IPersistStream,       &IID_ISpecifyPropertyPages,
                        &IID_IAMVideoProcAmp,       &IID_IAMCameraControl,     &IID_IAMVideoControl,
                        &IID_ISetWebCameraProperty, &IID_IWebCamEffectSetting, &IID_IStillStreamConfig,
                        &IID_ITimeStampMaker,       &IID_IKVMotionDetect,      &IID_IFreeHandDrawer,
                        &IID_IBaseFilter,           &IID_IMediaFilter,         &IID_IPersist};
  // COM identifies an object by its IUnknown pointer. Each interface is asked for IUnknown again
  // and has to lead back to this one, or clients would take the parts for different objects.
  CComPtr<IUnknown> pIdentity;
  ASSERT_EQ(m_pHold->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pIdentity)), S_OK);
  for (const IID* pIid : kIids) {
    IUnknown* p = nullptr;
    ASSERT_EQ(m_pHold->QueryInterface(*pIid, reinterpret_cast<void**>(&p)), S_OK);
    CComPtr<IUnknown> pBack;
    p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pBack));
    EXPECT_EQ(pBack, pIdentity);
    // Balances the QueryInterface of this round; without it each interface in the list would leave
    // a reference behind and the filter would never be destroyed.
    p->Release();
  }
  CLSID clsid = GUID_NULL;
  EXPECT_EQ(m_pHold->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_KVWebCameraSource);
  EXPECT_EQ(m_pHold->GetClassID(nullptr), E_POINTER);

  CComPtr<ISpecifyPropertyPages> pPages;
  m_pHold->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pPages));
  CAUUID pages = {};
  ASSERT_EQ(pPages->GetPages(&pages), S_OK);
  ASSERT_EQ(pages.cElems, 1u);
  EXPECT_EQ(pages.pElems[0], CLSID_KVWebCamProperty);
  // GetPages allocates the array with the COM task allocator and leaves the caller to free it.
  CoTaskMemFree(pages.pElems);

  CComPtr<IPersistStream> pStream;
  m_pHold->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&pStream));
  ULARGE_INTEGER size = {};
  EXPECT_EQ(pStream->GetSizeMax(&size), S_OK);
  EXPECT_EQ(size.QuadPart, 24u);
  EXPECT_EQ(pStream->IsDirty(), S_FALSE);
  CComPtr<IPersistPropertyBag> pBag;
  m_pHold->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&pBag));
  EXPECT_EQ(pBag->InitNew(), S_OK);
  // Loading succeeds even with no property bag, while saving is not implemented, so a null bag
  // must not be touched in Load.
  EXPECT_EQ(pBag->Load(nullptr, nullptr), S_OK);
  EXPECT_EQ(pBag->Save(nullptr, FALSE, FALSE), E_NOTIMPL);

  EXPECT_EQ(m_pFilter->GetPinCount(), 1);
  EXPECT_EQ(m_pFilter->GetPin(0), Pin());
  // There is one pin, so index 1 is already past the end and gives null instead of an error code.
  EXPECT_EQ(m_pFilter->GetPin(1), nullptr);
  LPWSTR szVendor = nullptr;
  EXPECT_EQ(m_pHold->QueryVendorInfo(&szVendor), E_NOTIMPL);
  PIN_INFO info = {};
  ASSERT_EQ(Pin()->QueryPinInfo(&info), S_OK);
  EXPECT_EQ(std::u16string(info.achName), u"Video Output Pin");
  // QueryPinInfo adds a reference to the filter it reports, which the caller has to give back.
  if (info.pFilter) info.pFilter->Release();
}

// Creation depends on the logo picture. Three states are tried in turn: the file missing, 300
// bytes that do not decode as a picture, and an empty file.
TEST_F(FilterTest, WithoutLogoTheFilterCannotBeCreated) {
  UseProgramFolder(false);
  EXPECT_EQ(Create(), E_FAIL);
  // A logo that is no picture fails the same way.
  txtest::WriteFile(txtest::SandboxDir() / "program-nologo" / "KVLogo.jpg", std::string(300, 'x'));
  EXPECT_EQ(Create(), E_FAIL);
  txtest::WriteFile(txtest::SandboxDir() / "program-nologo" / "KVLogo.jpg", "");
  EXPECT_EQ(Create(), E_FAIL);
}

// Walks the list of sizes offered without a camera, including the indexes just outside it. Valid
// indexes are 0 to 6.
TEST_F(FilterTest, LogoModeOffersSevenSizes) {
  ASSERT_EQ(Create(), S_OK);
  CKVWebCamSourcePin* pPin = Pin();
  int nCount = 0;
  int nSize = 0;
  ASSERT_EQ(pPin->GetNumberOfCapabilities(&nCount, &nSize), S_OK);
  EXPECT_EQ(nCount, 7);
  EXPECT_EQ(nSize, 128);
  EXPECT_EQ(pPin->GetNumberOfCapabilities(nullptr, &nSize), E_POINTER);

  CMediaType mt;
  // Index 7 is the normal end of the enumeration and gives a success code, while a negative index
  // is a caller's mistake and gives an error.
  EXPECT_EQ(pPin->GetMediaType(7, &mt), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(pPin->GetMediaType(-1, &mt), E_INVALIDARG);
  AM_MEDIA_TYPE* pmt = nullptr;
  VIDEO_STREAM_CONFIG_CAPS caps = {};
  // GetStreamCaps has no end-of-list code: an index past the end and a null result pointer both
  // fail with E_FAIL.
  EXPECT_EQ(pPin->GetStreamCaps(7, &pmt, reinterpret_cast<BYTE*>(&caps)), E_FAIL);
  EXPECT_EQ(pPin->GetStreamCaps(0, nullptr, reinterpret_cast<BYTE*>(&caps)), E_FAIL);

  ASSERT_EQ(pPin->GetStreamCaps(1, &pmt, reinterpret_cast<BYTE*>(&caps)), S_OK);
  ASSERT_TRUE(pmt);
  EXPECT_EQ(pmt->majortype, MEDIATYPE_Video);
  EXPECT_EQ(pmt->subtype, MEDIASUBTYPE_RGB24);
  EXPECT_EQ(pmt->formattype, FORMAT_VideoInfo);
  // The block is a VIDEOINFO, which is longer than a VIDEOINFOHEADER but starts with the same
  // fields, so reading it through the shorter type below is valid.
  EXPECT_EQ(pmt->cbFormat, sizeof(VIDEOINFO));
  const auto* pvih = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat);
  EXPECT_EQ(pvih->bmiHeader.biWidth, 176);
  EXPECT_EQ(pvih->bmiHeader.biHeight, 144);
  EXPECT_EQ(pvih->bmiHeader.biSizeImage, 76032u);
  EXPECT_EQ(pvih->bmiHeader.biXPelsPerMeter, 100);
  EXPECT_EQ(pvih->AvgTimePerFrame, 0);
  EXPECT_EQ(pmt->lSampleSize, 76032u);
  EXPECT_EQ(caps.guid, FORMAT_VideoInfo);
  EXPECT_EQ(caps.InputSize.cx, 176);
  EXPECT_EQ(caps.MaxCroppingSize.cy, 144);
  // Frame intervals are in 100 ns units: 400000 is 40 ms or 25 frames per second, and 2000000 is
  // 200 ms or 5 frames per second.
  EXPECT_EQ(caps.MinFrameInterval, 400000);
  EXPECT_EQ(caps.MaxFrameInterval, 2000000);
  EXPECT_EQ(caps.MinBitsPerSecond, 2280960);
  EXPECT_EQ(caps.MaxBitsPerSecond, 2280960);
  // Frees the format block together with the structure. The pointer is used again for GetFormat
  // below, so the first type must be released before that.
  DeleteMediaType(pmt);

  // Before anyone sets a format, the pin reports a type 320 pixels wide, not the first or second
  // entry's size by accident of the calls above.
  ASSERT_EQ(pPin->GetFormat(&pmt), S_OK);
  EXPECT_EQ(reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat)->bmiHeader.biWidth, 320);
  DeleteMediaType(pmt);
  EXPECT_EQ(pPin->GetFormat(nullptr), E_POINTER);
}

// Accepts a type only if it is RGB24 with a width and height other than zero. Each refused row
// changes one thing, the subtype with its depth or one side of the picture.
TEST_F(FilterTest, CheckMediaTypeTakesRgb24WithASizeOnly) {
  ASSERT_EQ(Create(), S_OK);
  struct Case {
    GUID subtype;
    LONG w, h;
    WORD bits;
    HRESULT expected;
  } kCases[] = {
      {MEDIASUBTYPE_RGB24, 320, 240, 24, S_OK},         {MEDIASUBTYPE_RGB24, 1280, 720, 24, S_OK},
      {MEDIASUBTYPE_RGB32, 320, 240, 32, E_INVALIDARG}, {MEDIASUBTYPE_YUY2, 320, 240, 16, E_INVALIDARG},
      {MEDIASUBTYPE_RGB24, 0, 240, 24, E_INVALIDARG},   {MEDIASUBTYPE_RGB24, 320, 0, 24, E_INVALIDARG},
  };
  for (const Case& c : kCases) {
    CMediaType mt = VideoType(c.subtype, c.w, c.h, c.bits);
    EXPECT_EQ(Pin()->CheckMediaType(&mt), c.expected) << c.w << "x" << c.h;
  }
  // A type with the right subtype but no format block has no size to read, so it has to be refused
  // before the block is looked at.
  CMediaType noFormat(&MEDIATYPE_Video);
  noFormat.SetSubtype(&MEDIASUBTYPE_RGB24);
  EXPECT_EQ(Pin()->CheckMediaType(&noFormat), E_INVALIDARG);
  // Live with a fixed size, only that size passes.
  m_pFilter->m_bActive = TRUE;
  // The two flags are set by hand to stand for an open camera, which narrows the choice: 640x480
  // would pass in logo mode and is refused now.
  m_pFilter->m_bFixedSize = TRUE;
  CMediaType big = VideoType(MEDIASUBTYPE_RGB24, 640, 480, 24);
  CMediaType fixed = VideoType(MEDIASUBTYPE_RGB24, 320, 240, 24);
  EXPECT_EQ(Pin()->CheckMediaType(&big), E_INVALIDARG);
  EXPECT_EQ(Pin()->CheckMediaType(&fixed), S_OK);
  // Takes back the pretended live state before the fixture destroys the filter, as no camera was
  // opened behind it.
  m_pFilter->m_bActive = FALSE;
}

// SetMediaType passes the negotiated size on to the output fields, the drawing canvas, the logo
// and the frame time, and each of them is checked.
TEST_F(FilterTest, SetMediaTypeSizesOutputCanvasAndFrameTime) {
  ASSERT_EQ(Create(), S_OK);
  struct Case {
    LONG w, h;
    // The canvas never exceeds 640x480 in these cases. 320x240 keeps its size, while 640x481, just
    // one row too many, already gets a 640x480 canvas.
    INT canvasW, canvasH;
  } kCases[] = {{320, 240, 320, 240}, {800, 600, 640, 480}, {640, 481, 640, 480}, {704, 576, 640, 480}};
  for (const Case& c : kCases) {
    CMediaType mt = VideoType(MEDIASUBTYPE_RGB24, c.w, c.h, 24);
    ASSERT_EQ(Pin()->SetMediaType(&mt), S_OK);
    EXPECT_EQ(m_pFilter->m_nOutputWidth, c.w);
    EXPECT_EQ(m_pFilter->m_nOutputHeight, c.h);
    // Three bytes per pixel and no padding: 320 pixels give a stride of 960. The widths used are
    // multiples of four, so rows end on a DWORD boundary anyway.
    EXPECT_EQ(m_pFilter->m_nOutputStride, c.w * 3);
    EXPECT_EQ(m_pFilter->m_nAspectX, c.w);
    INT w = 0;
    INT h = 0;
    m_pFilter->m_FreeHandDrawer.GetCanvasSize(&w, &h);
    EXPECT_EQ(w, c.canvasW);
    EXPECT_EQ(h, c.canvasH);
    // The logo is drawn again at the new size.
    EXPECT_EQ(static_cast<LONG>(m_pFilter->m_pLogo->GetWidth()), c.w);
  }
  // IM mode with the fixed rate in IM (the default) keeps 15 frames per second.
  CMediaType mt30 = VideoType(MEDIASUBTYPE_RGB24, 320, 240, 24, 333333);
  Pin()->SetMediaType(&mt30);
  // The type asks for 333333, about 30 frames per second, but the fixed rate wins and doubles the
  // frame time to 666666.
  EXPECT_EQ(m_pFilter->m_tFrameTime, 666666);
  m_pFilter->SetIMMode(FALSE);
  // The type is set again after leaving IM mode because the frame time is worked out while a type
  // is set. The type's own 333333 is then kept.
  Pin()->SetMediaType(&mt30);
  EXPECT_EQ(m_pFilter->m_tFrameTime, 333333);
}

// The defaults are read from one filter, then the switches are written and a second filter is
// built to pick them up.
TEST_F(FilterTest, RegistrySwitchesAreReadAtConstruction) {
  ASSERT_EQ(Create(), S_OK);
  EXPECT_EQ(m_pFilter->m_bDisplayTracking, 0);
  EXPECT_EQ(m_pFilter->m_bFixedFrameRateInIM, 1);
  // Drops the first filter, so the values checked further down can only come from a new
  // construction.
  m_pHold.Release();

  // Any nonzero value should count as on: 7 is written and the field is expected to hold 1.
  SetSwitch(u"DisplayTracking", 7);
  SetSwitch(u"UseFixedFrameRateInIM", 0);
  ASSERT_EQ(Create(), S_OK);
  EXPECT_EQ(m_pFilter->m_bDisplayTracking, 1);
  EXPECT_EQ(m_pFilter->m_bFixedFrameRateInIM, 0);
  CMediaType mt30 = VideoType(MEDIASUBTYPE_RGB24, 320, 240, 24, 333333);
  Pin()->SetMediaType(&mt30);
  // With the fixed rate switched off, the default IM mode no longer doubles the frame time and the
  // type's 333333 stands.
  EXPECT_EQ(m_pFilter->m_tFrameTime, 333333);
}

// Clients read the pin category to find the capture pin. The answer is one GUID of 16 bytes, and
// sets, ids and buffer sizes that do not fit are told apart by their error codes.
TEST_F(FilterTest, KsPropertySetReportsTheCaptureCategory) {
  ASSERT_EQ(Create(), S_OK);
  CComPtr<IKsPropertySet> pProps;
  ASSERT_EQ(static_cast<IPin*>(Pin())->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&pProps)),
            S_OK);
  BYTE buffer[16] = {};
  DWORD cbReturned = 0;
  // A buffer one byte too short is refused, yet the needed length is still reported so that the
  // caller can try again with 16 bytes.
  EXPECT_EQ(pProps->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, buffer, 15, &cbReturned),
            E_UNEXPECTED);
  EXPECT_EQ(cbReturned, 16u);
  ASSERT_EQ(pProps->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, buffer, 16, &cbReturned), S_OK);
  EXPECT_EQ(std::memcmp(buffer, &PIN_CATEGORY_CAPTURE, 16), 0);
  // With neither a buffer nor a length pointer the call still succeeds, so both pointers have to
  // be tested before they are written.
  EXPECT_EQ(pProps->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, nullptr, 0, nullptr), S_OK);
  // Any GUID other than the pin property set will do as an unknown set. The next call uses the
  // right set with an unknown id and gets a different error.
  EXPECT_EQ(pProps->Get(PIN_CATEGORY_CAPTURE, 0, nullptr, 0, buffer, 16, &cbReturned),
            E_PROP_SET_UNSUPPORTED);
  EXPECT_EQ(pProps->Get(AMPROPSETID_Pin, 1, nullptr, 0, buffer, 16, &cbReturned), E_PROP_ID_UNSUPPORTED);
  EXPECT_EQ(pProps->Set(AMPROPSETID_Pin, 0, nullptr, 0, buffer, 16), E_NOTIMPL);
  DWORD support = 0;
  EXPECT_EQ(pProps->QuerySupported(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, &support), S_OK);
  EXPECT_EQ(support, KSPROPERTY_SUPPORT_GET);
  EXPECT_EQ(pProps->QuerySupported(AMPROPSETID_Pin, 1, &support), E_PROP_ID_UNSUPPORTED);
}

TEST_F(FilterTest, StateChangesWithoutConnection) {
  ASSERT_EQ(Create(), S_OK);
  // Starts with a state that no check below expects, so a GetState that forgot to write its result
  // would be noticed.
  FILTER_STATE state = State_Running;
  EXPECT_EQ(m_pHold->Stop(), S_OK);
  EXPECT_EQ(m_pHold->Pause(), S_OK);
  // VFW_S_CANT_CUE is a success code: a paused live source delivers no sample to cue with. The
  // state must be filled in all the same.
  EXPECT_EQ(m_pHold->GetState(0, &state), VFW_S_CANT_CUE);
  EXPECT_EQ(state, State_Paused);
  EXPECT_EQ(m_pHold->GetState(0, nullptr), E_POINTER);
  EXPECT_EQ(m_pHold->Stop(), S_OK);
  EXPECT_EQ(m_pHold->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);
}

// With no camera behind the filter, the image and camera controls have nothing to act on and
// report not found, while the questions about frame rates still get an answer.
TEST_F(FilterTest, CameraControlsInLogoMode) {
  ASSERT_EQ(Create(), S_OK);
  const HRESULT kNotFound = TxHr(0x80070490);
  LONG a = 0, b = 0, c = 0, d = 0, e = 0;
  CComPtr<IAMVideoProcAmp> pAmp;
  CComPtr<IAMCameraControl> pCamera;
  CComPtr<IKVMotionDetect> pMotion;
  m_pHold->QueryInterface(IID_IAMVideoProcAmp, reinterpret_cast<void**>(&pAmp));
  m_pHold->QueryInterface(IID_IAMCameraControl, reinterpret_cast<void**>(&pCamera));
  m_pHold->QueryInterface(IID_IKVMotionDetect, reinterpret_cast<void**>(&pMotion));
  EXPECT_EQ(pAmp->GetRange(0, &a, &b, &c, &d, &e), kNotFound);
  EXPECT_EQ(pAmp->Set(0, 1, 2), kNotFound);
  EXPECT_EQ(pCamera->Get(0, &a, &b), kNotFound);
  EXPECT_EQ(pMotion->EnableMotionDetect(TRUE), E_FAIL);

  CComPtr<IAMVideoControl> pControl;
  m_pHold->QueryInterface(IID_IAMVideoControl, reinterpret_cast<void**>(&pControl));
  IPin* pPin = Pin();
  LONGLONG llRate = 0;
  // Index 6 is the last of the seven logo sizes. The answer is 30 in frames per second, not a
  // frame interval in 100 ns units.
  EXPECT_EQ(pControl->GetMaxAvailableFrameRate(pPin, 6, SIZE{320, 240}, &llRate), S_OK);
  EXPECT_EQ(llRate, 30);
  EXPECT_EQ(pControl->GetMaxAvailableFrameRate(pPin, 7, SIZE{320, 240}, &llRate), E_INVALIDARG);
  EXPECT_EQ(pControl->GetMaxAvailableFrameRate(nullptr, 0, SIZE{320, 240}, &llRate), E_INVALIDARG);
  // Starts at -1 so that the expected 0 proves the flags were written.
  LONG nFlags = -1;
  EXPECT_EQ(pControl->GetCaps(pPin, &nFlags), S_OK);
  EXPECT_EQ(nFlags, 0);
  EXPECT_EQ(pControl->SetMode(pPin, 0), E_FAIL);
  EXPECT_EQ(pControl->GetCurrentActualFrameRate(pPin, &llRate), S_OK);
  LONG nCount = 0;
  LONGLONG* pList = nullptr;
  ASSERT_EQ(pControl->GetFrameRateList(pPin, 0, SIZE{320, 240}, &nCount, &pList), S_OK);
  EXPECT_EQ(nCount, 1);
  ASSERT_TRUE(pList);
  EXPECT_EQ(pList[0], 30);
  // The list of rates is allocated for the caller, who has to free it with the COM task allocator.
  CoTaskMemFree(pList);
  // A pin of another filter is not ours.
  HRESULT hr = S_OK;
  CUnknown* pOther = CKVWebCamSourceFilter::CreateInstance(nullptr, &hr);
  ASSERT_EQ(hr, S_OK);
  auto* pOtherFilter = static_cast<CKVWebCamSourceFilter*>(pOther);
  // A new object starts with a reference count of zero. This reference keeps it alive for the
  // check, and the matching NonDelegatingRelease destroys it.
  pOtherFilter->NonDelegatingAddRef();
  // The pin is of the right class but belongs to the other filter, so the check has to compare the
  // pin itself and not just its type.
  EXPECT_EQ(pControl->GetCaps(pOtherFilter->m_pPin, &nFlags), E_INVALIDARG);
  pOtherFilter->NonDelegatingRelease();
}

// The host's process name chooses a saturation factor, and a factor other than 256 makes pen
// colours pass through the remapping on their way in.
TEST_F(FilterTest, DrawingColoursAreRemappedInAMessengerHost) {
  ASSERT_EQ(Create(), S_OK);
  struct Case {
    LPCWSTR szHost;
    INT nFactor;
  } kHosts[] = {
      {u"msnmsgr", 180}, {u"MSNMSGR", 180}, {u"msn", 180}, {u"msnmsgr2", 256}, {u"TXVideoChat", 256}};
  // Case does not matter but the whole name has to match: MSNMSGR gets 180, while msnmsgr2 falls
  // back to the neutral 256.
  for (const Case& c : kHosts) EXPECT_EQ(SaturationFactorForHost(c.szHost), c.nFactor);

  EXPECT_EQ(m_pFilter->m_nSaturationFactor, 256);
  EXPECT_FLOAT_EQ(m_pFilter->m_fColorRemapFactor, 160.0f / 180.0f);
  const DWORD dwColour = 0xFF8040C0;
  DWORD dwGot = 0;
  m_pFilter->SetPenColor(&dwColour);
  m_pFilter->GetPenColor(&dwGot);
  EXPECT_EQ(dwGot, dwColour);
  // Sets the messenger factor by hand, since the test's own process has the neutral one.
  m_pFilter->m_nSaturationFactor = 180;
  m_pFilter->SetPenColor(&dwColour);
  m_pFilter->GetPenColor(&dwGot);
  // The colour channels are multiplied by 160/180 and cut to whole numbers, with alpha kept: 0x80
  // is 128 and becomes 113 (0x71), 0x40 becomes 56 (0x38), 0xC0 becomes 170 (0xAA).
  EXPECT_EQ(dwGot, 0xFF7138AAu);
  // The caller's colour is passed by pointer and must not be changed by the remapping.
  EXPECT_EQ(dwColour, 0xFF8040C0u);
  // A factor far out of range cuts the channels instead of overflowing.
  m_pFilter->m_fColorRemapFactor = 1e30f;
  EXPECT_EQ(m_pFilter->RemapColor(0x80FFFFFF) & 0xFF000000, 0x80000000u);
}

// The changed flags tell that a layer has to be drawn again. Choosing a pen alters nothing visible
// and leaves the flag down, a stroke raises it, and reading the time stamp format does not.
TEST_F(FilterTest, SettersThroughTheFilterMarkTheirLayerChanged) {
  ASSERT_EQ(Create(), S_OK);
  EXPECT_EQ(m_pFilter->m_bTimeStampChanged, 0);
  EXPECT_EQ(m_pFilter->m_bDrawingChanged, 1);
  // The flag is up after creation, so it is cleared to make the next change visible.
  m_pFilter->m_bDrawingChanged = 0;
  m_pFilter->SetPenWidth(3);
  const DWORD dwColour = 0xFF00FF00;
  m_pFilter->SetPenColor(&dwColour);
  EXPECT_EQ(m_pFilter->m_bDrawingChanged, 0);
  m_pFilter->BeginPenStroke(0.1f, 0.1f);
  EXPECT_EQ(m_pFilter->m_bDrawingChanged, 1);
  m_pFilter->EnableTimeStamp(1);
  EXPECT_EQ(m_pFilter->m_bTimeStampChanged, 1);
  EXPECT_EQ(m_pFilter->IsTimeStampEnabled(), 1);
  m_pFilter->m_bTimeStampChanged = 0;
  KVTimeStampFormat format = {};
  m_pFilter->GetTimeStampFormat(&format);
  EXPECT_EQ(m_pFilter->m_bTimeStampChanged, 0);
}

// A client's renderer stand-in: samples and their times as they arrive.
class CRecordingGrabber : public ISampleGrabberCB {
 public:
  // The recorder lives on the test's stack, so the reference counts are constants and Release
  // never deletes anything.
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  // Runs on the streaming thread for each sample. The times start at -1 so that a sample without
  // times would show up in the lists.
  HRESULT SampleCB(double, IMediaSample* pSample) override {
    REFERENCE_TIME tStart = -1;
    REFERENCE_TIME tStop = -1;
    pSample->GetTime(&tStart, &tStop);
    BYTE* pData = nullptr;
    pSample->GetPointer(&pData);
    std::lock_guard<std::mutex> hold(m_lock);
    m_Starts.push_back(tStart);
    m_Stops.push_back(tStop);
    m_Sync.push_back(pSample->IsSyncPoint() == S_OK);
    // Copies the first frame only. The sample's buffer goes back to its allocator after the call,
    // so keeping the pointer would not do.
    if (m_Frame.empty()) m_Frame.assign(pData, pData + pSample->GetActualDataLength());
    return S_OK;
  }
  HRESULT BufferCB(double, BYTE*, LONG) override { return S_OK; }
  // The test thread polls this while samples still arrive, hence the lock around reading the size.
  size_t Count() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_Starts.size();
  }

  std::mutex m_lock;
  std::vector<REFERENCE_TIME> m_Starts;
  std::vector<REFERENCE_TIME> m_Stops;
  std::vector<bool> m_Sync;
  std::vector<BYTE> m_Frame;
};

// Streams the logo through grabber and null renderer, then checks the sample times, the sync flags
// and the pixels of the first frame.
TEST_F(FilterTest, LogoFramesCarryTimesAndThePicture) {
  ASSERT_EQ(Create(), S_OK);
  // Outlives the graph, whose grabber releases it last.
  CRecordingGrabber recorder;
  CComPtr<IGraphBuilder> pGraph;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void**>(&pGraph)),
            S_OK);
  CComPtr<IBaseFilter> pGrabberFilter;
  CComPtr<IBaseFilter> pNull;
  ASSERT_EQ(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&pGrabberFilter)),
            S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&pNull)),
            S_OK);
  CComPtr<ISampleGrabber> pGrabber;
  pGrabberFilter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&pGrabber));
  // The 0 selects SampleCB; with 1 the grabber would call BufferCB, which records nothing.
  pGrabber->SetCallback(&recorder, 0);
  ASSERT_EQ(pGraph->AddFilter(m_pHold, u"TX web camera filter"), S_OK);
  ASSERT_EQ(pGraph->AddFilter(pGrabberFilter, u"Grabber"), S_OK);
  ASSERT_EQ(pGraph->AddFilter(pNull, u"Null"), S_OK);

  CMediaType mt = VideoType(MEDIASUBTYPE_RGB24, 176, 144, 24);
  // The format is fixed before the pins are joined, and ConnectDirect puts no converter between
  // them, so the recorded bytes are exactly what the pin delivers.
  ASSERT_EQ(Pin()->SetFormat(&mt), S_OK);
  IPin* pGrabIn = nullptr;
  IPin* pGrabOut = nullptr;
  CComPtr<IEnumPins> pPins;
  pGrabberFilter->EnumPins(&pPins);
  // The grabber lists its input pin first and its output pin second. Each Next call returns a
  // reference, which is released at the end of the test.
  pPins->Next(1, &pGrabIn, nullptr);
  pPins->Next(1, &pGrabOut, nullptr);
  CComPtr<IEnumPins> pNullPins;
  pNull->EnumPins(&pNullPins);
  IPin* pNullIn = nullptr;
  pNullPins->Next(1, &pNullIn, nullptr);
  ASSERT_EQ(pGraph->ConnectDirect(Pin(), pGrabIn, &mt), S_OK);
  ASSERT_EQ(pGraph->ConnectDirect(pGrabOut, pNullIn, nullptr), S_OK);

  CComPtr<IMediaControl> pControl;
  pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl));
  ASSERT_HR_OK(pControl->Run());
  // Waits at most 400 * 10 ms, about 4 seconds, so a graph that delivers nothing fails the count
  // check instead of hanging.
  for (int i = 0; i < 400 && recorder.Count() < 4; ++i) Sleep(10);
  pControl->Stop();
  FILTER_STATE state;
  EXPECT_EQ(m_pHold->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);

  // Has to stop the test when it fails, as the loop below indexes the first four entries.
  ASSERT_GE(recorder.Count(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    // The times start at zero and leave no gap: 0, 333667, 667334, 1001001, each sample stopping
    // where the next one starts.
    EXPECT_EQ(recorder.m_Starts[i], static_cast<REFERENCE_TIME>(i) * 333667);
    EXPECT_EQ(recorder.m_Stops[i], recorder.m_Starts[i] + 333667);
    EXPECT_TRUE(recorder.m_Sync[i]);
  }
  ASSERT_EQ(recorder.m_Frame.size(), 76032u);
  // The picture's top row lands last: the sky of the logo is light, the camera body dark.
  const BYTE* pTop = recorder.m_Frame.data() + 143 * 176 * 3;
  // Compares the sum of the three channels, so the limit means an average brightness above 150.
  EXPECT_GT(pTop[0] + pTop[1] + pTop[2], 3 * 150);
  // Picks row 72 of 144 at column 60, a point on the dark camera body.
  const BYTE* pMiddle = recorder.m_Frame.data() + 72 * 176 * 3 + 60 * 3;
  EXPECT_LT(pMiddle[0] + pMiddle[1] + pMiddle[2], 3 * 120);
  // A frame on its way while the graph stopped counts as delivered though the grabber refused it.
  EXPECT_GE(m_pFilter->m_tLastDeliveredStart, recorder.m_Starts.back());
  // Whichever frame was the last one delivered, its start has to be a whole number of frame times.
  EXPECT_EQ(m_pFilter->m_tLastDeliveredStart % 333667, 0);
  pGrabIn->Release();
  pGrabOut->Release();
  pNullIn->Release();
}

TEST_F(FilterTest, SetFormatWhileRunningIsRefused) {
  ASSERT_EQ(Create(), S_OK);
  CMediaType mt = VideoType(MEDIASUBTYPE_RGB24, 320, 240, 24);
  EXPECT_EQ(Pin()->SetFormat(nullptr), E_POINTER);
  EXPECT_EQ(Pin()->SetFormat(&mt), S_OK);
  // Run works without a connection or a graph, which is enough to test the refusal. The same type
  // was accepted one line earlier, so only the state can be the cause.
  m_pHold->Run(0);
  EXPECT_EQ(Pin()->SetFormat(&mt), E_UNEXPECTED);
  m_pHold->Stop();
}
