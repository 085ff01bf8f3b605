// The effect rooms: each class of effect item drawn from where it should come, the edges faded
// where the room scrolls on, and the mouse passed to the owner.
#include "Program/CEffectListCtrl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Program/CEffectItem.h"
#include "tests/Program/ThumbLists/ThumbListFixture.h"
#include "tests/outside/UILayoutMgr/SkinFixture.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

constexpr COLORREF kBlank = RGB(0xE0, 0xE0, 0xE0);
constexpr COLORREF kRendered = RGB(0x00, 0xA0, 0x40);
constexpr COLORREF kFunction = RGB(0xC0, 0x20, 0x20);
constexpr COLORREF kEmotionPicture = RGB(0x20, 0x30, 0xD0);

class CEntry : public IKVFxEffectEntry {
 public:
  CEntry(std::u16string path, std::u16string classId, std::u16string thumbnail = u"")
      : m_path(std::move(path)), m_class(std::move(classId)), m_thumbnail(std::move(thumbnail)) {}
  LPCWSTR GetPath() override { return m_path.c_str(); }
  LPCWSTR GetGroup() override { return u"group"; }
  LPCWSTR GetThumbnailPath() override { return m_thumbnail.c_str(); }
  LPCWSTR GetExtraText() override { return u""; }
  LPCWSTR GetClassId() override { return m_class.c_str(); }
  LONGLONG GetValue() override { return 0; }
  LONGLONG Unused6() override { return 0; }
  LONGLONG Unused7() override { return 0; }
  INT GetState() override { return KVFX_ENTRY_USABLE; }

 private:
  std::u16string m_path, m_class, m_thumbnail;
};

// Renders every effect whose path it knows in one colour, and fails the others.
class CFakeDecoder : public IKVFxDec {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT EnumEffects(LPCWSTR, PFN_KVFxEnumEffect, LPVOID, DWORD*) override { return S_OK; }
  HRESULT SetIconStyle(const KVFxIconStyle*) override { return S_OK; }
  HRESULT RenderThumbnails(INT, INT, const void*, DWORD) override { return S_OK; }
  HRESULT GetThumbnail(LPCWSTR szPath, INT nWidth, INT nHeight, void* pPixels) override {
    ++calls;
    if (std::u16string(szPath) != u"/fx/known.fx") return E_FAIL;
    auto* p = static_cast<uint32_t*>(pPixels);
    for (int i = 0; i < nWidth * nHeight; ++i) p[i] = 0xFF000000u | txtest::Rgb(kRendered);
    return S_OK;
  }
  HRESULT Reset() override { return S_OK; }
  HRESULT Unregister(DWORD) override { return S_OK; }
  int calls = 0;
};

class EffectListTest : public txtest::ThumbListTest {
 protected:
  void SetUp() override {
    ThumbListTest::SetUp();
    GetThumbListResources().hBlankThumbnail = txtest::SolidDib(kBlank, 92, 69);
  }
  void TearDown() override {
    m_list.reset();
    ThumbListTest::TearDown();
  }
  void Make(int nFade, DWORD dwStyle = 0, int nBar = SB_VERT) {
    m_list = std::make_unique<CEffectListCtrl>(m_owner.get(), 0, nFade);
    m_list->SetScrollBarKind(nBar);
    ASSERT_TRUE(m_list->Create(WS_CHILD | WS_VISIBLE | LVS_ICON | dwStyle, m_parent.get(), 163, FALSE));
    Place(m_list.get());
  }
  void Add(CEffectItem* pItem) { m_list->InsertItem(reinterpret_cast<DWORD_PTR>(pItem), -1, FALSE); }
  // The middle of an item's picture as its rendering gives it.
  uint32_t ItemMiddle(int nItem) {
    HBITMAP hBitmap = m_list->RenderItemBitmap(nItem);
    uint32_t c = skintest::PixelOf(hBitmap, 42, 32);
    DeleteObject(hBitmap);
    return c;
  }
  std::unique_ptr<CEffectListCtrl> m_list;
};

