/*
 * Feeds hand-made registration entries to AddUserEffectItem and checks which of them reach the
 * process-wide effect set, which are refused, and what the user is asked on the way. An entry's
 * class, state, group and path decide its fate, together with the silent flag and the start-up
 * effect path. Because that state is shared by the whole process, the fixture empties it before
 * each test and answers message boxes through a dialog script. Further tests check which files a
 * deletion may take, what an item derives from its entry, and the shipped effects as the real
 * decoder lists them.
 */
#include "Program/CEffectItem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Program/Common/PathAux.h"
#include "Program/UserEffectSet.h"
#include "platform/kernel/kernel.h"
#include "platform/user/controls_dialog.h"
#include "tests/support/resource_library.h"

namespace fs = std::filesystem;

namespace {

// A registration entry as the effect decoder or the frame's avatar wrapper gives it.
class CFakeEntry : public IKVFxEffectEntry {
 public:
  // The entry keeps its own strings, so the pointers its getters return are valid only as long as
  // the entry lives.
  CFakeEntry(std::u16string path, std::u16string group, std::u16string classId, LONGLONG value = 0,
             INT state = KVFX_ENTRY_USABLE, std::u16string thumbnail = u"")
      : m_path(std::move(path)),
        m_group(std::move(group)),
        m_class(std::move(classId)),
        m_thumbnail(std::move(thumbnail)),
        m_value(value),
        m_state(state) {}
  LPCWSTR GetPath() override { return m_path.c_str(); }
  LPCWSTR GetGroup() override { return m_group.c_str(); }
  LPCWSTR GetThumbnailPath() override { return m_thumbnail.c_str(); }
  LPCWSTR GetExtraText() override { return u""; }
  LPCWSTR GetClassId() override { return m_class.c_str(); }
  LONGLONG GetValue() override { return m_value; }
  LONGLONG Unused6() override { return 0; }
  LONGLONG Unused7() override { return 0; }
  INT GetState() override { return m_state; }

 private:
  std::u16string m_path, m_group, m_class, m_thumbnail;
  LONGLONG m_value;
  INT m_state;
};

std::u16string Wide(const fs::path& p) {
  return tx::FromUtf8(p.string());
}

// Each test begins with an empty set, no start-up effect, and records the message boxes asked,
// answering them with the given button.
class UserEffectSetTest : public txtest::ResourceLibraryTest {
 protected:
  void SetUp() override {
    ResourceLibraryTest::SetUp();
    // Set, start-up path and pending item belong to the process and not to the fixture, so each
    // has to be reset by hand.
    ClearUserEffectItems();
    SetStartupEffectPath(nullptr);
    DeletePendingStartupItem();
    tx::SetDialogScript([this](const tx::DialogRequest& request) -> std::optional<tx::DialogAnswer> {
      // Other kinds of dialog are left unanswered by this script and do not appear in m_asked.
      if (request.kind != tx::DialogKind::kMessageBox) return std::nullopt;
      m_asked.push_back(tx::ToUtf8(request.text));
      // m_answer is read when the question comes, so a test can change the button between two
      // calls.
      return tx::DialogAnswer{m_answer, u""};
    });
  }
  void TearDown() override {
    // The script holds a pointer to this fixture and must be gone before the fixture is.
    tx::SetDialogScript(nullptr);
    ClearUserEffectItems();
    ResourceLibraryTest::TearDown();
  }

  // Takes the expected text from the resources, so a change of wording does not break the tests.
  std::string Text(UINT id) {
    CString text;
    text.LoadString(id);
    return tx::ToUtf8(text.GetString());
  }

  // A pack folder inside the downloaded emotion effects, with its effect file.
  fs::path Pack(const std::string& name) {
    // Gives back the path of the effect file; its parent is the pack's folder. Packs may share a
    // group name while their folders differ, which the duplicate tests use.
    fs::path folder = tx::ToUtf8(GetEmotionEffectsFolder().GetString());
    folder /= name;
    txtest::WriteFile(folder / (name + ".fx"), "kind = colour\n");
    return folder / (name + ".fx");
  }

