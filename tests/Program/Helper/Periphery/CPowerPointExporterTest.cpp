#include "Program/Helper/CPowerPointExporter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "FakePrograms.h"
#include "platform/kernel/kernel.h"
#include "tests/support/volume_space.h"

namespace {

namespace fs = std::filesystem;

class RecordingSink final : public IFileBrowserSink {
 public:
  void OnSlideExported(BOOL bExported) override { calls.push_back(bExported); }
  std::vector<BOOL> calls;
};

ULONGLONG Plenty(LPCWSTR) {
  return 1ull << 40;
}
ULONGLONG NinetyMiB(LPCWSTR) {
  return 90ull << 20;
}

class CPowerPointExporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    txtest::UseFakePath();
    txtest::InstallFakeProgram("soffice", txtest::kFakeSoffice);
    txtest::InstallFakeProgram("pdftoppm", txtest::kFakePdftoppm);
    CPowerPointExporter::SetFreeSpaceProbe(Plenty);
    out_ = txtest::MakeDir("PPT_Split");
  }
  void TearDown() override {
    CPowerPointExporter::SetFreeSpaceProbe(nullptr);
    tx::SetDriveTypeProbe(nullptr);
    txtest::RestoreFreeSpace();
  }
  CString Presentation(const std::string& name, const std::string& slides) {
    fs::path path = txtest::SandboxDir() / "docs" / name;
    txtest::WriteFile(path, slides);
    return CString(tx::FromUtf8(path.string()));
  }
  CString Out() const { return CString(tx::FromUtf8(out_.string())); }
  fs::path out_;
};

}  // namespace

TEST_F(CPowerPointExporterTest, ExportsEverySlideInOrder) {
  CPowerPointExporter exporter;
  ASSERT_TRUE(exporter.IsAvailable());
  std::vector<CString> written{u"stale entry"};
  RecordingSink sink;
  EXPECT_EQ(
      exporter.ExportSlides(Presentation("talk with spaces.pptx", "12"), Out(), 640, 480, &written, &sink),
      PPT_EXPORT_DONE);
  ASSERT_EQ(written.size(), 12u);
  for (int i = 1; i <= 12; ++i) {
    char name[32];
    snprintf(name, sizeof(name), "Slide_%04d.jpg", i);
    EXPECT_EQ(written[i - 1], CString(tx::FromUtf8((out_ / name).string()))) << i;
    EXPECT_EQ(txtest::ReadFile(out_ / name), "page " + std::to_string(i) + " 640x480");
  }
  EXPECT_EQ(sink.calls, std::vector<BOOL>(12, TRUE));
  // The office suite runs with a profile of its own, so that an open LibreOffice does not take
  // the job.
  EXPECT_NE(txtest::FakeLog().find("[-env:UserInstallation=file://"), std::string::npos) << txtest::FakeLog();
  // The converted presentation goes with the export.
  for (const auto& entry : fs::directory_iterator(txtest::SandboxDir() / "tmp" / "Lumisk")) {
    EXPECT_EQ(entry.path().filename().string().rfind("ppt_export", 0), std::string::npos) << entry.path();
  }
}

TEST_F(CPowerPointExporterTest, StopRequestedBeforeTheFirstSlide) {
  CPowerPointExporter exporter;
  exporter.RequestStop();
  std::vector<CString> written;
  RecordingSink sink;
  EXPECT_EQ(exporter.ExportSlides(Presentation("a.pptx", "3"), Out(), 640, 480, &written, &sink),
            PPT_EXPORT_CANCELLED);
  EXPECT_TRUE(written.empty());
  EXPECT_EQ(sink.calls, std::vector<BOOL>{FALSE});
  EXPECT_FALSE(fs::exists(out_ / "Slide_0001.jpg"));
}

TEST_F(CPowerPointExporterTest, LowDiskStopsAfterTheFirstSlide) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
  } cases[] = {
      {"90 MiB free", [] { CPowerPointExporter::SetFreeSpaceProbe(NinetyMiB); }},
      {"a byte under 100 MB free to the user of a USB stick, more to root",
       [] {
         CPowerPointExporter::SetFreeSpaceProbe(nullptr);
         tx::SetDriveTypeProbe([](const std::string&) { return DRIVE_REMOVABLE; });
         txtest::SetUserFreeSpace(104857599);
       }},
  };
  for (const Case& c : cases) {
    c.arrange();
    CPowerPointExporter exporter;
    std::vector<CString> written;
    RecordingSink sink;
    EXPECT_EQ(exporter.ExportSlides(Presentation("b.pptx", "5"), Out(), 320, 240, &written, &sink),
              PPT_EXPORT_LOW_DISK)
        << c.what;
    EXPECT_EQ(written.size(), 1u) << c.what;
    EXPECT_TRUE(fs::exists(out_ / "Slide_0001.jpg")) << c.what;
    EXPECT_FALSE(fs::exists(out_ / "Slide_0002.jpg")) << c.what;
    EXPECT_EQ(sink.calls, (std::vector<BOOL>{TRUE, FALSE})) << c.what;
    EXPECT_TRUE(exporter.IsStopRequested()) << c.what;
    fs::remove(out_ / "Slide_0001.jpg");
  }
}

