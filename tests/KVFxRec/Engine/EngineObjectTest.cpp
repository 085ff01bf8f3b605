// The engine object: its interfaces, start-up and shut-down, its registry switches and its trace,
// and what the graph operations answer while no graph runs.
#include <gtest/gtest.h>

#include <string>

#include "platform/com/moniker.h"
#include "tests/KVFxRec/Engine/EngineFixture.h"
#include "tests/support/hresult.h"
#include "tests/support/sandbox.h"

using kvtest::CameraConfig;
using kvtest::KVFxRecTest;
using kvtest::LastCamera;
using kvtest::LastWriter;

namespace {

// Checks the engine as a COM object and as a small state machine, without running a graph. The
// tests drive it through the client interface, then look at its fields, its trace and the fake
// camera and writer it holds. Most follow the order Make, Initialize, calls, Uninitialize;
// registry switches, fake classes and camera settings are put in place before the step that reads
// them. The table lists the interfaces that must all lead to one object.
const GUID* const kEngineInterfaces[] = {
    &IID_IKVFxRec,
    &IID_IKVFxRecWebCameraProperty,
    &IID_IKVFxRecEffectSetting,
    &IID_IKVFxRecStillStreamConfig,
    &IID_IKVFxRecTimeStampMaker,
    &IID_IKVFxRecFreeHandDrawer,
    &IID_IKVMotionDetect,
};

}  // namespace

TEST_F(KVFxRecTest, EveryInterfaceAnswersEveryOtherAndTheyShareOneCount) {
  Make();
  IUnknown* pIdentity = nullptr;
  // COM identity rests on IUnknown: whichever interface is asked, the pointer returned for it must
  // be this one.
  ASSERT_EQ(S_OK, m_pRec->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pIdentity)));
  for (const GUID* pFrom : kEngineInterfaces) {
    IUnknown* pFromItf = nullptr;
    ASSERT_EQ(S_OK, m_pRec->QueryInterface(*pFrom, reinterpret_cast<void**>(&pFromItf)));
    // Every ordered pair is tried, 7 x 7 = 49, including an interface asked for itself.
    for (const GUID* pTo : kEngineInterfaces) {
      IUnknown* pTo_ = nullptr;
      ASSERT_EQ(S_OK, pFromItf->QueryInterface(*pTo, reinterpret_cast<void**>(&pTo_)));
      IUnknown* pBack = nullptr;
      ASSERT_EQ(S_OK, pTo_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pBack)));
      EXPECT_EQ(pIdentity, pBack);
      // Each successful query added a reference, so each pointer is released in its turn; a leak
      // here would keep the engine alive after the test.
      pBack->Release();
      pTo_->Release();
    }
    pFromItf->Release();
  }
  // One count: a reference taken through one interface is given back through another.
  IKVFxRecFreeHandDrawer* pDrawer = nullptr;
  ASSERT_EQ(S_OK, m_pRec->QueryInterface(IID_IKVFxRecFreeHandDrawer, reinterpret_cast<void**>(&pDrawer)));
  // With n as the count after this AddRef, releasing through the motion interface must give n - 1
  // and through the drawer n - 2. The last Release on pIdentity gives back the query that obtained
  // it.
  const ULONG cAfterQuery = pIdentity->AddRef();
  EXPECT_EQ(cAfterQuery - 1, static_cast<IKVMotionDetect*>(m_pEngine)->Release());
  EXPECT_EQ(cAfterQuery - 2, pDrawer->Release());
  pIdentity->Release();

  // A pointer that is not null on entry shows that a refused query clears the output.
  void* pv = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_NOINTERFACE, m_pRec->QueryInterface(IID_ISetWebCameraProperty, &pv));
  EXPECT_EQ(nullptr, pv);
  EXPECT_EQ(E_POINTER, m_pRec->QueryInterface(IID_IKVFxRec, nullptr));
}

