#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Interfaces/IKVFxDec.h"
#include "platform/base/base.h"
#include "platform/kernel/kernel.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

// One reported entry. The strings are owned copies, so tests can inspect them after the
// enumeration has ended.
struct Found {
  std::u16string path, group, thumbnail, classId;
  LONGLONG value;
  INT state;
};

// Enumeration callback: context is the address of the vector that receives the entry, as passed by
// Enumerate.
void Collect(IKVFxEffectEntry* entry, LPVOID context) {
  static_cast<std::vector<Found>*>(context)->push_back(Found{entry->GetPath(), entry->GetGroup(),
                                                             entry->GetThumbnailPath(), entry->GetClassId(),
                                                             entry->GetValue(), entry->GetState()});
}

class KVFxDecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_module = LoadLibraryW(tx::FromUtf8((txtest::ProgramBuildDir() / "KVFxDec.ax").string()).c_str());
    ASSERT_NE(m_module, nullptr);
    auto create =
        reinterpret_cast<PFN_KVFxDecCreateInstance>(GetProcAddress(m_module, "KVFxDecCreateInstance"));
    ASSERT_NE(create, nullptr);
    void* decoder = nullptr;
    // Asking for IUnknown first leaves a non-null value in decoder, so the E_NOINTERFACE case
    // below also proves that the out pointer is cleared on failure.
    EXPECT_EQ(create(IID_IUnknown, &decoder), S_OK);
    static_cast<IUnknown*>(decoder)->Release();
    EXPECT_EQ(create(IID_IDispatch, &decoder), E_NOINTERFACE);
    EXPECT_EQ(decoder, nullptr);
    ASSERT_EQ(create(IID_IKVFxDec, &decoder), S_OK);
    m_decoder = static_cast<IKVFxDec*>(decoder);
  }
  void TearDown() override {
    // The decoder goes before the module, because its Release runs code inside that module. The
    // null checks matter because TearDown also runs after a fatal failure in SetUp.
    if (m_decoder) m_decoder->Release();
    if (m_module) FreeLibrary(m_module);
  }

  // Returns the entries of one walk. It expects S_OK, so cases with another result call
  // EnumEffects directly. The vector is local, which relies on every callback arriving before
  // EnumEffects returns.
  std::vector<Found> Enumerate(const fs::path& folder, DWORD* cookie = nullptr) {
    std::vector<Found> found;
    EXPECT_EQ(m_decoder->EnumEffects(tx::FromUtf8(folder.string()).c_str(), Collect, &found, cookie), S_OK);
    return found;
  }

  // The thumbnail of an effect at 62 x 46, and the call's result.
  std::vector<uint32_t> Thumbnail(const std::u16string& path, HRESULT* hr) {
    // The fill value lets a test tell a buffer that was written from one left untouched.
    std::vector<uint32_t> pixels(62 * 46, 0x12345678u);
    *hr = m_decoder->GetThumbnail(path.c_str(), 62, 46, pixels.data());
    return pixels;
  }

  HMODULE m_module = nullptr;
  IKVFxDec* m_decoder = nullptr;
};

// The path is normalised because it is compared as text with the paths the decoder reports and is
// used as the key for GetThumbnail.
std::u16string EffectPath(const std::string& rel) {
  return tx::FromUtf8((txtest::SourceDir() / "data/Effects" / rel).lexically_normal().string());
}

