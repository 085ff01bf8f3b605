// The engine's mirrors of the camera's interfaces: every slot reaches the same slot of the camera
// with the same arguments and gives back its answer, and fails without a camera.
#include <gtest/gtest.h>

#include "tests/KVFxRec/Engine/EngineFixture.h"

using kvtest::AllSlots;
using kvtest::CameraConfig;
using kvtest::KVFxRecTest;
using kvtest::LastCamera;
using kvtest::Slot;
using kvtest::SlotArgs;
using kvtest::SlotCall;

namespace {

// What a slot answers without a camera.
long long NoCameraAnswer(const Slot& slot) {
  // Slots of the kResult kind can report the missing camera through their code. The other kinds
  // have no room for an error and give 0.
  return slot.eKind == kvtest::kResult ? E_FAIL : 0;
}

// A scripted answer of the camera that no other row gives.
long long ScriptedAnswer(const Slot& slot, int nRow) {
  switch (slot.eKind) {
    case kvtest::kResult:
      // The severity bit is clear, so these are success codes, yet none equals S_OK. Row 3 gives
      // 0x00040003, and a proxy that flattened the answer to S_OK or E_FAIL would be caught.
      return 0x00040000 + nRow;
    case kvtest::kByte:
      // Stays within 1 to 200, so it fits a byte and is never the 0 given without a camera: row
      // 199 gives 200 and row 200 gives 1 again.
      return nRow % 200 + 1;
    case kvtest::kInt:
      // Too large for a byte, so an answer cut down on its way back would not match.
      return 5000 + nRow;
    default:
      return 0;
  }
}

}  // namespace

TEST_F(KVFxRecTest, EverySlotForwardsWhileTheCameraIsHeldAndFailsOtherwise) {
  Make();
  // Taken once, before there is a camera, and used in all three phases. The same pointers must
  // start to forward when the camera arrives and stop when it goes.
  kvtest::CameraInterfaces proxies = Proxies();
  SlotArgs args(false);
  // Calls every slot in table order and expects the answer for no camera. The table's order also
  // fixes the order of the two trace lines checked at the end.
  auto expectNoCamera = [&](const char* szPhase) {
    for (size_t i = 0; i < AllSlots().size(); ++i) {
      const Slot& slot = AllSlots()[i];
      SCOPED_TRACE(std::string(szPhase) + " " + slot.szName);
      args.Reset(static_cast<int>(i));
      const SlotCall call = slot.pfnCall(proxies, args);
      EXPECT_EQ(NoCameraAnswer(slot), call.llValue);
    }
    // Only two slots trace without a camera, each its first line.
    std::vector<std::string> trace = TakeTrace();
    // This must be an ASSERT: with fewer than two lines the indexing below would run past the end.
    ASSERT_EQ(2u, trace.size());
    // rfind with position 0 tests for a prefix, so the argument traced after the name is left open
    // here.
    EXPECT_EQ(0u, trace[0].rfind("SetIMMode ", 0)) << trace[0];
    EXPECT_EQ("EnumVideoDevice begin", trace[1]);
  };
  // The trace must be empty before each phase, because the lambda counts its lines exactly.
  TakeTrace();
  expectNoCamera("before Initialize");

  ASSERT_EQ(S_OK, m_pRec->Initialize());
  kvtest::CFakeCamera* pCamera = LastCamera();
  ASSERT_TRUE(pCamera);
  // Raised after Initialize and dropped before Uninitialize, so scripting covers the loop alone.
  pCamera->m_bScripted = true;
  for (size_t i = 0; i < AllSlots().size(); ++i) {
    const Slot& slot = AllSlots()[i];
    SCOPED_TRACE(slot.szName);
    args.Reset(static_cast<int>(i));
    pCamera->m_llNextResult = ScriptedAnswer(slot, static_cast<int>(i));
    // The camera may have been called before this row, so the check compares with the count just
    // before the call rather than with a fixed number.
    const int nCallsBefore = pCamera->m_nCalls;
    const SlotCall call = slot.pfnCall(proxies, args);
    EXPECT_EQ(nCallsBefore + 1, pCamera->m_nCalls) << "one call reaches the camera";
    // Name and arguments are compared as one string. This catches a proxy that forwards to a
    // neighbouring slot of the same signature, which the count and the answer alone would let
    // through.
    EXPECT_EQ(std::string(slot.szName) + "(" + call.strArgs + ")", pCamera->m_strLastCall);
    EXPECT_EQ(ScriptedAnswer(slot, static_cast<int>(i)), call.llValue);
  }
  pCamera->m_bScripted = false;
  ASSERT_EQ(S_OK, m_pRec->Uninitialize());
  TakeTrace();
  expectNoCamera("after Uninitialize");
}

