// The preview and recording states over the real virtual camera and WMV writer with synthetic
// devices: what each operation answers in each state, and the graphs it leaves.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "Interfaces/KVWMVDumpProfile.h"
#include "platform/user/testing.h"
#include "tests/KVFxRec/Engine/EngineClient.h"
#include "tests/KVFxRec/Engine/EngineFixture.h"
#include "tests/support/hresult.h"
#include "tests/support/sandbox.h"

namespace kvtest {
namespace {

// Fixture for the tests below. SetUp leaves an engine that is made and initialized over the real
// modules, so a test body starts at idle. State() and InGraph() then give the two views each test
// compares: what the engine says it is doing, and which filters its graph holds.
class GraphStatesTest : public KVFxRecTest {
 protected:
  void SetUp() override {
    KVFxRecTest::SetUp();
    // This comes before RegisterModules and Make, so nothing the base SetUp left in m_pClasses is
    // still held when the engine is made.
    m_pClasses.reset();
    // Both switches are set before the modules are registered and before Initialize. The last
    // argument replaces a value already in the environment.
    setenv("TX_SYNTHETIC_CAMERAS", "1", 1);
    setenv("TX_SYNTHETIC_MICROPHONES", "1", 1);
    ASSERT_TRUE(RegisterModules(
        {"KVWebCameraSource.so", "KVWMVDump.so", "KVFrameProcessor.so", "KVTrackFilter.so", "KVVideoRegulator.so"}));
    Make();
    ASSERT_EQ(S_OK, m_pRec->Initialize());
  }
  void TearDown() override {
    // gtest runs TearDown even when an ASSERT ended SetUp early, so there may be no engine here
    // yet. When there is one, it is uninitialized before the base class tears down.
    if (m_pRec) m_pRec->Uninitialize();
    KVFxRecTest::TearDown();
  }

