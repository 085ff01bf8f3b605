#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "KVWebCameraSource/CKVRegulatorScaler.h"

namespace {

// A regulator that records its setup and fills the target with the source's first pixel.
struct FakeRegulator : IKVRegulatorScale {
  ULONG refs = 1;
  std::array<LONG, 10> setup{};
  const BYTE* source = nullptr;
  BYTE* target = nullptr;

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IKVRegulatorScale) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT Setup(LONG a, LONG b, LONG c, LONG d, LONG e, LONG f, LONG g, LONG h, LONG i, LONG j) override {
    setup = {a, b, c, d, e, f, g, h, i, j};
    return S_OK;
  }
  HRESULT SetValue4(LONG) override { return S_OK; }
  HRESULT GetValue5(LONG*) override { return E_NOTIMPL; }
  HRESULT SetValue6(LONG) override { return S_OK; }
  HRESULT GetValue7(LONG*) override { return E_NOTIMPL; }
  HRESULT SetValue8(LONG) override { return S_OK; }
  HRESULT GetValue9(LONG*) override { return E_NOTIMPL; }
  HRESULT SetValue10(LONG) override { return S_OK; }
  HRESULT GetValue11(LONG*) override { return E_NOTIMPL; }
  HRESULT SetPair12(LONG, LONG) override { return S_OK; }
  HRESULT GetPair13(LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT SetPair14(LONG, LONG) override { return S_OK; }
  HRESULT GetPair15(LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT Convert(const BYTE* s, BYTE* t) override {
    source = s;
    target = t;
    for (LONG y = 0; y < setup[7]; ++y)
      for (LONG x = 0; x < setup[6]; ++x)
        for (int c = 0; c < 4; ++c) t[y * setup[8] + 4 * x + c] = s[c];
    return S_OK;
  }
};

struct Factory : IClassFactory {
  FakeRegulator* object;
  explicit Factory(FakeRegulator* o) : object(o) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = this;
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    return object->QueryInterface(riid, ppv);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

TEST(CKVRegulatorScaler, WithoutTheRegulatorTheTargetStaysUntouched) {
  CKVRegulatorScaler s;
  EXPECT_EQ(s.m_pRegulator, nullptr);
  std::vector<BYTE> src(4 * 4 * 3, 9), dst(2 * 2 * 3, 0xAB);
  s.Scale(src.data(), 4, 4, 3, 12, dst.data(), 2, 2, 3, 6);
  EXPECT_EQ(dst, std::vector<BYTE>(12, 0xAB));
  EXPECT_EQ(s.m_pSourceCopy, nullptr);
}

TEST(CKVRegulatorScaler, WidensAndNarrowsAround32BitCalls) {
  FakeRegulator regulator;
  Factory factory(&regulator);
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_KVVideoRegulator, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                  &cookie),
            S_OK);
  {
    CKVRegulatorScaler s;
    ASSERT_EQ(s.m_pRegulator, &regulator);
    // 3 x 2 24-bit source (stride 12) to 2 x 2 24-bit target (stride 8).
    const BYTE src[24] = {10, 20, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<BYTE> dst(16, 0xEE);
    s.Scale(src, 3, 2, 3, 12, dst.data(), 2, 2, 3, 8);
    EXPECT_EQ(regulator.setup, (std::array<LONG, 10>{2, 3, 2, 12, 1, 2, 2, 2, 8, 1}));
    EXPECT_EQ(regulator.source, s.m_pSourceCopy);
    EXPECT_EQ(regulator.target, s.m_pTargetCopy);
    EXPECT_EQ(s.m_pSourceCopy[3], 255) << "widened with alpha 255";
    EXPECT_EQ(dst,
              (std::vector<BYTE>{10, 20, 30, 10, 20, 30, 0xEE, 0xEE, 10, 20, 30, 10, 20, 30, 0xEE, 0xEE}));
    BYTE* copy = s.m_pSourceCopy;
    s.Scale(src, 3, 2, 3, 12, dst.data(), 2, 2, 3, 8);
    EXPECT_EQ(s.m_pSourceCopy, copy) << "kept while the size stays";

    // 32-bit on both sides goes straight through with the caller's strides.
    std::vector<BYTE> src32(5 * 4 * 2, 1), dst32(3 * 4 * 2, 0);
    s.Scale(src32.data(), 4, 2, 4, 20, dst32.data(), 3, 2, 4, 12);
    EXPECT_EQ(regulator.setup, (std::array<LONG, 10>{2, 4, 2, 20, 1, 2, 3, 2, 12, 1}));
    EXPECT_EQ(regulator.source, src32.data());
    EXPECT_EQ(regulator.target, dst32.data());
  }
  EXPECT_EQ(regulator.refs, 1u) << "the scaler released its reference";
  CoRevokeClassObject(cookie);
}

}  // namespace
