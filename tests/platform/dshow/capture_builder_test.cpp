#include <gtest/gtest.h>

#include "tests/platform/dshow/fixtures/test_source.h"
#include "tests/platform/dshow/graph_helpers.h"

namespace {

// A test stream that names its pin category, as capture pins do.
class CCategoryStream : public CTestStream, public IKsPropertySet {
 public:
  CCategoryStream(HRESULT* phr, CSource* filter, const GUID& category, LPCWSTR name)
      : CTestStream(phr, filter), m_category(category), m_name(name) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return CBasePin::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return CBasePin::AddRef(); }
  ULONG Release() override { return CBasePin::Release(); }
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    return CTestStream::NonDelegatingQueryInterface(riid, ppv);
  }
  HRESULT QueryId(LPWSTR* id) override {
    *id = static_cast<LPWSTR>(CoTaskMemAlloc((m_name.size() + 1) * sizeof(WCHAR)));
    std::copy(m_name.c_str(), m_name.c_str() + m_name.size() + 1, *id);
    return S_OK;
  }
  HRESULT Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_NOTIMPL; }
  HRESULT Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD length, DWORD* returned) override {
    if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    if (length < sizeof(GUID)) return E_UNEXPECTED;
    *static_cast<GUID*>(data) = m_category;
    if (returned) *returned = sizeof(GUID);
    return S_OK;
  }
  HRESULT QuerySupported(REFGUID, DWORD, DWORD* support) override {
    *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
  }

 private:
  GUID m_category;
  std::u16string m_name;
};

class CCameraLike : public CSource {
 public:
  explicit CCameraLike(HRESULT* phr) : CSource(u"Camera-like source", nullptr, GUID_NULL, phr) {
    new CCategoryStream(phr, this, PIN_CATEGORY_CAPTURE, u"Capture");
    new CCategoryStream(phr, this, PIN_CATEGORY_STILL, u"Still");
  }
};

TEST(CaptureGraphBuilderTest, FindsPinsByCategoryAndRendersTheStillStream) {
  CComPtr<ICaptureGraphBuilder2> builder;
  ASSERT_EQ(builder.CoCreateInstance(CLSID_CaptureGraphBuilder2), S_OK);
  CComPtr<IGraphBuilder> graph;
  ASSERT_EQ(graph.CoCreateInstance(CLSID_FilterGraph), S_OK);
  HRESULT hr = S_OK;
  CComPtr<IBaseFilter> camera;
  (new CCameraLike(&hr))->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&camera));
  CComPtr<IBaseFilter> grabber = Create(CLSID_SampleGrabber);
  CComPtr<IBaseFilter> null = Create(CLSID_NullRenderer);
  EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_STILL, &MEDIATYPE_Video, camera, grabber, null),
            E_UNEXPECTED);
  ASSERT_EQ(builder->SetFiltergraph(graph), S_OK);
  ASSERT_EQ(graph->AddFilter(camera, u"Camera"), S_OK);
  ASSERT_EQ(graph->AddFilter(grabber, u"Sample Grabber"), S_OK);
  ASSERT_EQ(graph->AddFilter(null, u"Null Renderer"), S_OK);

  CComPtr<IPin> still;
  ASSERT_EQ(builder->FindPin(camera, PINDIR_OUTPUT, &PIN_CATEGORY_STILL, nullptr, FALSE, 0, &still), S_OK);
  LPWSTR id = nullptr;
  still->QueryId(&id);
  EXPECT_EQ(std::u16string(id), u"Still");
  CoTaskMemFree(id);
  CComPtr<IPin> none;
  EXPECT_EQ(builder->FindPin(camera, PINDIR_OUTPUT, nullptr, &MEDIATYPE_Audio, FALSE, 0, &none), E_FAIL);
  EXPECT_EQ(builder->FindPin(camera, PINDIR_OUTPUT, nullptr, nullptr, FALSE, 2, &none), E_FAIL);

  ASSERT_EQ(hr = builder->RenderStream(&PIN_CATEGORY_STILL, &MEDIATYPE_Video, camera, grabber, null), S_OK)
      << std::hex << hr;
  CComPtr<IPin> peer;
  ASSERT_EQ(still->ConnectedTo(&peer), S_OK);
  EXPECT_EQ(OwnerOf(peer).Get(), grabber.Get());
  EXPECT_EQ(builder->FindPin(camera, PINDIR_OUTPUT, &PIN_CATEGORY_STILL, nullptr, TRUE, 0, &none), E_FAIL)
      << "the still pin is taken now";

  CComPtr<IKsPropertySet> props;
  ASSERT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera, IID_IKsPropertySet,
                                   reinterpret_cast<void**>(&props)),
            S_OK);
  CComPtr<ISampleGrabber> upstream;
  EXPECT_EQ(
      builder->FindInterface(nullptr, nullptr, null, IID_ISampleGrabber, reinterpret_cast<void**>(&upstream)),
      S_OK)
      << "interfaces are found along the chain";
  CComPtr<IReferenceClock> missing;
  EXPECT_EQ(builder->FindInterface(nullptr, nullptr, camera, IID_IReferenceClock,
                                   reinterpret_cast<void**>(&missing)),
            E_NOINTERFACE);
}

}  // namespace

namespace {

TEST(FilterMapperTest, RegistersIntoACategoryAndReportsAMissingRegistration) {
  CComPtr<IFilterMapper2> mapper;
  ASSERT_EQ(mapper.CoCreateInstance(CLSID_FilterMapper2), S_OK);
  const REGPINTYPES types[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}};
  REGFILTERPINS pins[] = {{nullptr, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, types}};
  REGFILTER2 data{};
  data.dwVersion = 1;
  data.dwMerit = MERIT_DO_NOT_USE;
  data.cPins = 1;
  data.rgPins = pins;
  ASSERT_EQ(mapper->RegisterFilter(CLSID_TxTestSource, u"TX Test Source", nullptr,
                                   &CLSID_VideoInputDeviceCategory, nullptr, &data),
            S_OK);
  auto found = tx::dshow::FiltersInCategory(CLSID_VideoInputDeviceCategory);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].clsid, CLSID_TxTestSource);
  EXPECT_EQ(found[0].name, u"TX Test Source");
  EXPECT_TRUE(tx::dshow::FiltersInCategory(CLSID_LegacyAmFilterCategory).empty());

  EXPECT_EQ(mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, nullptr, CLSID_TxTestSource), S_OK);
  EXPECT_EQ(mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, nullptr, CLSID_TxTestSource),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(tx::dshow::FiltersInCategory(CLSID_VideoInputDeviceCategory).empty());
}

}  // namespace