TEST_F(KVFxDecTest, ListsTheShippedEffectsOfEveryClass) {
  std::vector<Found> found = Enumerate(txtest::SourceDir() / "data");
  std::map<std::u16string, int> classes;
  std::set<std::u16string> groups;
  for (const Found& f : found) {
    EXPECT_EQ(f.state, KVFX_ENTRY_USABLE) << tx::ToUtf8(f.path);
    EXPECT_TRUE(fs::is_regular_file(tx::ToUtf8(f.thumbnail))) << tx::ToUtf8(f.path);
    EXPECT_TRUE(groups.insert(f.group).second) << "two effects named " << tx::ToUtf8(f.group);
    ++classes[f.classId];
  }
  EXPECT_GE(found.size(), 24u);
  // operator[] adds an absent class with a count of 0, which fails the minimum of 5. After this
  // loop the four names are all in the map, so the size check can fail only through a fifth class.
  for (const char16_t* cls :
       {u"CLASSID_EMOTION", u"CLASSID_FRAME", u"CLASSID_GENERAL", u"CLASSID_DISTORTION"})
    EXPECT_GE(classes[cls], 5) << tx::ToUtf8(cls);
  // Stills are listed nowhere; avatars come from the avatar enumerator.
  EXPECT_EQ(classes.size(), 4u);
  auto hearts = std::find_if(found.begin(), found.end(), [](const Found& f) { return f.group == u"Hearts"; });
  ASSERT_NE(hearts, found.end());
  EXPECT_EQ(hearts->value, 3000);
  EXPECT_EQ(hearts->path, EffectPath("Emotion/Hearts/Hearts.fx"));
  // The program's own folder holds the same effects.
  EXPECT_EQ(Enumerate(txtest::ProgramBuildDir()).size(), found.size());
}

TEST_F(KVFxDecTest, BadFoldersGiveUnusableEntriesOrNone) {
  // Each file breaks one thing. huge.fx has a valid kind and differs by its 200 KiB comment, and
  // bad\xff\xfe.fx has valid text under a name that is not UTF-8.
  fs::path folder = txtest::MakeDir("packs");
  txtest::WriteFile(folder / "broken.fx", "kind = sparkle\n");
  txtest::WriteFile(folder / "huge.fx", "kind = colour\n# " + std::string(200 * 1024, 'x') + "\n");
  txtest::WriteFile(folder / "odd 'name' \"q\" ü.fx", "kind = colour\nname = Odd\n");
  txtest::WriteFile(folder / std::string("bad\xff\xfe.fx"), "kind = colour\nname = Bytes\n");
  txtest::WriteFile(folder / "a/b/c/d/e/f/deep.fx", "kind = colour\nname = Deep\n");
  txtest::WriteFile(folder / "Avatar_Models/Cat/avatar.fx", "kind = avatar\npicture = x.png\n");
  txtest::WriteFile(folder / "nopictures.fx", "kind = emotion\nname = Lost\npictures = gone.png\n");
  fs::create_directories(folder / "folder.fx");
  std::vector<Found> found = Enumerate(folder);
  std::map<std::u16string, INT> states;
  for (const Found& f : found) states[f.group] = f.state;
  // Unusable entries go by their file name without the extension, usable ones by their name line.
  // The effect six folders down, the avatar and the directory called folder.fx are not reported at
  // all. Lost counts as usable although its picture does not exist; that shows only when its
  // thumbnail is asked for.
  EXPECT_EQ(states, (std::map<std::u16string, INT>{{u"broken", KVFX_ENTRY_UNUSABLE},
                                                   {u"huge", KVFX_ENTRY_UNUSABLE},
                                                   {u"Odd", KVFX_ENTRY_USABLE},
                                                   {tx::FromUtf8("bad\xff\xfe"), KVFX_ENTRY_UNUSABLE},
                                                   {u"Lost", KVFX_ENTRY_USABLE}}));
  // Listed twice, reported twice: the effect set decides what a duplicate is.
  EXPECT_EQ(Enumerate(folder).size(), found.size());
  // An emotion whose pictures are gone has no thumbnail, with or without a camera picture.
  HRESULT hr = S_OK;
  std::u16string lost = tx::FromUtf8((folder / "nopictures.fx").string());
  Thumbnail(lost, &hr);
  EXPECT_EQ(hr, E_FAIL);
  // With a camera picture present, a failure can no longer be put down to having nothing to draw
  // over.
  std::vector<uint32_t> camera(8 * 8, 0xFF808080u);
  ASSERT_EQ(m_decoder->RenderThumbnails(8, 8, camera.data(), 0), S_OK);
  Thumbnail(lost, &hr);
  EXPECT_EQ(hr, E_FAIL);

  std::vector<Found> none;
  // A folder that does not exist is an empty result, not an error; only the null path is refused
  // as a bad argument.
  EXPECT_EQ(m_decoder->EnumEffects(u"/no/such/folder", Collect, &none, nullptr), S_FALSE);
  EXPECT_EQ(m_decoder->EnumEffects(nullptr, Collect, &none, nullptr), E_POINTER);
  EXPECT_TRUE(none.empty());
}

