/*
 * Checks how configuration XML turns into global values, default device values, per-device
 * overrides and special device names. Test text is written to a sandbox file and loaded by its
 * path, so the real file reading is covered, while a debug sink collects what the loader reports.
 * One configuration object is often loaded several times within a test, which works because each
 * load starts from the built-in defaults again.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "KVWebCameraSource/CKVDeviceConfig.h"
#include "platform/base/debug.h"
#include "tests/support/sandbox.h"

namespace {

class DeviceConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink captures this fixture's pointer, so TearDown must clear it before the fixture is
    // destroyed.
    tx::SetDebugSink([this](std::u16string_view text) { m_Trace.emplace_back(text); });
  }
  void TearDown() override { tx::SetDebugSink({}); }

  // Returns what Load returned. Each call overwrites the same file, whose name is also what Traced
  // looks for.
  bool LoadText(const std::string& xml) {
    auto path = txtest::SandboxDir() / "Configuration.xml";
    txtest::WriteFile(path, xml);
    std::u16string wide(path.u16string());
    return m_Config.Load(wide.c_str());
  }

  // Looks only for the file name, so the wording of a message is free to change. The path of the
  // missing file ends in the same name and is found too.
  bool Traced() const {
    for (const auto& line : m_Trace) {
      if (line.find(u"Configuration.xml") != std::u16string::npos) return true;
    }
    return false;
  }

  // Compares with the built-in getters and not with literals; BuiltInDefaults pins the numbers
  // themselves. Special device names are not compared.
  void ExpectDefaults() const {
    const KVGlobalParams& g = GetDefaultGlobalParams();
    const KVDeviceParams& d = GetDefaultDeviceParams();
    EXPECT_FLOAT_EQ(m_Config.m_Global.fOutputFrameFPS, g.fOutputFrameFPS);
    EXPECT_EQ(m_Config.m_Global.nRemapColorValue, g.nRemapColorValue);
    EXPECT_FLOAT_EQ(m_Config.m_Global.fLowAvatarFPSValue, g.fLowAvatarFPSValue);
    EXPECT_EQ(m_Config.m_Global.nSyncVideoDevice, g.nSyncVideoDevice);
    EXPECT_EQ(m_Config.m_Default.bSyncWithOuterRC, d.bSyncWithOuterRC);
    EXPECT_FLOAT_EQ(m_Config.m_Default.fExposureRatio, d.fExposureRatio);
    EXPECT_FLOAT_EQ(m_Config.m_Default.fIrisRatio, d.fIrisRatio);
    EXPECT_EQ(m_Config.m_Default.nLeftShiftFrames, d.nLeftShiftFrames);
    EXPECT_EQ(m_Config.m_Default.bConnectWithVR, d.bConnectWithVR);
    EXPECT_TRUE(m_Config.m_Customized.empty());
  }

  CKVDeviceConfig m_Config;
  std::vector<std::u16string> m_Trace;
};

// The outer element is needed because the root itself is not searched for DefaultSettings, as
// DocumentShape shows.
std::string Global(const std::string& inner) {
  return "<C><DefaultSettings><GlobalParameters>" + inner + "</GlobalParameters></DefaultSettings></C>";
}

}  // namespace

TEST_F(DeviceConfigTest, BuiltInDefaults) {
  ExpectDefaults();
  EXPECT_FLOAT_EQ(GetDefaultGlobalParams().fOutputFrameFPS, 10.0f);
  EXPECT_EQ(GetDefaultGlobalParams().nRemapColorValue, 160);
  EXPECT_FLOAT_EQ(GetDefaultGlobalParams().fLowAvatarFPSValue, 8.0f);
  EXPECT_TRUE(GetDefaultDeviceParams().bSyncWithOuterRC);
  EXPECT_FLOAT_EQ(GetDefaultDeviceParams().fExposureRatio, 3.0f);
  EXPECT_FALSE(GetDefaultDeviceParams().bConnectWithVR);
  // No file has been loaded here: 1000 ms / 10 frames per second = 100 ms.
  EXPECT_EQ(m_Config.GetFrameExportInterval(), 100);
}

TEST_F(DeviceConfigTest, TheShippedFileLoadsWithItsOverride) {
  std::u16string path = (txtest::SourceDir() / "data" / "Configuration.xml").u16string();
  ASSERT_TRUE(m_Config.Load(path.c_str()));
  EXPECT_FLOAT_EQ(m_Config.m_Global.fOutputFrameFPS, 10.0f);
  ASSERT_EQ(m_Config.m_Customized.size(), 1u);
  const KVDeviceParams& camera = m_Config.LookupByPid(u"0a2b");
  EXPECT_FLOAT_EQ(camera.fExposureRatio, 2.0f);
  EXPECT_EQ(camera.nLeftShiftFrames, 2);
  EXPECT_TRUE(camera.bConnectWithVR);
  EXPECT_TRUE(camera.bSyncWithOuterRC);  // from the defaults
  EXPECT_FLOAT_EQ(m_Config.LookupByPid(u"ffff").fExposureRatio, 3.0f);
  EXPECT_TRUE(m_Config.IsSpecialDevice(u"usb video CAMERA"));
  EXPECT_FALSE(m_Config.IsSpecialDevice(u"Other Camera"));
}

TEST_F(DeviceConfigTest, BadFilesGiveTheDefaultsAndATrace) {
  // 100000 open elements could exhaust the stack of a walk that recursed once per level. The 1e99
  // inside fits a double but not a float, so it must not replace the default.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  deep +=
      "<DefaultSettings><GlobalParameters><OutputFrameFPS>1e99</OutputFrameFPS>"
      "</GlobalParameters></DefaultSettings>";
  for (int i = 0; i < 100000; ++i) deep += "</a>";
  struct Case {
    const char* name;
    // A std::string, because the binary case starts with a NUL byte and needs its length of 5
    // given.
    std::string xml;
    // False where the text cannot be parsed as a document, true where it parses but its numbers
    // are out of range or not finite. Either way the defaults must stand and a trace must appear.
    bool loads;
  } kCases[] = {
      {"empty", "", false},
      {"malformed", "<C><DefaultSettings><GlobalParameters>", false},
      {"binary", std::string("\x00\xff\xfe<\x01", 5), false},
      {"huge numbers",
       Global("<OutputFrameFPS>1e999</OutputFrameFPS><RemapColorValue>99999999999999999999</RemapColorValue>"
              "<LowAvatarFPSValue>-1e300</LowAvatarFPSValue><SyncVideoDevice>-99999999999</SyncVideoDevice>"),
       true},
      {"not finite",
       Global("<LowAvatarFPSValue>nan</LowAvatarFPSValue><OutputFrameFPS>-inf</OutputFrameFPS>"), true},
      {"deep nesting", deep, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    m_Trace.clear();
    EXPECT_EQ(LoadText(c.xml), c.loads);
    ExpectDefaults();
    EXPECT_TRUE(Traced());
  }
  m_Trace.clear();
  EXPECT_FALSE(m_Config.Load(u"/nonexistent/Configuration.xml"));
  ExpectDefaults();
  EXPECT_TRUE(Traced());
}

TEST_F(DeviceConfigTest, ValuesAndExportInterval) {
  // Element names are matched without regard to case, as globalparameters and OUTPUTFRAMEFPS show.
  ASSERT_TRUE(LoadText(
      "<Root><DefaultSettings><globalparameters><OUTPUTFRAMEFPS>25</OUTPUTFRAMEFPS>"
      "<RemapColorValue>170</RemapColorValue><LowAvatarFPSValue>5.5</LowAvatarFPSValue>"
      "<SyncVideoDevice>1</SyncVideoDevice></globalparameters>"
      "<DeviceParameters><SyncWithOuterRC>0</SyncWithOuterRC><ExposureRatio>4</ExposureRatio>"
      "<IrisRatio>1.5</IrisRatio><LeftShiftFrames>-3</LeftShiftFrames><ConnectWithVR>2</ConnectWithVR>"
      "</DeviceParameters></DefaultSettings></Root>"));
  EXPECT_FLOAT_EQ(m_Config.m_Global.fOutputFrameFPS, 25.0f);
  EXPECT_EQ(m_Config.GetFrameExportInterval(), 40);
  EXPECT_EQ(m_Config.m_Global.nRemapColorValue, 170);
  EXPECT_FLOAT_EQ(m_Config.m_Global.fLowAvatarFPSValue, 5.5f);
  EXPECT_EQ(m_Config.m_Global.nSyncVideoDevice, 1);
  EXPECT_FALSE(m_Config.m_Default.bSyncWithOuterRC);
  EXPECT_FLOAT_EQ(m_Config.m_Default.fIrisRatio, 1.5f);
  EXPECT_EQ(m_Config.m_Default.nLeftShiftFrames, -3);
  EXPECT_TRUE(m_Config.m_Default.bConnectWithVR);

  // Rates below 1, such as 0.9, 0 and -5, give the fallback of 100 ms, while exactly 1 gives 1000.
  // At 3000 the quotient 1000 / 3000 would be 0 as an integer, and the interval is 1 instead.
  struct Interval {
    const char* fps;
    INT ms;
  } kIntervals[] = {{"0.9", 100}, {"25", 40}, {"1", 1000}, {"-5", 100}, {"0", 100}, {"3000", 1}};
  for (const Interval& c : kIntervals) {
    ASSERT_TRUE(LoadText(Global(std::string("<OutputFrameFPS>") + c.fps + "</OutputFrameFPS>")));
    EXPECT_EQ(m_Config.GetFrameExportInterval(), c.ms) << c.fps;
  }
}

// Each value is read as atoi or atof reads its text: what starts as a number is that number, any
// other text is 0.
TEST_F(DeviceConfigTest, ValuesOfTheWrongTypeReadAsTheRunTimeReadsThem) {
  struct Case {
    const char* szElement;
    const char* szText;
    // A double holds the float, integer and bool results alike. The expected values, such as 12.5,
    // are exact in a float, so EXPECT_DOUBLE_EQ holds after widening.
    double dWant;
  };
  // "+-7" is 0 because only one sign is accepted, "2,5" stops at the comma and gives 2, and "3.9"
  // read as an integer gives 3. Text inside a nested element counts, so the 1 within b is found.
  // "2 please" reads as 2 and becomes true, hence 1.
  const Case cases[] = {
      {"OutputFrameFPS", "abc", 0},        {"OutputFrameFPS", " 12.5fps", 12.5},
      {"OutputFrameFPS", "+7", 7},         {"OutputFrameFPS", "+-7", 0},
      {"OutputFrameFPS", "", 0},           {"LowAvatarFPSValue", "1e3", 1000},
      {"RemapColorValue", "12.5x", 12},    {"RemapColorValue", " -40", -40},
      {"SyncVideoDevice", "<b>1</b>x", 1}, {"SyncVideoDevice", "one", 0},
      {"SyncWithOuterRC", "yes", 0},       {"SyncWithOuterRC", "2 please", 1},
      {"ConnectWithVR", "true", 0},        {"ConnectWithVR", "1", 1},
      {"ExposureRatio", "2,5", 2},         {"IrisRatio", "x", 0},
      {"LeftShiftFrames", "3.9", 3},       {"LeftShiftFrames", "\u00a0", 0},
  };
  for (const Case& c : cases) {
    const std::string element = std::string("<") + c.szElement + ">" + c.szText + "</" + c.szElement + ">";
    const std::set<std::string> kGlobal = {"OutputFrameFPS", "LowAvatarFPSValue", "RemapColorValue",
                                           "SyncVideoDevice"};
    // Global and device values sit under different parents, so the element's name picks the
    // wrapper. A text of the wrong type does not make the load fail.
    ASSERT_TRUE(LoadText(kGlobal.count(c.szElement) ? Global(element)
                                                    : "<C><DefaultSettings><DeviceParameters>" + element +
                                                          "</DeviceParameters></DefaultSettings></C>"));
    const KVGlobalParams& g = m_Config.m_Global;
    const KVDeviceParams& d = m_Config.m_Default;
    const std::map<std::string, double> read = {
        {"OutputFrameFPS", g.fOutputFrameFPS},   {"LowAvatarFPSValue", g.fLowAvatarFPSValue},
        {"RemapColorValue", g.nRemapColorValue}, {"SyncVideoDevice", g.nSyncVideoDevice},
        {"SyncWithOuterRC", d.bSyncWithOuterRC}, {"ConnectWithVR", d.bConnectWithVR},
        {"ExposureRatio", d.fExposureRatio},     {"IrisRatio", d.fIrisRatio},
        {"LeftShiftFrames", d.nLeftShiftFrames}};
    // A text that is no number gives 0 and not the default, unlike the out-of-range numbers in
    // BadFilesGiveTheDefaultsAndATrace.
    EXPECT_DOUBLE_EQ(read.at(c.szElement), c.dWant) << c.szElement << " \"" << c.szText << "\"";
  }
  // A text that is no number gives an export rate of 0, which the interval takes as 100 ms.
  ASSERT_TRUE(LoadText(Global("<OutputFrameFPS>abc</OutputFrameFPS>")));
  EXPECT_EQ(m_Config.GetFrameExportInterval(), 100);
}

TEST_F(DeviceConfigTest, DocumentShape) {
  // The root is not searched; later DefaultSettings override earlier ones.
  ASSERT_TRUE(
      LoadText("<DefaultSettings><GlobalParameters><RemapColorValue>1</RemapColorValue>"
               "</GlobalParameters></DefaultSettings>"));
  // DefaultSettings is the root here, so its 1 is ignored and the default 160 stays.
  EXPECT_EQ(m_Config.m_Global.nRemapColorValue, 160);
  ASSERT_TRUE(
      LoadText("<C><x><DefaultSettings><GlobalParameters><RemapColorValue>1</RemapColorValue>"
               "</GlobalParameters></DefaultSettings></x><DefaultSettings><GlobalParameters>"
               "<RemapColorValue>2</RemapColorValue></GlobalParameters></DefaultSettings></C>"));
  // The 1 nested in x comes earlier in the text than the 2, so the later one stands although it is
  // less deep.
  EXPECT_EQ(m_Config.m_Global.nRemapColorValue, 2);
  // A load starts from the defaults again.
  ASSERT_TRUE(LoadText("<C/>"));
  EXPECT_EQ(m_Config.m_Global.nRemapColorValue, 160);
}

TEST_F(DeviceConfigTest, CustomizedDevicesAndSpecialNames) {
  std::string longName(80, 'N');
  ASSERT_TRUE(LoadText(
      "<C><DefaultSettings><DeviceParameters><IrisRatio>7</IrisRatio></DeviceParameters></DefaultSettings>"
      "<CustomizedDevicesTable>"
      "<Device name=\"A\" pid=\"0a2b\"><ExposureRatio>1</ExposureRatio></Device>"
      "<device name=\"B\" pid=\"0a2b\"><ExposureRatio>2</ExposureRatio></device>"
      "<Device name=\"C\" pid=\"0A2C\"><ExposureRatio>3</ExposureRatio></Device>"
      "<Device name=\"D\"><ExposureRatio>4</ExposureRatio></Device>"
      "<Device pid=\"1111\" other=\"x\"><ExposureRatio>5</ExposureRatio></Device>"
      "<Device name=\"" +
      longName +
      "\" pid=\"12\"><DeviceParameters><IrisRatio>9</IrisRatio></DeviceParameters></Device>"
      "</CustomizedDevicesTable>"
      "<SpecialDevicesTable><DeviceName>Cam One</DeviceName><devicename>Cam Two</devicename>"
      "<Other>Cam Three</Other></SpecialDevicesTable></C>"));
  ASSERT_EQ(m_Config.m_Customized.size(), 4u);
  // Two Device elements share this pid; the first in the file wins, so the ratio is 1 and not 2.
  EXPECT_FLOAT_EQ(m_Config.LookupByPid(u"0a2b").fExposureRatio, 1.0f);
  // An override starts from the file's own DefaultSettings, so a value that its Device leaves out
  // is 7 here.
  EXPECT_FLOAT_EQ(m_Config.LookupByPid(u"0a2b").fIrisRatio, 7.0f);
  // Device paths are lower-cased before the lookup, so an upper-case pid never matches them.
  EXPECT_FLOAT_EQ(m_Config.LookupByPid(u"0a2c").fExposureRatio, 3.0f);
  const KVCustomizedDevice& last = m_Config.m_Customized[3];
  // The cut name has no terminator within these 64 characters, so it is read with an explicit
  // length.
  EXPECT_EQ(std::u16string(last.szName, 64), std::u16string(64, u'N'));
  EXPECT_EQ(std::u16string(last.szPid, 4), std::u16string(u"12\0\0", 4));
  EXPECT_FLOAT_EQ(last.params.fIrisRatio, 7.0f);  // no DeviceParameters wrapper inside a Device
  // This Device has a pid but no name and is not found, so the lookup returns the default 3 and
  // not 5.
  EXPECT_FLOAT_EQ(m_Config.LookupByPid(u"1111").fExposureRatio, 3.0f);
  EXPECT_TRUE(m_Config.IsSpecialDevice(u"cam one"));
  EXPECT_TRUE(m_Config.IsSpecialDevice(u"Cam Two"));
  // Only DeviceName elements, in whatever case, add a special name; the Other element is ignored.
  EXPECT_FALSE(m_Config.IsSpecialDevice(u"Cam Three"));
  EXPECT_FALSE(m_Config.IsSpecialDevice(nullptr));
}
