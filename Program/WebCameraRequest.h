// The requests that the main program sends to the virtual camera filter in IM mode: the request
// vocabulary and the classes that write one request record each.
#pragma once

#include <cstring>

#include "Interfaces/WCSShareMemory.h"
#include "platform/base/base.h"

enum EVideoEffectRequest {
  VER_SET_PREVIEW_SIZE = 0,
  VER_SET_OUTPUT_FRAME_SIZE = 1,
  VER_GET_RESOLUTION = 2,
  VER_GET_BRIGHTNESS = 3,
  VER_GET_CONTRAST = 4,
  VER_SET_PROPERTY = 5,
  VER_SHOW_PROPERTY_PAGE = 6,
  VER_SEND_TO_FILTER = 7,
  VER_SNAPSHOT = 8,
  VER_SET_CAPTURE_DEVICE = 9,
  VER_CLEAR_ALL_EFFECT = 10,
  VER_REENUM_CAPTURE_DEVICE = 11,
  VER_SET_EFFECT_KIND = 12,
  VER_SET_PROCESSOR_FLAG1_OLD = 13,
  VER_AVATAR_START = 14,
  VER_AVATAR_STOP = 15,
  VER_AVATAR_SET_PARAMS = 16,
  VER_AVATAR_SET_OPTION = 17,
  VER_ENABLE_OUTPUT_FRAME = 18,
  VER_FH_SHOW_CANVAS = 19,
  VER_FH_CLEAR = 20,
  VER_FH_BEGIN_PEN = 21,
  VER_FH_END_PEN = 22,
  VER_FH_DRAW_STAMP = 23,
  VER_FH_BEGIN_ERASER = 24,
  VER_FH_END_ERASER = 25,
  VER_FH_STROKE_TO = 26,
  VER_FH_SET_PEN_COLOR = 27,
  VER_FH_SET_PEN_WIDTH = 28,
  VER_FH_SET_ERASER_WIDTH = 29,
  VER_FH_SET_STAMP_SCALE = 30,
  VER_FH_SET_STAMP_IMAGE = 31,
  VER_FS_ENABLE = 32,
  VER_FS_SET_MODE = 33,
  VER_FS_SET_BUFFER = 34,
  VER_COUNT = 35,
};

// Queue priority of a request: 1 goes before 2.
int GetRequestPriority(EVideoEffectRequest eRequest);

// Payload forms of the requests.
#pragma pack(push, 1)
struct WCSIntPair {
  INT a;
  INT b;
};
struct WCSIntQuad {
  INT a;
  INT b;
  INT c;
  INT d;
};
struct WCSFloatPair {
  FLOAT x;
  FLOAT y;
};
struct WCSStampPoint {
  FLOAT x;
  FLOAT y;
  DWORD dwColor;
};
struct WCSPath {
  WCHAR szPath[260];
};
struct WCSEffectRecord {
  WCHAR szPath[260];
  INT nParam1;
  INT nParam2;
};
#pragma pack(pop)
static_assert(sizeof(WCSEffectRecord) == 528);
static_assert(sizeof(WCSStampPoint) == 12);

// A path in a zero-filled field of 260 characters, cut to 259.
WCSPath MakeWCSPath(LPCWSTR szPath);

// The trace lines that the requests write.
void TraceSingleValue(DWORD dwCode);
void TraceWithoutValue();
void TraceNamed(const char16_t* szName);

class CCRequest {
 public:
  virtual ~CCRequest();
  virtual CCRequest* Clone() const = 0;
  // Writes the record at offset 0 of the request view.
  virtual void Serialize(BYTE* pView) const = 0;

 protected:
  static void WriteRecord(BYTE* pView, DWORD dwCode, const void* pPayload, DWORD dwLength);
};

template <DWORD Code, typename T>
class CCSendSingleValueRequest : public CCRequest {
 public:
  explicit CCSendSingleValueRequest(const T& value) : m_value(value) {}
  CCRequest* Clone() const override { return new CCSendSingleValueRequest(m_value); }
  void Serialize(BYTE* pView) const override {
    WriteRecord(pView, Code, &m_value, sizeof(T));
    TraceSingleValue(Code);
  }