TEST_F(KVFxDecTest, ThumbnailsAreTheEffectsOverTheLatestCameraPicture) {
  Enumerate(txtest::SourceDir() / "data");
  // The style's size matches the 62 x 46 that Thumbnail asks for.
  KVFxIconStyle style = {u"SmallIM_Icon", 62, 46};
  ASSERT_EQ(m_decoder->SetIconStyle(&style), S_OK);
  std::u16string negative = EffectPath("General/Negative.fx");
  HRESULT hr = S_OK;
  // Before any camera picture the effect's own thumbnail picture stands in.
  std::vector<uint32_t> pixels = Thumbnail(negative, &hr);
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_NE(pixels[0], 0x12345678u);

  std::vector<uint32_t> camera(640 * 480, 0xFF204060u);
  ASSERT_EQ(m_decoder->RenderThumbnails(640, 480, camera.data(), 0), S_OK);
  pixels = Thumbnail(negative, &hr);
  EXPECT_EQ(hr, S_OK);
  // Index 23 * 62 + 31 is the middle of the picture. Each channel is inverted: 0x20, 0x40, 0x60
  // become 0xDF, 0xBF, 0x9F. The mask leaves alpha out of the comparison.
  EXPECT_EQ(pixels[23 * 62 + 31] & 0xFFFFFF, 0xDFBF9Fu);
  pixels = Thumbnail(EffectPath("Frame/FilmStrip/FilmStrip.fx"), &hr);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(pixels[23 * 62 + 31] & 0xFFFFFF, 0x204060u);  // the camera shows through the middle
  EXPECT_NE(pixels[0] & 0xFFFFFF, 0x204060u);             // the film's border
  // A gradient shows that a distortion moves pixels.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      camera[static_cast<size_t>(y) * 640 + x] = 0xFF000000u | (x * 255 / 639) << 16;
  ASSERT_EQ(m_decoder->RenderThumbnails(640, 480, camera.data(), 0), S_OK);
  std::vector<uint32_t> plain = Thumbnail(EffectPath("General/Warm.fx"), &hr);
  std::vector<uint32_t> swirled = Thumbnail(EffectPath("Distortion/Swirl.fx"), &hr);
  EXPECT_EQ(hr, S_OK);
  // Both are drawn over the new picture: the gradient runs left to right in each.
  EXPECT_LT(plain[23 * 62 + 2] & 0xFF0000, plain[23 * 62 + 59] & 0xFF0000);
  // Swirl's left-to-right order is checked in the top row, and its difference from the plain
  // picture in the middle row, where the pixels have moved.
  EXPECT_LT(swirled[2] & 0xFF0000, swirled[59] & 0xFF0000);
  EXPECT_NE(plain[23 * 62 + 20], swirled[23 * 62 + 20]);
  // Reset drops the thumbnails, not the camera picture.
  ASSERT_EQ(m_decoder->Reset(), S_OK);
  // S_OK rather than S_FALSE is the proof: the thumbnail was drawn again over the camera picture
  // that was kept.
  Thumbnail(negative, &hr);
  EXPECT_EQ(hr, S_OK);

  EXPECT_EQ(m_decoder->RenderThumbnails(0, 480, camera.data(), 0), E_INVALIDARG);
  // 100000 x 100000 is 10^10 pixels, more than 32 bits can count, and the buffer holds only 640 x
  // 480. The size has to be refused before a pixel is read.
  EXPECT_EQ(m_decoder->RenderThumbnails(100000, 100000, camera.data(), 0), E_INVALIDARG);
  EXPECT_EQ(m_decoder->RenderThumbnails(640, 480, nullptr, 0), E_POINTER);
  KVFxIconStyle absurd = {u"Huge", 0, 1 << 30};
  EXPECT_EQ(m_decoder->SetIconStyle(&absurd), E_INVALIDARG);
  EXPECT_EQ(m_decoder->GetThumbnail(u"/not/listed.fx", 62, 46, pixels.data()), E_FAIL);
}

