/*
 * Checks how the avatar enumerator turns a folder of avatar subfolders into fixed-size records
 * handed out through Next. The tests build a small avatar tree on disk, give its path to SetPath,
 * call Reset, and then read or skip through the list, comparing the names held in the records. A
 * holder class keeps the COM object alive for the length of a test and points its loader at the
 * library in the build folder.
 */
#include "KVWebCameraSource/CKVAvatarEffectsEnumerator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

class Enumerator {
 public:
  Enumerator() {
    HRESULT hr = S_OK;
    m_object =
        static_cast<CKVAvatarEffectsEnumerator*>(CKVAvatarEffectsEnumerator::CreateInstance(nullptr, &hr));
    // Takes the reference that the destructor gives back, so an interface pointer that a test
    // queries and releases does not drop the last one.
    m_object->NonDelegatingAddRef();
    std::u16string lib = tx::FromUtf8((txtest::ProgramBuildDir() / "Ombrel.so").string());
    lstrcpynW(m_object->m_Loader.m_szLibraryPath, lib.c_str(), 260);
    m_object->m_Loader.m_bLibraryExists = 1;
  }
  ~Enumerator() { m_object->NonDelegatingRelease(); }
  CKVAvatarEffectsEnumerator* operator->() { return m_object; }

 private:
  CKVAvatarEffectsEnumerator* m_object;
};

// An avatar folder with n avatars, each a folder with an avatar file and its picture.
std::u16string MakeAvatars(int n) {
  fs::path folder = txtest::MakeDir("Avatar_Models");
  fs::path picture = txtest::SourceDir() / "data/Avatar_Models/Cat/model.png";
  for (int i = 0; i < n; ++i) {
    fs::path dir = folder / ("Avatar" + std::to_string(i));
    fs::create_directories(dir);
    // Without an overwrite option copy_file throws when the target exists, so a second call in one
    // test needs MakeDir to give a folder without the earlier copies.
    fs::copy_file(picture, dir / "model.png");
    // The name has a space that the folder name lacks: finding "Avatar 0" shows it was read from
    // this file and not taken from the folder Avatar0.
    txtest::WriteFile(dir / "avatar.fx",
                      "kind = avatar\nname = Avatar " + std::to_string(i) + "\npicture = model.png\n");
  }
  return tx::FromUtf8(folder.string() + "/");
}

std::string NameOf(const std::vector<BYTE>& record) {
  return tx::ToUtf8(reinterpret_cast<const char16_t*>(record.data() + KV_AVATAR_NAME_OFFSET));
}

TEST(CKVAvatarEffectsEnumeratorTest, ListsTheModelsOneByOne) {
  Enumerator e;
  std::u16string folder = MakeAvatars(3);
  ASSERT_EQ(e->SetPath(folder.c_str()), S_OK);
  EXPECT_EQ(e->Reset(), S_OK);
  std::vector<BYTE> record(KV_AVATAR_RECORD_SIZE);
  std::vector<std::string> names;
  while (e->Next(1, record.data(), nullptr) == S_OK) names.push_back(NameOf(record));
  EXPECT_EQ(names, (std::vector<std::string>{"Avatar 0", "Avatar 1", "Avatar 2"}));
  // The count may be null only when one record is asked for. The buffer has room for one record,
  // so the refusal must come before anything is written.
  EXPECT_EQ(e->Next(2, record.data(), nullptr), E_INVALIDARG);
}

TEST(CKVAvatarEffectsEnumeratorTest, AFolderWithoutAnAvatarIsPassedOver) {
  // Effect files of a valid kind without a picture, and files of no kind at all.
  for (const char* text : {"kind = bulge\n", "kind = wave\nname = Wave\n", "kind = avatar\n", "x\n"}) {
    SCOPED_TRACE(text);
    Enumerator e;
    std::u16string folder = MakeAvatars(3);
    // Spoils the middle avatar of three, so the expected names show that the listing goes on past
    // it.
    txtest::WriteFile(fs::path(tx::ToUtf8(folder)) / "Avatar1" / "avatar.fx", text);
    ASSERT_EQ(e->SetPath(folder.c_str()), S_OK);
    EXPECT_EQ(e->Reset(), S_OK);
    std::vector<BYTE> record(KV_AVATAR_RECORD_SIZE);
    std::vector<std::string> names;
    while (e->Next(1, record.data(), nullptr) == S_OK) names.push_back(NameOf(record));
    EXPECT_EQ(names, (std::vector<std::string>{"Avatar 0", "Avatar 2"}));
  }
}

TEST(CKVAvatarEffectsEnumeratorTest, CountedNextAndSkip) {
  Enumerator e;
  std::u16string folder = MakeAvatars(3);
  e->SetPath(folder.c_str());
  e->Reset();
  std::vector<BYTE> records(2 * KV_AVATAR_RECORD_SIZE);
  // Starts at a value Next would not report, so a count left unwritten shows up. Of three avatars
  // the first call takes two and the second finds one, hence S_FALSE with a count of 1.
  ULONG fetched = 99;
  EXPECT_EQ(e->Next(2, records.data(), &fetched), S_OK);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(e->Next(2, records.data(), &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  e->Reset();
  EXPECT_EQ(e->Skip(2), S_OK);
  // One avatar is left after the first skip, so this skip falls short and uses it up; the Next
  // that follows finds nothing.
  EXPECT_EQ(e->Skip(2), S_FALSE);
  EXPECT_EQ(e->Next(1, records.data(), nullptr), S_FALSE);
}

TEST(CKVAvatarEffectsEnumeratorTest, MissingFolderOrLibraryGivesAnEmptyList) {
  Enumerator e;
  EXPECT_EQ(e->SetPath(u"/no/such/folder"), E_INVALIDARG);
  EXPECT_EQ(e->SetPath(u""), E_INVALIDARG);
  EXPECT_EQ(e->SetPath(nullptr), E_INVALIDARG);
  EXPECT_EQ(e->Reset(), S_OK);
  std::vector<BYTE> record(KV_AVATAR_RECORD_SIZE);
  EXPECT_EQ(e->Next(1, record.data(), nullptr), S_FALSE);

  Enumerator noLibrary;
  // The folder made below holds a good avatar, so the empty list can only come from the cleared
  // flag.
  noLibrary->m_Loader.m_bLibraryExists = 0;
  noLibrary->SetPath(MakeAvatars(1).c_str());
  EXPECT_EQ(noLibrary->Reset(), S_OK);
  EXPECT_EQ(noLibrary->Next(1, record.data(), nullptr), S_FALSE);
}

TEST(CKVAvatarEffectsEnumeratorTest, AnswersItsInterface) {
  Enumerator e;
  IKVAvatarEffectsEnum* pEnum = nullptr;
  ASSERT_EQ(e->NonDelegatingQueryInterface(IID_IKVAvatarEffectsEnum, reinterpret_cast<void**>(&pEnum)), S_OK);
  EXPECT_NE(pEnum, nullptr);
  pEnum->Release();
  IUnknown* pUnknown = nullptr;
  EXPECT_EQ(e->NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnknown)), S_OK);
  pUnknown->Release();
}

}  // namespace