 private:
  T m_value;
};

template <DWORD Code>
class CCSendWithoutValueRequest : public CCRequest {
 public:
  CCRequest* Clone() const override { return new CCSendWithoutValueRequest; }
  void Serialize(BYTE* pView) const override {
    WriteRecord(pView, Code, nullptr, 0);
    TraceWithoutValue();
  }
};

// A request with a fixed payload and a trace line of its own name.
template <DWORD Code, typename T>
class CCNamedRequest : public CCRequest {
 public:
  CCNamedRequest(const T& payload, const char16_t* szTrace) : m_payload(payload), m_szTrace(szTrace) {}
  void Serialize(BYTE* pView) const override {
    WriteRecord(pView, Code, &m_payload, sizeof(T));
    TraceNamed(m_szTrace);
  }

 protected:
  T m_payload;
  const char16_t* m_szTrace;
};

#define TX_DECLARE_NAMED_REQUEST(Name, Code, Payload)                             \
  class Name : public CCNamedRequest<Code, Payload> {                             \
   public:                                                                        \
    explicit Name(const Payload& payload) : CCNamedRequest(payload, u"" #Name) {} \
    CCRequest* Clone() const override { return new Name(m_payload); }             \
  }

// Window handles travel as 32-bit values.
#pragma pack(push, 1)
struct WCSPropertyQuery {
  INT nProperty;
  DWORD hWnd;
};
struct WCSSnapshotRecord {
  WCHAR szPath[260];
  INT nFlag;
};
#pragma pack(pop)

TX_DECLARE_NAMED_REQUEST(CCGetResolutionRequest, WCS_GET_RESOLUTION, DWORD);
TX_DECLARE_NAMED_REQUEST(CCGetBrightnessRequest, WCS_GET_PROC_AMP_RANGE, WCSPropertyQuery);
TX_DECLARE_NAMED_REQUEST(CCGetContrastRequest, WCS_GET_PROC_AMP_RANGE, WCSPropertyQuery);
TX_DECLARE_NAMED_REQUEST(CCSetPropertyRequest, WCS_SET_PROC_AMP, WCSIntQuad);
TX_DECLARE_NAMED_REQUEST(CCShowPropertyPageRequest, WCS_SHOW_PROPERTY_PAGE, INT);
TX_DECLARE_NAMED_REQUEST(CCSendToFilterRequest, WCS_SEND_TO_FILTER, WCSEffectRecord);
TX_DECLARE_NAMED_REQUEST(CCSnapshotRequest, WCS_SNAPSHOT, WCSSnapshotRecord);
TX_DECLARE_NAMED_REQUEST(CCSetCaptureDeviceRequest, WCS_SET_CAPTURE_DEVICE, INT);
TX_DECLARE_NAMED_REQUEST(CCClearAllEffectRequest, WCS_CLEAR_ALL_EFFECT, WCSIntPair);

class CCReEnumCaptureDeviceRequest : public CCRequest {
 public:
  CCRequest* Clone() const override { return new CCReEnumCaptureDeviceRequest; }
  void Serialize(BYTE* pView) const override;
};

// The shared picture: loaded and written when the request is serialised.
class CCSendFileSharingBufRequest : public CCRequest {
 public:
  explicit CCSendFileSharingBufRequest(LPCWSTR szPath) : m_strPath(szPath) {}
  CCRequest* Clone() const override { return new CCSendFileSharingBufRequest(m_strPath); }
  // A picture that cannot be loaded, or does not fit the request memory, is written as a record
  // with the length 0, which the filter completes without acting on it.
  void Serialize(BYTE* pView) const override;

 private:
  CString m_strPath;
};

// Builds the request for a vocabulary value from the caller's argument (a pointer to the payload
// values or to a path string); nullptr for a value outside the vocabulary.
CCRequest* CreateVideoEffectRequest(EVideoEffectRequest eRequest, const void* pArgument);