TEST_F(KVFxDecTest, UnregisterForgetsTheEffectsOfOneWalk) {
  // Each walk yields its own cookie, and Unregister takes the cookie to drop just that walk's
  // effects. A second call with the same cookie finds nothing and gives S_FALSE.
  DWORD shipped = 0, packs = 0;
  Enumerate(txtest::SourceDir() / "data", &shipped);
  fs::path folder = txtest::MakeDir("pack");
  txtest::WriteFile(folder / "mine.fx", "kind = colour\nname = Mine\n");
  Enumerate(folder, &packs);
  EXPECT_NE(shipped, packs);
  ASSERT_EQ(m_decoder->Unregister(packs), S_OK);
  EXPECT_EQ(m_decoder->Unregister(packs), S_FALSE);
  std::vector<uint32_t> camera(8 * 8, 0xFF808080u), pixels(62 * 46);
  m_decoder->RenderThumbnails(8, 8, camera.data(), 0);
  EXPECT_EQ(
      m_decoder->GetThumbnail(tx::FromUtf8((folder / "mine.fx").string()).c_str(), 62, 46, pixels.data()),
      E_FAIL);
  EXPECT_EQ(m_decoder->GetThumbnail(EffectPath("General/Sepia.fx").c_str(), 62, 46, pixels.data()), S_OK);
}

}  // namespace

namespace {

// A picture whose header claims 60000 x 60000 pixels: refused without being made.
TEST_F(KVFxDecTest, PicturesOfAbsurdSizesGiveNoThumbnail) {
  fs::path folder = txtest::MakeDir("absurd");
  std::string png = txtest::ReadFile(txtest::SourceDir() / "data/Effects/Emotion/Stars/thumb.png");
  // Bytes 16 to 23 are overwritten below, so the file must reach past them.
  ASSERT_GT(png.size(), 24u);
  // IHDR's width and height, big-endian, after the signature, the length and the chunk's name;
  // its checksum then no longer matches, which a reader may or may not check.
  for (int i : {16, 20}) {
    // The four bytes 00 00 EA 60 read as 0xEA60 = 234 * 256 + 96 = 60000.
    png[static_cast<size_t>(i)] = 0;
    png[static_cast<size_t>(i) + 1] = 0;
    png[static_cast<size_t>(i) + 2] = static_cast<char>(0xEA);
    png[static_cast<size_t>(i) + 3] = 0x60;
  }
  txtest::WriteFile(folder / "big.png", png);
  // The oversized picture is also the named thumbnail, so the effect has no smaller picture to
  // fall back on.
  txtest::WriteFile(folder / "Big.fx", "kind = emotion\nname = Big\npictures = big.png\nthumbnail = big.png\n");
  txtest::WriteFile(folder / "Frame.fx", "kind = frame\nname = Big frame\npicture = big.png\n");
  // Both are still listed: the walk does not reject an effect for its picture's size.
  ASSERT_EQ(Enumerate(folder).size(), 2u);
  HRESULT hr = S_OK;
  for (const char* name : {"Big.fx", "Frame.fx"}) {
    Thumbnail(tx::FromUtf8((folder / name).string()), &hr);
    EXPECT_EQ(hr, E_FAIL) << name;
  }
  std::vector<uint32_t> camera(64 * 48, 0xFF808080u);
  ASSERT_EQ(m_decoder->RenderThumbnails(64, 48, camera.data(), 0), S_OK);
  for (const char* name : {"Big.fx", "Frame.fx"}) {
    Thumbnail(tx::FromUtf8((folder / name).string()), &hr);
    EXPECT_EQ(hr, E_FAIL) << name;
  }
}

}  // namespace