  // Gives {status, mode}. The pairs met below are {0, 0} idle, {1, 1} pure preview, {1, 2}
  // seamless preview, {2, 2} seamless recording and {2, 1} direct recording. Both start at -1, so
  // a getter that writes nothing matches none of them.
  std::pair<int, int> State() {
    int nStatus = -1, nMode = -1;
    m_pRec->GetCurrentState(&nStatus);
    m_pRec->GetCurrentMode(&nMode);
    return {nStatus, nMode};
  }
  // Looks a filter up by its name in the graph, not by its class. A filter that is found comes
  // back with a reference, which must be released or it would outlive the graph's own hold on it.
  bool InGraph(LPCWSTR szName) {
    IBaseFilter* pFilter = nullptr;
    if (FAILED(m_pEngine->m_pGraph->FindFilterByName(szName, &pFilter)) || !pFilter) return false;
    pFilter->Release();
    return true;
  }
  // The qualification is needed: inside the class the plain name finds this member, which takes no
  // argument, and hides the function of the namespace.
  void ChooseMicrophone() { ASSERT_TRUE(kvtest::ChooseMicrophone(m_pRec.Get())); }
};

TEST_F(GraphStatesTest, PurePreviewRefusesRecordingAndPausesAndResumes) {
  ASSERT_EQ(S_OK, m_pRec->StartPreview(0));
  EXPECT_EQ((std::pair{1, 1}), State());
  EXPECT_TRUE(InGraph(u"Korvane Web Camera Filter"));
  EXPECT_TRUE(InGraph(u"Video Renderer"));
  EXPECT_FALSE(InGraph(u"Korvane WM Asf Writer Warpper"));
  EXPECT_FALSE(InGraph(u"Audio Capture Source"));
  // Drops the lines traced while starting, so the messages looked for next come from the refused
  // calls.
  TakeTrace();
  // Asking for a preview while one runs gives S_FALSE, even though the mode asked for differs from
  // the running one. Asking for a recording is an error instead.
  EXPECT_EQ(S_FALSE, m_pRec->StartSeamlessPreview(0));
  EXPECT_TRUE(Traced("Preview is already started"));
  // The numbers in the message are the pair State() gives. Seamless recording needs {1, 2}, and a
  // pure preview is {1, 1}.
  EXPECT_EQ(E_UNEXPECTED, m_pRec->StartSeamlessRecord(1));
  EXPECT_TRUE(Traced("Can not start record when KVFxRec is not doing seamless previewing( 1, 1 )"));
  EXPECT_EQ(E_UNEXPECTED, m_pRec->StopSeamlessRecord());
  EXPECT_TRUE(Traced("Can not stop record because record is not started and KVFxRec is doing other task( 1 )"));
  EXPECT_EQ(E_UNEXPECTED, m_pRec->StartRecord(0));
  EXPECT_TRUE(Traced("Can not start record when KVFxRec is doing other task( 1 )"));
  EXPECT_EQ(E_UNEXPECTED, m_pRec->StopRecord());

  // Each refusal is provoked where the call has nothing to do: resuming a running graph, then
  // pausing a paused one. The order of the four calls matters for that.
  EXPECT_EQ(E_FAIL, m_pRec->ResumeGraph());
  EXPECT_TRUE(Traced("Graph is already running"));
  EXPECT_HR_OK(m_pRec->PauseGraph());
  EXPECT_EQ(E_FAIL, m_pRec->PauseGraph());
  EXPECT_TRUE(Traced("Graph is not running"));
  EXPECT_HR_OK(m_pRec->ResumeGraph());
  EXPECT_EQ((std::pair{1, 1}), State());
  EXPECT_EQ(S_OK, m_pRec->StopPreview());
  EXPECT_EQ((std::pair{0, 0}), State());
  EXPECT_FALSE(InGraph(u"Korvane Web Camera Filter")) << "stopping empties the graph";
}

TEST_F(GraphStatesTest, SeamlessPreviewWithoutAMicrophoneHasNoAudioAndKeepsTheRecordFlags) {
  IKVWMVDump* pDump = m_pEngine->m_pIKVWMVDump;
  ASSERT_TRUE(pDump);
  // Bit 1, value 2, is the video-only flag. It is set before the start because the start is where
  // a microphone would clear it; with none chosen, 2 must come back.
  ASSERT_EQ(S_OK, pDump->SetRecordFlags(2));
  ASSERT_EQ(S_OK, m_pRec->StartSeamlessPreview(0));
  EXPECT_EQ((std::pair{1, 2}), State());
  // The writer is already in the graph although the status is still preview. That sets this mode
  // apart from pure preview, where it is absent.
  EXPECT_TRUE(InGraph(u"Korvane WM Asf Writer Warpper"));
  EXPECT_TRUE(InGraph(u"Infinite Tee(Video)"));
  EXPECT_FALSE(InGraph(u"Audio Capture Source"));
  DWORD dwFlags = 0;
  pDump->GetRecordFlags(&dwFlags);
  EXPECT_EQ(2u, dwFlags);
  // In mode 2 a stop without a recording is harmless, while in pure preview the same call gives
  // E_UNEXPECTED.
  EXPECT_EQ(S_FALSE, m_pRec->StopSeamlessRecord()) << "not recording yet";
  EXPECT_EQ(S_OK, m_pRec->StopSeamlessPreview());
}

TEST_F(GraphStatesTest, AMicrophoneClearsVideoOnlyAndARecordingRefusesPreviewChanges) {
  ChooseMicrophone();
  IKVWMVDump* pDump = m_pEngine->m_pIKVWMVDump;
  // 3 sets bit 0 and the video-only bit 1. The start takes away bit 1 alone, so 3 becomes 1, which
  // also shows that bit 0 is left as it was.
  ASSERT_EQ(S_OK, pDump->SetRecordFlags(3));
  ASSERT_EQ(S_OK, m_pRec->StartSeamlessPreview(1));
  DWORD dwFlags = 0;
  pDump->GetRecordFlags(&dwFlags);
  EXPECT_EQ(1u, dwFlags) << "the video-only bit goes with a microphone";
  EXPECT_TRUE(InGraph(u"Audio Capture Source"));
  EXPECT_TRUE(InGraph(u"Infinite Tee(Audio)"));
  EXPECT_TRUE(InGraph(u"DSound Audio Renderer"));

  KVWMVDumpProfile profile = TestProfile(txtest::SandboxDir() / "states.wmv", 320, 240);
  ASSERT_EQ(S_OK, m_pRec->SetProfile(&profile));
  ASSERT_EQ(S_OK, m_pRec->StartSeamlessRecord(0));
  EXPECT_EQ((std::pair{2, 2}), State());
  // The timer's id is nonzero just while recording; it is back at 0 after the stop below.
  EXPECT_NE(0u, m_pEngine->m_nRecordTimer);
  TakeTrace();
  EXPECT_EQ(S_FALSE, m_pRec->StartIntervalRecord(0));
  EXPECT_TRUE(Traced("Record is already started"));
  // Preview calls are errors during a recording, but StartRecord gives S_FALSE, since a recording
  // of either kind counts as already started.
  EXPECT_EQ(E_UNEXPECTED, m_pRec->StartPreview(0));
  EXPECT_EQ(E_UNEXPECTED, m_pRec->StopPreview());
  EXPECT_EQ(S_FALSE, m_pRec->StartRecord(0));
  EXPECT_EQ(S_FALSE, m_pRec->SetCurrentAudioDevice(0)) << "applied at the next start";
  EXPECT_EQ((std::pair{2, 2}), State());
  tx::RunMessagesFor(600);
  EXPECT_EQ(S_OK, m_pRec->StopSeamlessRecord());
  // Only the status falls back, from 2 to 1; the mode stays 2 because the preview goes on and can
  // record again.
  EXPECT_EQ((std::pair{1, 2}), State());
  EXPECT_EQ(0u, m_pEngine->m_nRecordTimer);
  // A direct stop ends the preview too.
  ASSERT_EQ(S_OK, m_pRec->StartSeamlessRecord(0));
  EXPECT_EQ(S_OK, m_pRec->StopRecord());
  EXPECT_EQ((std::pair{0, 0}), State());
  EXPECT_FALSE(InGraph(u"Korvane WM Asf Writer Warpper"));
}

TEST_F(GraphStatesTest, DirectRecordingOfVideoOnlyAddsNoAudioSource) {
  ChooseMicrophone();
  KVWMVDumpProfile profile = TestProfile(txtest::SandboxDir() / "direct.wmv", 320, 240);
  ASSERT_EQ(S_OK, m_pRec->SetProfile(&profile));
  // 2 is binary 10: video only, and bit 0 for showing the picture is clear. So the chosen
  // microphone goes unused and no renderer is added.
  ASSERT_EQ(S_OK, m_pRec->StartRecord(2));
  EXPECT_EQ((std::pair{2, 1}), State());
  // Direct recording uses a filter of another name than the writer looked for in the seamless
  // tests.
  EXPECT_TRUE(InGraph(u"WM Asf Writer"));
  EXPECT_FALSE(InGraph(u"Audio Capture Source"));
  EXPECT_FALSE(InGraph(u"Video Renderer")) << "nothing is shown without bit 0";
  EXPECT_EQ(S_OK, m_pRec->StopRecord());
  // With nothing running a second stop gives S_FALSE, unlike a stop during a pure preview, which
  // is an error.
  EXPECT_EQ(S_FALSE, m_pRec->StopRecord());
}

}  // namespace
}  // namespace kvtest