TEST_F(KVFxRecTest, TheTracedSlotsTraceAroundTheCall) {
  Make();
  ASSERT_EQ(S_OK, m_pRec->Initialize());
  kvtest::CameraInterfaces proxies = Proxies();
  TakeTrace();
  proxies.pProperty->SetIMMode(TRUE);
  // Comparing the whole vector also rules out further lines. TRUE is traced as 1.
  EXPECT_EQ(std::vector<std::string>{"SetIMMode 1"}, TakeTrace());
  proxies.pProperty->EnumVideoDevice();
  // With a camera the call reaches its "end" line; without one the trace stops at "begin".
  EXPECT_EQ((std::vector<std::string>{"EnumVideoDevice begin", "EnumVideoDevice end"}), TakeTrace());
}

TEST_F(KVFxRecTest, WithoutTheCameraTheTimeStampPositionIsTheOrigin) {
  Make();
  kvtest::CameraInterfaces proxies = Proxies();
  // Nonzero at first, so the zeros below must have been written by the call.
  FLOAT position[2] = {0.3f, 0.7f};
  proxies.pTimeStamp->GetTimeStampPosition(position);
  EXPECT_EQ(0.0f, position[0]);
  EXPECT_EQ(0.0f, position[1]);
  // A null position must be tolerated. There is no result to check, so the test passes by coming
  // back from the call.
  proxies.pTimeStamp->GetTimeStampPosition(nullptr);
}

TEST_F(KVFxRecTest, KeepingTheDeviceOpenStopsFormatsFromBeingApplied) {
  CMediaType type;
  type.SetType(&MEDIATYPE_Video);
  type.SetSubtype(&MEDIASUBTYPE_RGB24);
  type.SetFormatType(&FORMAT_VideoInfo);
  auto* pVih = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  // The format buffer is not cleared when it is allocated, so the fields not set below would hold
  // whatever was there.
  std::memset(pVih, 0, sizeof(VIDEOINFOHEADER));
  pVih->bmiHeader.biWidth = 320;
  pVih->bmiHeader.biHeight = 240;
  // The camera's single format is in place before Make and Initialize, so cap 0 below names this
  // 320 x 240 type.
  CameraConfig().caps = {&type};
  CameraConfig().pCurrent = &type;
  KVFxRec* pEngine = Make();
  ASSERT_EQ(S_OK, m_pRec->Initialize());
  ASSERT_EQ(S_OK, m_pRec->EnumVideoCap());
  ASSERT_EQ(S_OK, m_pRec->SetVideoCap(0));
  kvtest::CameraInterfaces proxies = Proxies();

  // A refusal leaves the flag as it was.
  LastCamera()->m_llNextResult = E_FAIL;
  EXPECT_EQ(E_FAIL, proxies.pProperty->SetKeepDeviceOpen(TRUE));
  EXPECT_FALSE(pEngine->m_bKeepDeviceOpen);
  EXPECT_EQ(S_OK, pEngine->ApplyCaptureFormats());
  // The count is 1 after the first ApplyCaptureFormats, so choosing the cap did not itself set a
  // format on the pin.
  EXPECT_EQ(1u, LastCamera()->m_pPin->m_SetFormats.size());

  LastCamera()->m_llNextResult = S_OK;
  EXPECT_EQ(S_OK, proxies.pProperty->SetKeepDeviceOpen(TRUE));
  EXPECT_TRUE(pEngine->m_bKeepDeviceOpen);
  // S_FALSE tells a skipped step from a failed one, and the count stays at 1.
  EXPECT_EQ(S_FALSE, pEngine->ApplyCaptureFormats());
  EXPECT_EQ(1u, LastCamera()->m_pPin->m_SetFormats.size()) << "no SetFormat while the device is kept open";

  // Clearing the flag lets formats through again, so the count goes from 1 to 2.
  EXPECT_EQ(S_OK, proxies.pProperty->SetKeepDeviceOpen(FALSE));
  EXPECT_EQ(S_OK, pEngine->ApplyCaptureFormats());
  EXPECT_EQ(2u, LastCamera()->m_pPin->m_SetFormats.size());
}

TEST_F(KVFxRecTest, EveryProxyAnswersForTheEngine) {
  Make();
  IUnknown* pIdentity = nullptr;
  ASSERT_EQ(S_OK, m_pRec->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pIdentity)));
  kvtest::CameraInterfaces proxies = Proxies();
  // Stored as IUnknown, so the loop queries through each interface's own table and not through the
  // engine's.
  IUnknown* const all[] = {proxies.pProperty,  proxies.pEffect, proxies.pStill,
                           proxies.pTimeStamp, proxies.pDrawer, proxies.pMotion};
  for (IUnknown* pProxy : all) {
    IKVFxRec* pRec = nullptr;
    ASSERT_EQ(S_OK, pProxy->QueryInterface(IID_IKVFxRec, reinterpret_cast<void**>(&pRec)));
    // The very same pointer is expected: a client holding any one of the proxies can get back to
    // the engine.
    EXPECT_EQ(static_cast<IKVFxRec*>(m_pRec), pRec);
    // QueryInterface added a reference to the engine. Without this release each proxy would leave
    // one behind and the engine would outlive the test.
    pRec->Release();
  }
  pIdentity->Release();
}