TEST_F(KVFxRecTest, InitializeHoldsTheCameraTheWriterAndAWindow) {
  KVFxRec* pEngine = Make();
  ASSERT_EQ(S_OK, m_pRec->Initialize());
  ASSERT_TRUE(LastCamera());
  ASSERT_TRUE(LastWriter());
  EXPECT_TRUE(pEngine->m_pIKVWebCamVCap);
  EXPECT_TRUE(pEngine->m_pIKVVideoProcAmp);
  EXPECT_TRUE(IsWindow(pEngine->m_hMessageWnd));
  EXPECT_TRUE(pEngine->m_hDevNotify);
  // The overlay surface is held while initialised.
  EXPECT_TRUE(pEngine->m_pOverlay);
  EXPECT_TRUE(Traced("CreateSurface : hr = 0x0"));
  // A second Initialize keeps the instance it holds.
  kvtest::CFakeCamera* pFirst = LastCamera();
  EXPECT_EQ(S_FALSE, m_pRec->Initialize());
  EXPECT_EQ(pFirst, LastCamera());

  // The handle is copied while the engine still holds the window, so that its destruction can be
  // checked afterwards.
  HWND hWnd = pEngine->m_hMessageWnd;
  EXPECT_EQ(S_OK, m_pRec->Uninitialize());
  EXPECT_FALSE(IsWindow(hWnd));
  EXPECT_FALSE(pEngine->m_pOverlay);
  EXPECT_FALSE(LastCamera()) << "the camera was released";
  EXPECT_FALSE(LastWriter()) << "the writer was released";
}

