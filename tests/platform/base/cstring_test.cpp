#include "platform/base/cstring.h"

#include <gtest/gtest.h>

#include "platform/base/resource.h"

namespace {

TEST(CStringTest, ConstructionComparisonAndConversion) {
  CString fromNull(static_cast<const WCHAR*>(nullptr));
  EXPECT_TRUE(fromNull.IsEmpty());
  CString a(u"Webcam");
  CString b("Webcam");  // narrow text converts from UTF-8
  EXPECT_TRUE(a == b);
  EXPECT_LT(a.Compare(u"Webcan"), 0);
  EXPECT_EQ(a.CompareNoCase(u"WEBCAM"), 0);
  EXPECT_TRUE(CString(u"A") < CString(u"B"));
  CStringA narrow(CString(u"caf\u00e9"));
  EXPECT_STREQ(narrow, "caf\xc3\xa9");
}

TEST(CStringTest, EditingMembers) {
  CString s(u"  $InstallPath/Language/$InstallPath  ");
  s.Trim();
  EXPECT_EQ(s.Replace(u"$InstallPath", u""), 2);
  EXPECT_EQ(s, CString(u"/Language/"));
  EXPECT_EQ(s.Find(u'L'), 1);
  EXPECT_EQ(s.ReverseFind(u'/'), 9);
  EXPECT_EQ(s.Mid(1, 8), CString(u"Language"));
  EXPECT_EQ(s.Left(100), s);
  EXPECT_EQ(s.Right(1), CString(u"/"));
  EXPECT_EQ(s.Mid(50), CString());
  CString up(u"key\u00e9");
  up.MakeUpper();
  EXPECT_EQ(up, CString(u"KEY\u00c9"));
  CString f;
  f.Format(u"%s_%d", u"Snapshot", 20260307);
  f.AppendFormat(u"_%d", 1);
  EXPECT_EQ(f, CString(u"Snapshot_20260307_1"));
}

TEST(CStringTest, BufferAccess) {
  CString s;
  WCHAR* p = s.GetBuffer(10);
  p[0] = u'h';
  p[1] = u'i';
  p[2] = 0;
  s.ReleaseBuffer();
  EXPECT_EQ(s.GetLength(), 2);
  EXPECT_EQ(s, CString(u"hi"));
}

bool FakeStrings(UINT id, std::u16string& out) {
  if (id != 160) return false;
  out = u"TX Webcam";
  return true;
}

TEST(CStringTest, LoadStringReadsTheCurrentResourceModule) {
  HINSTANCE module = reinterpret_cast<HINSTANCE>(0x1234);
  CString s;
  EXPECT_FALSE(s.LoadString(160));
  tx::RegisterStringTable(module, FakeStrings);
  AfxSetResourceHandle(module);
  EXPECT_TRUE(s.LoadString(160));
  EXPECT_EQ(s, CString(u"TX Webcam"));
  EXPECT_FALSE(s.LoadString(161));
  WCHAR buf[4];
  EXPECT_EQ(LoadStringW(module, 160, buf, 4), 3);
  EXPECT_EQ(std::u16string(buf), u"TX ");
  tx::UnregisterStringTable(module);
}

}  // namespace