  std::vector<std::string> m_asked;
  int m_answer = IDOK;
};

// Three refusals lead to two messages. The object effect is told although the call is silent,
// while the unusable entry is told just in the second call, which is not.
TEST_F(UserEffectSetTest, ObjectEffectsAreAlwaysToldAndUnusableEntriesOnlyWhenNotSilent) {
  CFakeEntry object(u"/p/obj.fx", u"Obj", u"CLASSID_OBJECT");
  EXPECT_FALSE(AddUserEffectItem(&object, TRUE));
  CFakeEntry broken(u"/p/broken.fx", u"Broken", u"CLASSID_EMOTION", 0, KVFX_ENTRY_UNUSABLE);
  EXPECT_FALSE(AddUserEffectItem(&broken, TRUE));
  EXPECT_FALSE(AddUserEffectItem(&broken, FALSE));
  EXPECT_EQ(m_asked, (std::vector<std::string>{Text(1411), Text(1412)}));
  // Without this, a string that failed to load would equal an equally empty message and the
  // comparison above would prove nothing.
  EXPECT_FALSE(Text(1411).empty());
  EXPECT_TRUE(GetUserEffectSet().empty());
}

TEST_F(UserEffectSetTest, OrderIsGroupThenPathWithoutCaseThenTheGreaterKind) {
  CFakeEntry b(u"/p/b.fx", u"beta", u"CLASSID_FRAME");
  CFakeEntry a2(u"/p/A2.fx", u"Alpha", u"CLASSID_FRAME");
  CFakeEntry a1(u"/p/a1.fx", u"alpha", u"CLASSID_EMOTION");
  // Added in reverse, so the expected order cannot come from the order of insertion. Alpha and
  // alpha count as one group, and within it a1.fx comes before A2.fx.
  for (CFakeEntry* e : {&b, &a2, &a1}) EXPECT_TRUE(AddUserEffectItem(e, TRUE));
  std::vector<std::u16string> paths;
  for (const CEffectItem& item : GetUserEffectSet()) paths.push_back(item.GetPath().GetString());
  EXPECT_EQ(paths, (std::vector<std::u16string>{u"/p/a1.fx", u"/p/A2.fx", u"/p/b.fx"}));
  // Same group and path, different kinds: both kept, the function item first.
  CEffectItem effect(&b), function(nullptr, u"beta");
  // One must come before the other, since items that are equal in order count as the same one in
  // an ordered set.
  EXPECT_TRUE(function < effect || effect < function);
  // An item must not come before its own copy, or the order would not be a valid one for sorting.
  EXPECT_FALSE(effect < CEffectItem(effect));

  // Differs from the stored item in group, kind and the case of its path, and is still found:
  // removal goes by the path alone, without regard to case.
  CFakeEntry upper(u"/P/A1.FX", u"x", u"CLASSID_FRAME");
  EXPECT_TRUE(RemoveUserEffectItem(CEffectItem(&upper)));
  EXPECT_EQ(GetUserEffectSet().size(), 2u);
  // The item is already gone, so a second removal finds nothing and says so.
  EXPECT_FALSE(RemoveUserEffectItem(CEffectItem(&upper)));
}

TEST_F(UserEffectSetTest, DuplicatesOutsideTheEffectFoldersAreDroppedWithoutAQuestion) {
  CFakeEntry first(u"/shipped/Hearts/Hearts.fx", u"Hearts", u"CLASSID_EMOTION");
  // A duplicate is an entry with the same group and class, both compared without case; the path
  // plays no part in that. Since this one lies outside the downloaded-effects folders, it is
  // dropped without a question even though the call is not silent.
  CFakeEntry again(u"/other/Hearts/Hearts.fx", u"HEARTS", u"clAssid_emotion");
  CFakeEntry frame(u"/other/Hearts/Frame.fx", u"Hearts", u"CLASSID_FRAME");
  EXPECT_TRUE(AddUserEffectItem(&first, FALSE));
  EXPECT_FALSE(AddUserEffectItem(&again, FALSE));
  EXPECT_TRUE(AddUserEffectItem(&frame, FALSE));  // another class
  EXPECT_TRUE(m_asked.empty());
  EXPECT_EQ(GetUserEffectSet().size(), 2u);
}

TEST_F(UserEffectSetTest, DuplicatesInsideTheEffectFoldersAreAskedForUnlessSilent) {
  CFakeEntry shipped(u"/shipped/Party.fx", u"Party", u"CLASSID_EMOTION");
  ASSERT_TRUE(AddUserEffectItem(&shipped, TRUE));
  fs::path one = Pack("Party1"), two = Pack("Party2"), three = Pack("Party3");
  CFakeEntry silent(Wide(one), u"Party", u"CLASSID_EMOTION");
  // A silent call takes the duplicate in without asking, so both items of the group Party stay in
  // the set.
  EXPECT_TRUE(AddUserEffectItem(&silent, TRUE));
  EXPECT_TRUE(m_asked.empty());
  CFakeEntry accepted(Wide(two), u"Party", u"CLASSID_EMOTION");
  EXPECT_TRUE(AddUserEffectItem(&accepted, FALSE));
  // One question so far, from the call that was not silent.
  EXPECT_EQ(m_asked, std::vector<std::string>{Text(263)});
  m_answer = IDCANCEL;
  CFakeEntry refused(Wide(three), u"Party", u"CLASSID_EMOTION");
  EXPECT_FALSE(AddUserEffectItem(&refused, FALSE));
  // Refusing also deletes the pack's own folder, while the pack accepted before keeps its files.
  EXPECT_FALSE(fs::exists(three.parent_path()));
  EXPECT_TRUE(fs::exists(two));
  // The shipped, the silent and the accepted item.
  EXPECT_EQ(GetUserEffectSet().size(), 3u);
}

// Deleting a downloaded effect takes its own folder, or its file alone when it lies directly in a
// downloaded-effects folder; whatever only looks inside by its path's beginning is left alone.
TEST_F(UserEffectSetTest, DeletingADownloadedEffectTakesOnlyWhatIsItsOwn) {
  const fs::path emotions = tx::ToUtf8(GetEmotionEffectsFolder().GetString());
  const fs::path frames = tx::ToUtf8(GetFrameEffectsFolder().GetString());
  const fs::path kiss = Pack("Kiss"), hug = Pack("Hug");
  const fs::path border = frames / "Border" / "Border.fx";
  txtest::WriteFile(border, "kind = frame\n");
  txtest::WriteFile(emotions / "Loose.fx", "kind = colour\n");
  txtest::WriteFile(emotions / "shared.png", "png");
  const fs::path outside = txtest::MakeDir("user files");
  txtest::WriteFile(outside / "x.fx", "mine");
  // Two links that begin inside the emotions folder but lead elsewhere: this one out of it, Alias
  // to the folder of another effect.
  fs::create_directory_symlink(outside, emotions / "Link");
  fs::create_directory_symlink(hug.parent_path(), emotions / "Alias");
  auto Item = [](const fs::path& path) {
    // The entry ends with the lambda, so the item given back cannot lean on the entry's strings.
    CFakeEntry entry(Wide(path), u"E", u"CLASSID_EMOTION");
    return CEffectItem(&entry);
  };

  // Each path starts with the emotions folder as text but names nothing that may be deleted. The
  // first one needs that folder to lie exactly four levels below the sandbox; if the depth
  // changes, it no longer reaches the user's file and the case loses its point.
  const fs::path refused[] = {
      emotions / ".." / ".." / ".." / ".." / "user files" / "x.fx",  // the prefix, then out
      emotions / ".." / "x.fx",                                         // the downloaded-effects folder
      emotions / "Link" / "x.fx",                                       // a link out
      emotions / "Alias" / "Hug.fx",                                    // a link to another effect
      emotions / "Gone" / "Gone.fx",                                    // no folder at all
  };
  for (const fs::path& path : refused) {
    // The prefix check accepts all of these paths, so the refusal in the next line has to come
    // from the deletion itself.
    ASSERT_TRUE(Item(path).IsInEffectFolder()) << path;
    EXPECT_FALSE(DeleteUserEffectFiles(Item(path))) << path;
  }
  EXPECT_TRUE(fs::exists(outside / "x.fx"));
  // Deleting through Alias would have taken this effect's folder.
  EXPECT_TRUE(fs::exists(hug));

  // A file directly in the shared folder is deleted alone; taking its parent folder would remove
  // all the other effects.
  EXPECT_TRUE(DeleteUserEffectFiles(Item(emotions / "Loose.fx")));
  EXPECT_FALSE(fs::exists(emotions / "Loose.fx"));
  EXPECT_TRUE(fs::exists(emotions / "shared.png")) << "other effects' pictures lie beside it";
  EXPECT_TRUE(DeleteUserEffectFiles(Item(kiss)));
  EXPECT_FALSE(fs::exists(kiss.parent_path()));
  EXPECT_TRUE(DeleteUserEffectFiles(Item(border)));
  EXPECT_FALSE(fs::exists(border.parent_path()));
  EXPECT_TRUE(fs::exists(hug));
  // The two shared folders stay even when the pack inside them is deleted.
  EXPECT_TRUE(fs::is_directory(emotions));
  EXPECT_TRUE(fs::is_directory(frames));
}

// A refused duplicate lying directly in the downloaded-effects folder takes no other effect with it.
TEST_F(UserEffectSetTest, ARefusedDuplicateTakesOnlyItsOwnFile) {
  CFakeEntry shipped(u"/shipped/Party.fx", u"Party", u"CLASSID_EMOTION");
  ASSERT_TRUE(AddUserEffectItem(&shipped, TRUE));
  const fs::path other = Pack("Other");
  // Lies beside the packs and not in a folder of its own, so its parent is the shared folder.
  const fs::path loose = fs::path(tx::ToUtf8(GetEmotionEffectsFolder().GetString())) / "Party.fx";
  txtest::WriteFile(loose, "kind = colour\n");
  m_answer = IDCANCEL;
  CFakeEntry refused(Wide(loose), u"Party", u"CLASSID_EMOTION");
  EXPECT_FALSE(AddUserEffectItem(&refused, FALSE));
  EXPECT_FALSE(fs::exists(loose));
  // Would be gone if the refusal had deleted the parent folder, as it does for a pack.
  EXPECT_TRUE(fs::exists(other));
}

TEST_F(UserEffectSetTest, TheStartupEffectsPackBecomesThePendingItem) {
  CFakeEntry shipped(u"/shipped/Party.fx", u"Party", u"CLASSID_EMOTION");
  ASSERT_TRUE(AddUserEffectItem(&shipped, TRUE));
  fs::path pack = Pack("Party1");
  // Names the pack's folder in other case and a different file in it, so the match must go by the
  // folder, without regard to case.
  SetStartupEffectPath(Wide(pack.parent_path().parent_path() / "PARTY1/x.dzp").c_str());
  CFakeEntry entry(Wide(pack), u"Party", u"CLASSID_EMOTION", 2500);
  // Answers FALSE because the item does not go into the set but is held as the pending one. This
  // is settled before the duplicate question, which the same group and class would otherwise
  // raise.
  EXPECT_FALSE(AddUserEffectItem(&entry, FALSE));
  ASSERT_NE(GetPendingStartupItem(), nullptr);
  // The value 2500 tells this entry apart from the shipped one with the same group.
  EXPECT_EQ(GetPendingStartupItem()->GetValue(), 2500);
  EXPECT_TRUE(m_asked.empty());
  EXPECT_EQ(GetUserEffectSet().size(), 1u);
}

TEST_F(UserEffectSetTest, OrderKeysFoldersAndThumbnails) {
  fs::path pack = Pack("Kiss");
  CFakeEntry downloaded(Wide(pack), u"Kiss", u"CLASSID_EMOTION");
  CEffectItem item(&downloaded);
  // A downloaded effect has order 1, and the shipped one below has -1.
  EXPECT_EQ(item.GetOrder(), 1);
  EXPECT_TRUE(item.IsInEffectFolder());
  // The folder ends with a slash, so a file name can be added directly.
  EXPECT_EQ(item.GetFolder(), CString(Wide(pack.parent_path()) + u"/"));
  EXPECT_STREQ(tx::ToUtf8(item.GetName()).c_str(), "Kiss");  // no Language.xml: the group
  EXPECT_EQ(item.GetThumbnail(), nullptr);                   // no thumbnail path

  std::u16string name(200, u'n');
  fs::path shipped = txtest::SourceDir() / "data/Effects/Emotion/Stars";
  CFakeEntry stars(Wide(shipped / "Stars.fx"), name, u"CLASSID_EMOTION", 3000, KVFX_ENTRY_USABLE,
                   Wide(shipped / "thumb.png"));
  CEffectItem emotion(&stars);
  EXPECT_EQ(emotion.GetOrder(), -1);
  // The group serves as the name here too, and its 200 characters are cut to 79.
  EXPECT_EQ(std::u16string(emotion.GetName()).size(), 79u);
  HBITMAP thumbnail = emotion.GetThumbnail();
  ASSERT_NE(thumbnail, nullptr);
  // The picture is loaded once and kept, so a second call gives the same handle.
  EXPECT_EQ(emotion.GetThumbnail(), thumbnail);
  CEffectItem copy(emotion);
  // Both items are alive here, so different handles mean two separate bitmaps and neither item
  // depends on how long the other lives.
  EXPECT_NE(copy.GetThumbnail(), thumbnail);  // a copy loads its own

  // Frames are rendered by the decoder; a folder or a missing file gives no picture.
  CFakeEntry frame(u"/f.fx", u"F", u"CLASSID_FRAME", 0, KVFX_ENTRY_USABLE, Wide(shipped / "thumb.png"));
  CFakeEntry folder(u"/f.fx", u"F", u"CLASSID_AVATAR", 0, KVFX_ENTRY_USABLE, Wide(shipped));
  CFakeEntry junk(u"/f.fx", u"F", u"CLASSID_AVATAR", 0, KVFX_ENTRY_USABLE, Wide(shipped / "Stars.fx"));
  for (CFakeEntry* e : {&frame, &folder, &junk}) EXPECT_EQ(CEffectItem(e).GetThumbnail(), nullptr);
}

// Registers silently so that no message box can stop the listing; the context pointer is not used.
void AddFound(IKVFxEffectEntry* pEntry, LPVOID) {
  AddUserEffectItem(pEntry, TRUE);
}

// The decoder's entries registered as the frame does at start-up: emotions carry their duration.
TEST_F(UserEffectSetTest, TheShippedEffectsRegisterWithTheirDurations) {
  HMODULE module = LoadLibraryW(Wide(txtest::ProgramBuildDir() / "KVFxDec.ax").c_str());
  ASSERT_NE(module, nullptr);
  auto create = reinterpret_cast<PFN_KVFxDecCreateInstance>(GetProcAddress(module, "KVFxDecCreateInstance"));
  ASSERT_NE(create, nullptr);
  void* object = nullptr;
  ASSERT_EQ(create(IID_IKVFxDec, &object), S_OK);
  auto* decoder = static_cast<IKVFxDec*>(object);
  EXPECT_EQ(decoder->EnumEffects(Wide(txtest::ProgramBuildDir()).c_str(), AddFound, nullptr, nullptr), S_OK);
  // The object's code lies in the library, so it has to be released before the library is
  // unloaded.
  decoder->Release();
  FreeLibrary(module);
  // The set is used after the decoder is gone, so its items must not refer to the decoder's
  // entries. A lower bound leaves room for more shipped effects.
  EXPECT_GE(GetUserEffectSet().size(), 24u);
  int emotions = 0;
  for (const CEffectItem& item : GetUserEffectSet()) {
    if (item.GetClassId() != CString(u"CLASSID_EMOTION")) continue;
    // Counted so that the checks in this loop cannot pass just because no emotion was found.
    ++emotions;
    EXPECT_GE(item.GetValue(), 1000) << tx::ToUtf8(item.GetGroup().GetString());
    EXPECT_NE(item.GetThumbnail(), nullptr);
  }
  EXPECT_GE(emotions, 5);
  EXPECT_TRUE(m_asked.empty());
}

}  // namespace