TEST_F(KVFxRecTest, EachStartUpFailureIsLoggedAndLeavesWhatWasObtained) {
  struct Case {
    const char* szName;
    bool bCamera;
    bool bWriter;
    const GUID* pRefused;
    const char* szLog;
    bool bHoldsCamera;
  };
  // The rows follow the start-up as it gets further: the camera object, then its interfaces, then
  // the writer. 0x80004002 is E_NOINTERFACE, which a refused query gives; for an unregistered
  // class the text stops before the code, so any failure code fits.
  const Case cases[] = {
      {"camera not registered", false, true, nullptr,
       "CoCreateInstance for ISetWebCameraProperty failed with code 0x", false},
      {"no IBaseFilter", true, true, &IID_IBaseFilter,
       "QueryInterface of IBaseFilter from ISetWebCameraProperty failed with code 0x80004002", true},
      {"no IWebCamEffectSetting", true, true, &IID_IWebCamEffectSetting,
       "QueryInterface of IWebCamEffectSetting from ISetWebCameraProperty failed with code 0x80004002", true},
      {"no IStillStreamConfig", true, true, &IID_IStillStreamConfig,
       "QueryInterface of IStillStreamConfig from ISetWebCameraProperty failed with code 0x80004002", true},
      {"no ITimeStampMaker", true, true, &IID_ITimeStampMaker,
       "QueryInterface of ITimeStampMaker from ISetWebCameraProperty failed with code 0x80004002", true},
      {"no IFreeHandDrawer", true, true, &IID_IFreeHandDrawer,
       "QueryInterface of IFreeHandDrawer from ISetWebCameraProperty failed with code 0x80004002", true},
      {"no IKVMotionDetect", true, true, &IID_IKVMotionDetect,
       "QueryInterface of IKVMotionDetect from ISetWebCameraProperty failed with code 0x80004002", true},
      {"writer not registered", true, false, nullptr, "CoCreateInstance for IKVWMVDump failed with code 0x",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    // The configuration is shared between rows, so it is made new each time; otherwise the
    // refusals of earlier rows would add up.
    CameraConfig() = kvtest::FakeCameraConfig();
    if (c.pRefused) CameraConfig().refused.push_back(*c.pRefused);
    // The classes are set up before Initialize because that is where the engine creates the camera
    // and the writer.
    UseClasses(c.bCamera, c.bWriter);
    KVFxRec* pEngine = Make();
    TakeTrace();
    const HRESULT hr = m_pRec->Initialize();
    EXPECT_HR_FAILED(hr) << std::hex << hr;
    bool bLogged = false;
    // Matches the start of a line only, over the whole trace, because other lines may come before
    // or after the failure.
    for (const std::string& line : TakeTrace()) bLogged = bLogged || line.rfind(c.szLog, 0) == 0;
    EXPECT_TRUE(bLogged) << c.szLog;
    // A failed start keeps the camera it already obtained, and Uninitialize has to release it;
    // only the first row has none.
    EXPECT_EQ(c.bHoldsCamera, pEngine->m_pIKVWebCamProperty != nullptr);
    EXPECT_FALSE(pEngine->m_hMessageWnd) << "no window before the writer is there";
    EXPECT_EQ(nullptr, pEngine->m_pIKVWMVDump);
    EXPECT_EQ(S_OK, m_pRec->Uninitialize());
    EXPECT_FALSE(pEngine->m_pIKVWebCamProperty);
    EXPECT_FALSE(LastCamera());
    // Releases this row's engine before the next row makes its own.
    m_pRec.Release();
  }
}

TEST_F(KVFxRecTest, AStartUpRetriedAfterAFailureStartsOver) {
  // With the writer missing, the first start fails after the camera was made, which leaves the
  // engine half started.
  UseClasses(true, false);
  KVFxRec* pEngine = Make();
  ASSERT_HR_FAILED(m_pRec->Initialize());
  ASSERT_TRUE(LastCamera());
  UseClasses(true, true);
  // S_OK and not S_FALSE: an engine left half started does not count as initialised, so a retry
  // really runs.
  ASSERT_EQ(S_OK, m_pRec->Initialize());
  EXPECT_TRUE(pEngine->m_pIKVWMVDump);
  EXPECT_TRUE(IsWindow(pEngine->m_hMessageWnd));
  EXPECT_EQ(S_OK, m_pRec->Uninitialize());
  EXPECT_FALSE(LastCamera()) << "the first camera went at the retry, the second at Uninitialize";
}

TEST_F(KVFxRecTest, WithoutThePinOrTheProcAmpOnlyTheirOperationsFail) {
  // Both are set before Initialize, which looks for the pin and the proc amp. Their absence is
  // logged but does not fail the start.
  CameraConfig().bNoPin = true;
  CameraConfig().bNoProcAmp = true;
  Make();
  TakeTrace();
  ASSERT_EQ(S_OK, m_pRec->Initialize());
  const std::vector<std::string> trace = TakeTrace();
  // Searches one saved copy of the trace, since both lines come from the same Initialize and
  // reading the store empties it.
  auto logged = [&trace](const std::string& prefix) {
    for (const std::string& line : trace)
      if (line.rfind(prefix, 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(logged("Find output pin from m_pIKVWebCamSource failed with code 0x"));
  EXPECT_TRUE(
      logged("QueryInterface of IAMVideoProcAmp from ISetWebCameraProperty failed with code 0x80004002"));
  int n = 0;
  LONG l = 0;
  EXPECT_EQ(E_FAIL, m_pRec->EnumVideoCap());
  EXPECT_EQ(E_FAIL, m_pRec->GetVideoCap(&n));
  EXPECT_EQ(E_FAIL, m_pRec->SetVideoCap(0));
  // One variable serves for several outputs, as the call must fail and its values are not looked
  // at.
  EXPECT_EQ(E_FAIL, m_pRec->GetVideoProcAmp(VideoProcAmp_Brightness, &l, &l));
  EXPECT_EQ(E_FAIL, m_pRec->SetVideoProcAmp(VideoProcAmp_Brightness, 1, 0));
  EXPECT_EQ(E_FAIL, m_pRec->GetVideoProcAmpRange(VideoProcAmp_Brightness, &l, &l, &l, &l, &l));
}

TEST_F(KVFxRecTest, ProcAmpCallsReachTheCamera) {
  Make();
  LONG lMin = -1, lMax = -1, lStep = -1, lDefault = -1, lFlags = -1, lValue = -1;
  // The same setter that works below fails while no camera is held.
  EXPECT_EQ(E_FAIL, m_pRec->SetVideoProcAmp(VideoProcAmp_Brightness, 10, VideoProcAmp_Flags_Manual));
  ASSERT_EQ(S_OK, m_pRec->Initialize());
  ASSERT_EQ(S_OK,
            m_pRec->GetVideoProcAmpRange(VideoProcAmp_Brightness, &lMin, &lMax, &lStep, &lDefault, &lFlags));
  EXPECT_EQ(0, lMin);
  EXPECT_EQ(255, lMax);
  EXPECT_EQ(S_OK, m_pRec->SetVideoProcAmp(VideoProcAmp_Brightness, 42, VideoProcAmp_Flags_Manual));
  EXPECT_EQ(S_OK, m_pRec->GetVideoProcAmp(VideoProcAmp_Brightness, &lValue, &lFlags));
  EXPECT_EQ(42, lValue);
  // The fake camera does not know contrast, and its own error code must reach the client
  // unchanged.
  EXPECT_EQ(E_PROP_ID_UNSUPPORTED, m_pRec->SetVideoProcAmp(VideoProcAmp_Contrast, 1, 0));
}

TEST_F(KVFxRecTest, AResetKeepsTheClientsSettings) {
  KVFxRec* pEngine = Make();
  const std::string wav = (txtest::SandboxDir() / "Silent.wav").string();
  // The path setter accepts only a file that exists, so one is written first; its content does not
  // matter to the setter.
  txtest::WriteFile(wav, "RIFF");
  const std::u16string wavPath = tx::FromUtf8(wav);
  ASSERT_EQ(S_OK, m_pRec->Initialize());
  // Made-up handle values, not windows. They are only stored and compared, so nothing here may
  // draw or send messages to them.
  HWND hNotify = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
  HWND hVideo = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5678));
  EXPECT_EQ(S_OK, m_pRec->SetNotifyWindow(hNotify));
  EXPECT_EQ(S_OK, m_pRec->SetVideoWindow(hVideo));
  // The twelve numbers in these three calls all differ, so a value stored in the wrong field
  // shows. Below, 3 is the third argument here, 8 the fourth of the source call and 11 the third
  // of the destination call.
  EXPECT_EQ(S_OK, m_pRec->SetVideoWindowPosition(1, 2, 3, 4));
  EXPECT_EQ(S_OK, m_pRec->SetSourcePosition(5, 6, 7, 8));
  EXPECT_EQ(S_OK, m_pRec->SetDestinationPosition(9, 10, 11, 12));
  EXPECT_EQ(S_OK, m_pRec->SetSilentWavPath(wavPath.c_str()));
  EXPECT_EQ(S_OK, m_pRec->SetVideoRenderer(2));
  EXPECT_EQ(S_OK, m_pRec->SetBoundarySize(104857600));
  // This is 2 to the power of 32; a value cut to 32 bits anywhere on the way would come back as 0.
  EXPECT_EQ(S_OK, m_pRec->SetSplitSize(4294967296LL));
  KVWMVDumpProfile profile{};
  lstrcpynW(profile.wszOutputFileName, u"/tmp/clip.wmv", 260);
  profile.dwProfileKind = 1;
  profile.dwVBitrate = 500000;
  EXPECT_EQ(S_OK, m_pRec->SetProfile(&profile));

  // The reset is this pair of calls on the same engine object. The settings live in the engine and
  // not in the camera or writer, which are released and made again.
  ASSERT_EQ(S_OK, m_pRec->Uninitialize());
  ASSERT_EQ(S_OK, m_pRec->Initialize());
  EXPECT_EQ(hNotify, pEngine->m_hNotifyWnd);
  EXPECT_EQ(hVideo, pEngine->m_hVideoWnd);
  EXPECT_EQ(3, pEngine->m_nVideoWidth);
  EXPECT_EQ(8, pEngine->m_nSourceHeight);
  EXPECT_EQ(11, pEngine->m_nDestinationWidth);
  EXPECT_EQ(wavPath, pEngine->m_szSilentWavPath);
  EXPECT_EQ(2, pEngine->m_nRendererType);
  EXPECT_EQ(104857600, pEngine->m_llBoundarySize);
  EXPECT_EQ(4294967296LL, pEngine->m_llSplitSize);
  EXPECT_EQ(std::u16string(u"/tmp/clip.wmv"), pEngine->m_Profile.wszOutputFileName);
  EXPECT_EQ(500000u, pEngine->m_Profile.dwVBitrate);
}

TEST_F(KVFxRecTest, TheTraceIsWrappedAndCutOrNotFormattedAtAll) {
  // With the switch off, neither the start-up nor a direct Log call may leave a line.
  Make(false);
  ASSERT_EQ(S_OK, m_pRec->Initialize());
  m_pEngine->Log(u"%s", u"anything");
  EXPECT_TRUE(TakeTrace().empty());
  m_pRec.Release();

  KVFxRec* pEngine = Make(true);
  {
    // The lock is held only for this block. The sink takes the same lock when Log is called, so
    // keeping it would block the test for good.
    std::lock_guard<std::mutex> lock(m_traceLock);
    m_trace.clear();
  }
  pEngine->Log(u"Value %d", 7);
  // 600 characters are more than a line takes: the checks below want 522 of them, followed
  // directly by the closing part.
  pEngine->Log(u"%s", std::u16string(600, u'x').c_str());
  // The raw store is read here instead of TakeTrace, which strips the wrapping being checked. No
  // Log call may follow while this lock is held.
  std::lock_guard<std::mutex> lock(m_traceLock);
  // One entry for each Log call: the wrapping and the text arrive at the sink together.
  ASSERT_EQ(2u, m_trace.size());
  const std::string& first = m_trace[0];
  EXPECT_EQ(0u, first.rfind("[KVFxRec] Value 7 [", 0)) << first;
  EXPECT_EQ("]\n", first.substr(first.size() - 2));
  EXPECT_NE(std::string::npos, m_trace[1].find(std::string(522, 'x') + " ["));
  EXPECT_EQ(std::string::npos, m_trace[1].find(std::string(523, 'x')));
}

TEST_F(KVFxRecTest, SetSilentWavPathTakesOnlyAFileThatExists) {
  KVFxRec* pEngine = Make();
  TakeTrace();
  EXPECT_EQ(E_INVALIDARG, m_pRec->SetSilentWavPath(u"/nowhere/silent.wav"));
  EXPECT_TRUE(Traced("The Path Specified for silent.wav does not exist(/nowhere/silent.wav)"));
  // A null path is refused like a missing file, and after both refusals the default name is still
  // in place.
  EXPECT_EQ(E_INVALIDARG, m_pRec->SetSilentWavPath(nullptr));
  EXPECT_EQ(std::u16string(u"Silent.wav"), pEngine->m_szSilentWavPath);
}

TEST_F(KVFxRecTest, TheRegistryRendererWinsOverTheClients) {
  Make();
  // 7 and -1 are outside the accepted renderer types and must leave the default of 0.
  EXPECT_EQ(E_UNEXPECTED, m_pRec->SetVideoRenderer(7));
  EXPECT_EQ(E_UNEXPECTED, m_pRec->SetVideoRenderer(-1));
  EXPECT_EQ(0, m_pEngine->m_nRendererType);
  EXPECT_EQ(S_OK, m_pRec->SetVideoRenderer(3));
  EXPECT_EQ(3, m_pEngine->m_nRendererType);
  m_pRec.Release();

  // Written before Make, since the new engine already has the value when Make returns.
  kvtest::SetEngineSwitch(u"PreferedVideoRenderer", 1);
  KVFxRec* pEngine = Make();
  EXPECT_EQ(1, pEngine->m_nRendererType);
  // S_FALSE tells the client that its choice was valid but not used, because the registry value
  // stays in force.
  EXPECT_EQ(S_FALSE, m_pRec->SetVideoRenderer(3));
  EXPECT_EQ(1, pEngine->m_nRendererType);
}

TEST_F(KVFxRecTest, SizesAndTheProfileAreCheckedAndCopied) {
  KVFxRec* pEngine = Make();
  EXPECT_EQ(E_INVALIDARG, m_pRec->SetBoundarySize(-1));
  // The default is 50 x 1,048,576 bytes; a refused negative size leaves it, while 0 is accepted
  // below.
  EXPECT_EQ(52428800, pEngine->m_llBoundarySize);
  EXPECT_EQ(S_OK, m_pRec->SetBoundarySize(0));
  EXPECT_EQ(0, pEngine->m_llBoundarySize);
  // One below the smallest split size accepted, which is 10,000,000. The field starts at 0 and
  // stays there after both refusals.
  EXPECT_EQ(E_INVALIDARG, m_pRec->SetSplitSize(9999999));
  EXPECT_EQ(E_INVALIDARG, m_pRec->SetSplitSize(-20000000));
  EXPECT_EQ(0, pEngine->m_llSplitSize);
  EXPECT_EQ(S_OK, m_pRec->SetSplitSize(10000000));
  EXPECT_EQ(10000000, pEngine->m_llSplitSize);

  // The sizes above are taken without a start; from here the writer is needed, as SetProfile
  // passes the record on to it.
  ASSERT_EQ(S_OK, m_pRec->Initialize());
  KVWMVDumpProfile profile{};
  lstrcpynW(profile.wszOutputFileName, u"/videos/a.wmv", 260);
  profile.dwProfileKind = 1;
  profile.nOutputWidth = 640;
  profile.dwVBitrate = 700000;
  profile.dwAChannels = 2;
  ASSERT_EQ(S_OK, m_pRec->SetProfile(&profile));
  // Kind 0 moves the file, the kind, the flag and the size, but not the encoder settings.
  KVWMVDumpProfile other{};
  lstrcpynW(other.wszOutputFileName, u"/videos/b.wmv", 260);
  other.dwProfileFlag = 5;
  other.nOutputWidth = 320;
  other.dwVBitrate = 1;
  ASSERT_EQ(S_OK, m_pRec->SetProfile(&other));
  EXPECT_EQ(std::u16string(u"/videos/b.wmv"), pEngine->m_Profile.wszOutputFileName);
  EXPECT_EQ(std::u16string(u"/videos/b.wmv"), pEngine->m_szCurrentOutputFile);
  EXPECT_EQ(0u, pEngine->m_Profile.dwProfileKind);
  EXPECT_EQ(5u, pEngine->m_Profile.dwProfileFlag);
  EXPECT_EQ(320, pEngine->m_Profile.nOutputWidth);
  // 700000 and 2 channels come from the first record; the second carried 1 and 0 and must not
  // replace them.
  EXPECT_EQ(700000u, pEngine->m_Profile.dwVBitrate);
  EXPECT_EQ(2u, pEngine->m_Profile.dwAChannels);
  // The writer gets each record as given.
  ASSERT_EQ(2u, LastWriter()->m_Profiles.size());
  // Here the writer and the engine differ on purpose: the writer received a bit rate of 1 while
  // the engine kept 700000.
  EXPECT_EQ(1u, LastWriter()->m_Profiles[1].dwVBitrate);
  EXPECT_EQ(E_POINTER, m_pRec->SetProfile(nullptr));

  LONGLONG llInterval = 0;
  EXPECT_EQ(S_OK, m_pRec->SetInterval(50000000));
  EXPECT_EQ(S_OK, m_pRec->GetInterval(&llInterval));
  EXPECT_EQ(50000000, llInterval);
  ASSERT_EQ(S_OK, m_pRec->Uninitialize());
  // Unlike the sizes, the interval can be set or read only while the engine is initialised.
  EXPECT_EQ(E_FAIL, m_pRec->SetInterval(1));
  EXPECT_EQ(E_FAIL, m_pRec->GetInterval(&llInterval));
}

// Before any graph runs, the preview, recording and window operations answer as an idle engine.
TEST_F(KVFxRecTest, AnIdleEngineAnswersItsGraphOperations) {
  Make();
  ASSERT_EQ(S_OK, m_pRec->Initialize());
  TakeTrace();
  struct Case {
    const char* szName;
    // Lambdas without captures convert to plain function pointers, so each row can hold its own
    // call.
    HRESULT (*pfnCall)(IKVFxRec*);
    HRESULT hrWant;
    const char* szLog;
  };
  // Stopping something that is not running is harmless and answers S_FALSE, while starting,
  // resuming or pausing without the right state is an error. A null text means that only the
  // result is checked.
  const Case cases[] = {
      {"StopPreview", [](IKVFxRec* p) { return p->StopPreview(); }, S_FALSE, "Preview is already stopped"},
      {"StopSeamlessPreview", [](IKVFxRec* p) { return p->StopSeamlessPreview(); }, S_FALSE,
       "Preview is already stopped"},
      {"StopRecord", [](IKVFxRec* p) { return p->StopRecord(); }, S_FALSE, "Record is already stopped"},
      {"StopSeamlessRecord", [](IKVFxRec* p) { return p->StopSeamlessRecord(); }, S_FALSE,
       "Record is already stopped"},
      {"StopIntervalRecord", [](IKVFxRec* p) { return p->StopIntervalRecord(); }, S_FALSE,
       "Record is already stopped"},
      {"StartSeamlessRecord", [](IKVFxRec* p) { return p->StartSeamlessRecord(1); }, E_UNEXPECTED,
       "Can not start record when KVFxRec is not doing seamless previewing( 0, 0 )"},
      {"StartIntervalRecord", [](IKVFxRec* p) { return p->StartIntervalRecord(1); }, E_UNEXPECTED,
       "Can not start record when KVFxRec is not doing seamless previewing( 0, 0 )"},
      {"StartRecord before a profile", [](IKVFxRec* p) { return p->StartRecord(0); }, E_FAIL, nullptr},
      {"UpdateVideoWindow", [](IKVFxRec* p) { return p->UpdateVideoWindow(); }, E_UNEXPECTED, nullptr},
      {"ResumeGraph", [](IKVFxRec* p) { return p->ResumeGraph(); }, E_FAIL, "Graph is empty now"},
      {"PauseGraph", [](IKVFxRec* p) { return p->PauseGraph(); }, E_FAIL, "Graph is not running"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    EXPECT_EQ(c.hrWant, c.pfnCall(m_pRec));
    if (c.szLog) {
      EXPECT_TRUE(Traced(c.szLog));
    }
    // Starts from -1 so that both values must really be written. Asked after each row, so a
    // refused operation that still changed the state or mode is caught at once.
    int nStatus = -1, nMode = -1;
    EXPECT_EQ(S_OK, m_pRec->GetCurrentState(&nStatus));
    EXPECT_EQ(S_OK, m_pRec->GetCurrentMode(&nMode));
    EXPECT_EQ(0, nStatus);
    EXPECT_EQ(0, nMode);
  }
  EXPECT_EQ(E_POINTER, m_pRec->GetCurrentState(nullptr));
  EXPECT_EQ(E_POINTER, m_pRec->GetCurrentMode(nullptr));
}

TEST_F(KVFxRecTest, AnEngineDroppedWhileInitialisedLeavesNothingBehind) {
  KVFxRec* pEngine = Make();
  ASSERT_EQ(S_OK, m_pRec->Initialize());
  // Saved now, because pEngine must not be used once the last reference is gone.
  HWND hWnd = pEngine->m_hMessageWnd;
  EXPECT_EQ(pEngine, KVFxRec::GetCurrentEngine());
  // The last reference goes without Uninitialize, so destroying the engine must itself close the
  // window, release the camera and clear the current engine.
  m_pRec.Release();
  EXPECT_FALSE(IsWindow(hWnd));
  EXPECT_FALSE(LastCamera());
  EXPECT_EQ(nullptr, KVFxRec::GetCurrentEngine());
}

TEST_F(KVFxRecTest, AnExposedGraphIsInTheRunningObjectTableWhileTheEngineLives) {
  // Must come before Make: the graph is entered in the table while the engine is made, without an
  // Initialize.
  kvtest::SetEngineSwitch(u"ExposeGraph", 1);
  KVFxRec* pEngine = Make();
  EXPECT_TRUE(Traced("AddGraphToRot return 0x0"));
  EXPECT_NE(0u, pEngine->m_dwRotRegister);
  // Kept in a local, since the field disappears with the engine on the next line.
  const DWORD dwCookie = pEngine->m_dwRotRegister;
  m_pRec.Release();
  // The engine revoked its entry: the cookie names nothing any more.
  CComPtr<IRunningObjectTable> pTable;
  ASSERT_EQ(S_OK, GetRunningObjectTable(0, &pTable));
  EXPECT_HR_FAILED(pTable->Revoke(dwCookie));
}

namespace {

// An outer object that keeps the engine as its inner part and counts what reaches it.
class OuterObject : public IUnknown {
 public:
  // IUnknown gets the outer object's own identity; all else goes to the inner part. m_pInner must
  // be set before any other interface is asked for.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    ++m_nQueries;
    if (riid == IID_IUnknown) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    return m_pInner->QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return static_cast<ULONG>(++m_nRefs); }
  // Does not delete at zero: the object lives on the test's stack, and the count is there only to
  // be read.
  ULONG Release() override { return static_cast<ULONG>(--m_nRefs); }
  IUnknown* m_pInner = nullptr;
  int m_nQueries = 0;
  int m_nRefs = 1;
};

}  // namespace

TEST_F(KVFxRecTest, AnAggregatedEngineHandsItsIUnknownCallsToTheOuterObject) {
  OuterObject outer;
  HRESULT hr = S_OK;
  CUnknown* pObject = KVFxRec::CreateInstance(&outer, &hr);
  ASSERT_EQ(S_OK, hr);
  // The outer object needs the engine's non-delegating IUnknown, as every other interface would
  // send its calls straight back to the outer object.
  outer.m_pInner = pObject->GetNonDelegatingUnknown();
  // The outer object's hold on the engine, the only one in the engine's own count.
  outer.m_pInner->AddRef();

  IKVFxRecTimeStampMaker* pTimeStamp = nullptr;
  ASSERT_EQ(S_OK, outer.QueryInterface(IID_IKVFxRecTimeStampMaker, reinterpret_cast<void**>(&pTimeStamp)));
  // Baselines taken after the first query, so the checks below see only what passes through the
  // engine's interface.
  const int nRefs = outer.m_nRefs;
  const int nQueries = outer.m_nQueries;
  IUnknown* pIdentity = nullptr;
  ASSERT_EQ(S_OK, pTimeStamp->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pIdentity)));
  EXPECT_EQ(static_cast<IUnknown*>(&outer), pIdentity);
  // One more query at the outer object proves that the engine passed the call on and did not
  // answer it itself.
  EXPECT_EQ(nQueries + 1, outer.m_nQueries);
  pIdentity->Release();
  pTimeStamp->AddRef();
  EXPECT_EQ(nRefs + 1, outer.m_nRefs);
  pTimeStamp->Release();
  // The first of these two releases undoes the AddRef above, the second gives back the query for
  // pTimeStamp.
  pTimeStamp->Release();
  // Reaches 0, which shows that the references taken through pTimeStamp were counted by the outer
  // object and not by the engine.
  EXPECT_EQ(0u, outer.m_pInner->Release());
}

TEST_F(KVFxRecTest, TheMessageWindowHearsOfCaptureDevicesWhileInitialised) {
  const char16_t kPath[] =
      u"\\\\?\\usb#vid_046d&pid_0825&mi_00#1#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";
  Make();
  // The result tells whether a listener took the message: 0 before Initialize, 1 while the
  // engine's window is registered.
  EXPECT_EQ(0, tx::BroadcastDeviceChange(DBT_DEVICEARRIVAL, KSCATEGORY_CAPTURE, kPath));
  ASSERT_EQ(S_OK, m_pRec->Initialize());
  EXPECT_EQ(1, tx::BroadcastDeviceChange(DBT_DEVICEARRIVAL, KSCATEGORY_CAPTURE, kPath));
  EXPECT_EQ(0, tx::BroadcastDeviceChange(DBT_DEVICEARRIVAL, KSCATEGORY_VIDEO, kPath))
      << "capture devices only";
  ASSERT_EQ(S_OK, m_pRec->Uninitialize());
  // Sent after Uninitialize, this must reach nobody, so the registration has to end together with
  // the window.
  EXPECT_EQ(0, tx::BroadcastDeviceChange(DBT_DEVICEREMOVECOMPLETE, KSCATEGORY_CAPTURE, kPath));
}