TEST_F(CPowerPointExporterTest, MissingPresentationOrSuiteAnswersOne) {
  CPowerPointExporter exporter;
  std::vector<CString> written{u"x"};
  EXPECT_EQ(exporter.ExportSlides(u"/nonexistent/talk.pptx", Out(), 640, 480, &written, nullptr),
            PPT_EXPORT_UNAVAILABLE);
  EXPECT_TRUE(written.empty());
  EXPECT_TRUE(txtest::FakeLog().empty()) << "no automation call for a missing file";

  setenv("PATH", "/nonexistent", 1);
  CPowerPointExporter without;
  EXPECT_FALSE(without.IsAvailable());
  EXPECT_EQ(without.ExportSlides(Presentation("c.pptx", "2"), Out(), 640, 480, &written, nullptr),
            PPT_EXPORT_UNAVAILABLE);
}

TEST_F(CPowerPointExporterTest, AConversionThatFailsIsAnAutomationError) {
  CPowerPointExporter exporter;
  std::vector<CString> written;
  EXPECT_EQ(exporter.ExportSlides(Presentation("broken.pptx", "fail"), Out(), 640, 480, &written, nullptr),
            PPT_EXPORT_AUTOMATION_ERROR);
  EXPECT_TRUE(written.empty());
}

namespace {

// The object model as a script: slides 1..count, an error raised on one slide's export, and
// optionally no Presentations object at all.
struct Script {
  LONG count = 4;
  LONG failingSlide = 0;
  bool noPresentations = false;
  std::vector<DISPID> calls;
};

class ScriptedObject final : public CAutomationObject {
 public:
  ScriptedObject(Script* script, int level, LONG index = 0) : script_(script), level_(level), index_(index) {}
  HRESULT Invoke(DISPID dispId, WORD, const std::vector<CAutomationValue>& args,
                 CAutomationValue* pResult) override {
    script_->calls.push_back(dispId);
    switch (level_) {
      case 0:
        if (script_->noPresentations) return S_OK;
        *pResult = CAutomationValue::Object(std::make_shared<ScriptedObject>(script_, 1));
        return S_OK;
      case 1:
      case 2:
        *pResult = CAutomationValue::Object(std::make_shared<ScriptedObject>(script_, level_ + 1));
        return S_OK;
      case 3:
        if (dispId == 11) {
          *pResult = CAutomationValue::I4(script_->count);
        } else {
          *pResult =
              CAutomationValue::Object(std::make_shared<ScriptedObject>(script_, 4, args.at(0).lValue));
        }
        return S_OK;
      default:
        return index_ == script_->failingSlide ? E_FAIL : S_OK;
    }
  }

 private:
  Script* script_;
  int level_;
  LONG index_;
};

}  // namespace

TEST_F(CPowerPointExporterTest, ScriptedObjectModel) {
  Presentation("d.pptx", "");
  CString strPath = CString(tx::FromUtf8((txtest::SandboxDir() / "docs" / "d.pptx").string()));
  {
    Script script;
    script.failingSlide = 3;
    CPowerPointExporter exporter(std::make_shared<ScriptedObject>(&script, 0), TRUE);
    std::vector<CString> written;
    RecordingSink sink;
    EXPECT_EQ(exporter.ExportSlides(strPath, Out(), 640, 480, &written, &sink), PPT_EXPORT_AUTOMATION_ERROR);
    EXPECT_EQ(written.size(), 2u) << "pictures written before the error stay listed";
    EXPECT_EQ(sink.calls, (std::vector<BOOL>{TRUE, TRUE}));
    ASSERT_GE(script.calls.size(), 2u);
    EXPECT_EQ(script.calls[0], 2001);
    EXPECT_EQ(script.calls[1], 2004) << "open variant set";
  }
  {
    Script script;
    CPowerPointExporter exporter(std::make_shared<ScriptedObject>(&script, 0), FALSE);
    std::vector<CString> written;
    EXPECT_EQ(exporter.ExportSlides(strPath, Out(), 640, 480, &written, nullptr), PPT_EXPORT_DONE);
    EXPECT_EQ(written.size(), 4u);
    EXPECT_EQ(script.calls[1], 2005);
  }
  {
    Script script;
    script.noPresentations = true;
    CPowerPointExporter exporter(std::make_shared<ScriptedObject>(&script, 0), FALSE);
    std::vector<CString> written;
    EXPECT_EQ(exporter.ExportSlides(strPath, Out(), 640, 480, &written, nullptr), PPT_EXPORT_UNAVAILABLE);
  }
}

TEST(CPowerPointExporterRealTest, LibreOfficeWhenInstalled) {
  CPowerPointExporter::SetFreeSpaceProbe(Plenty);
  CPowerPointExporter exporter;
  if (!exporter.IsAvailable()) GTEST_SKIP() << "LibreOffice and pdftoppm are not installed";
  // Any document LibreOffice opens will do: a text file becomes a one-page PDF.
  fs::path doc = txtest::SandboxDir() / "docs" / "-notes.txt";
  txtest::WriteFile(doc, "One page of text.\n");
  fs::path out = txtest::MakeDir("slides");
  std::vector<CString> written;
  RecordingSink sink;
  ASSERT_EQ(exporter.ExportSlides(tx::FromUtf8(doc.string()).c_str(), tx::FromUtf8(out.string()).c_str(), 320,
                                  240, &written, &sink),
            PPT_EXPORT_DONE);
  ASSERT_EQ(written.size(), 1u);
  std::string jpeg = txtest::ReadFile(out / "Slide_0001.jpg");
  ASSERT_GE(jpeg.size(), 3u);
  EXPECT_EQ(jpeg.substr(0, 3), "\xFF\xD8\xFF");
  CPowerPointExporter::SetFreeSpaceProbe(nullptr);
}