TEST_F(EffectListTest, EachClassOfItemShowsItsOwnPicture) {
  fs::path picture = txtest::SandboxDir() / "emotion.png";
  {
    HBITMAP hPicture = txtest::SolidDib(kEmotionPicture, 40, 30);
    ASSERT_EQ(SaveBitmapAsPng(hPicture, tx::FromUtf8(picture.string()).c_str()), S_OK);
    DeleteObject(hPicture);
  }
  std::u16string picturePath = tx::FromUtf8(picture.string());
  HBITMAP hFunctionPicture = txtest::SolidDib(kFunction, 80, 60);
  CEntry known(u"/fx/known.fx", u"CLASSID_FRAME"), broken(u"/fx/broken.fx", u"CLASSID_DISTORTION"),
      object(u"/fx/object.fx", u"CLASSID_OBJECT"), emotion(u"/fx/smile.fx", u"classid_emotion", picturePath),
      avatar(u"/fx/cat.fx", u"CLASSID_AVATAR", u"/fx/no-such-picture.png"),
      junk(u"/fx/frown.fx", u"CLASSID_EMOTION", tx::FromUtf8((txtest::SandboxDir() / "junk.png").string()));
  std::ofstream(txtest::SandboxDir() / "junk.png") << "not a picture";
  CEffectItem function(hFunctionPicture, u"More"), knownItem(&known), brokenItem(&broken), objectItem(&object),
      emotionItem(&emotion), avatarItem(&avatar), junkItem(&junk);
  Make(LISTFADE_NONE);
  for (CEffectItem* p : {&function, &knownItem, &brokenItem, &objectItem, &emotionItem, &avatarItem, &junkItem}) Add(p);

  // The decoder's previews stand for the camera's picture: without it they would show what the
  // decoder rendered last.
  struct Case {
    const char* what;
    int item;
    COLORREF withDecoder, withoutDecoder, withoutPicture;
  };
  const Case cases[] = {
      {"function item: its own picture", 0, kFunction, kFunction, kFunction},
      {"frame: the decoder's preview", 1, kRendered, kBlank, kBlank},
      {"distortion the decoder cannot render", 2, kBlank, kBlank, kBlank},
      {"object", 3, kBlank, kBlank, kBlank},
      {"emotion with its picture, class in any case", 4, kEmotionPicture, kEmotionPicture, kEmotionPicture},
      {"avatar whose picture is missing", 5, kBlank, kBlank, kBlank},
      {"emotion whose picture is no picture", 6, kBlank, kBlank, kBlank},
  };
  CFakeDecoder decoder;
  ASSERT_TRUE(CreateThumbListPreviews());
  for (const Case& c : cases) EXPECT_EQ(ItemMiddle(c.item), txtest::Rgb(c.withoutDecoder)) << c.what;
  EXPECT_EQ(decoder.calls, 0);
  GetThumbListResources().pEffectDecoder = &decoder;
  for (const Case& c : cases) EXPECT_EQ(ItemMiddle(c.item), txtest::Rgb(c.withDecoder)) << c.what << ", decoder";
  EXPECT_EQ(decoder.calls, 3) << "only effects that are neither emotions nor avatars ask the decoder";
  POINT shown = ImagePoint(m_list.get(), 1, 40, 30);
  EXPECT_EQ(ListShown(shown.x, shown.y), txtest::Rgb(kRendered)) << "and the list shows it";
  m_owner->bSourceReady = FALSE;
  const int nCalls = decoder.calls;
  for (const Case& c : cases)
    EXPECT_EQ(ItemMiddle(c.item), txtest::Rgb(c.withoutPicture)) << c.what << ", no picture";
  EXPECT_EQ(decoder.calls, nCalls) << "without the camera's picture the decoder is not asked";
  DeleteObject(hFunctionPicture);
}

// More items than the list shows: twelve in three columns of four rows, or sixteen in eight
// columns of two rows.
TEST_F(EffectListTest, EdgesFadeWhereTheListScrollsOn) {
  HBITMAP hPicture = txtest::SolidDib(kFunction, 80, 60);
  std::vector<std::unique_ptr<CEffectItem>> items;
  for (int i = 0; i < 16; ++i) items.push_back(std::make_unique<CEffectItem>(hPicture, u"item"));
  for (int nFade : {LISTFADE_VERTICAL, LISTFADE_HORIZONTAL}) {
    SCOPED_TRACE(nFade == LISTFADE_VERTICAL ? "vertical" : "horizontal");
    int nBar = nFade == LISTFADE_VERTICAL ? SB_VERT : SB_HORZ;
    ExpectEdgeFades(
        [&](int nMadeFade) -> std::unique_ptr<CListViewBase> {
          m_list.reset();
          Make(nMadeFade, nBar == SB_HORZ ? LVS_ALIGNLEFT : 0, nBar);
          for (int i = 0; i < (nBar == SB_HORZ ? 16 : 12); ++i) Add(items[i].get());
          return std::move(m_list);
        },
        nFade);
  }
  DeleteObject(hPicture);
}

TEST_F(EffectListTest, RefreshTakesTheFadeFromTheScrollBar) {
  const struct {
    int start, bar, want;
  } cases[] = {{LISTFADE_NONE, SB_HORZ, LISTFADE_HORIZONTAL},
               {LISTFADE_NONE, SB_VERT, LISTFADE_VERTICAL},
               {LISTFADE_HORIZONTAL, SB_VERT, LISTFADE_VERTICAL}};
  for (const auto& c : cases) {
    CEffectListCtrl list(m_owner.get(), 1, c.start);
    EXPECT_EQ(list.GetFadeDirection(), c.start);
    list.SetScrollBarKind(c.bar);
    static_cast<IListView&>(list).UpdateLayout();
    EXPECT_EQ(list.GetFadeDirection(), c.want);
  }
}

TEST_F(EffectListTest, MouseGoesToTheOwnerOnlyWhileTheButtonIsDown) {
  Make(LISTFADE_VERTICAL);
  ListMouse(WM_MOUSEMOVE, 50, 40);
  EXPECT_TRUE(m_owner->mouse.empty()) << "a move without a press";
  ListMouse(WM_LBUTTONDOWN, 50, 40);
  ListMouse(WM_MOUSEMOVE, 60, 45);
  ListMouse(WM_LBUTTONUP, 70, 50);
  ListMouse(WM_MOUSEMOVE, 80, 50);
  ASSERT_EQ(m_owner->mouse.size(), 3u);
  const UINT want[] = {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP};
  const POINT points[] = {{50, 40}, {60, 45}, {70, 50}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(m_owner->mouse[i].nMessage, want[i]);
    EXPECT_EQ(m_owner->mouse[i].point.x, points[i].x);
    EXPECT_EQ(m_owner->mouse[i].point.y, points[i].y);
    EXPECT_EQ(m_owner->mouse[i].wParam, 163u);
    EXPECT_EQ(m_owner->mouse[i].hwndFrom, m_list->CWnd::GetSafeHwnd());
  }
  EXPECT_TRUE(m_owner->mouse[1].nFlags & MK_LBUTTON);
}

}  // namespace
