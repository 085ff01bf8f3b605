#include "Program/WebCameraRequest.h"

#include <memory>

#include "Program/Common/DumpMsg.h"
#include "platform/gdi/gdiplus.h"

static const char* const s_szTraceSource = "./WebCameraRequest";

namespace {

DWORD WindowToWire(HWND hWnd) {
  return static_cast<DWORD>(reinterpret_cast<uintptr_t>(hWnd));
}

template <typename T>
const T& Arg(const void* p) {
  return *static_cast<const T*>(p);
}

}  // namespace

int GetRequestPriority(EVideoEffectRequest eRequest) {
  switch (eRequest) {
    case VER_SEND_TO_FILTER:
    case VER_AVATAR_START:
    case VER_AVATAR_SET_OPTION:
    case VER_FS_SET_BUFFER:
      return 2;
    default:
      return 1;
  }
}

WCSPath MakeWCSPath(LPCWSTR szPath) {
  WCSPath path = {};
  lstrcpynW(path.szPath, szPath ? szPath : u"", _countof(path.szPath));
  return path;
}

CCRequest::~CCRequest() = default;

void CCRequest::WriteRecord(BYTE* pView, DWORD dwCode, const void* pPayload, DWORD dwLength) {
  std::memcpy(pView, &dwCode, 4);
  std::memcpy(pView + 4, &dwLength, 4);
  if (dwLength) std::memcpy(pView + WCS_REQUEST_HEADER_SIZE, pPayload, dwLength);
}

void TraceSingleValue(DWORD dwCode) {
  DUMP_MSG_HEADER(s_szTraceSource);
  DumpMsgW(u"CCSendSingleValueRequest() %d\n", static_cast<int>(dwCode));
}

void TraceWithoutValue() {
  DUMP_MSG_HEADER(s_szTraceSource);
  DumpMsgW(u"CCSendWithoutValueRequest()\n");
}

void TraceNamed(const char16_t* szName) {
  DUMP_MSG_HEADER(s_szTraceSource);
  DumpMsgW(u"%s()\n", szName);
}

void CCReEnumCaptureDeviceRequest::Serialize(BYTE* pView) const {
  WriteRecord(pView, WCS_REENUM_CAPTURE_DEVICE, nullptr, 0);
  TraceNamed(u"CCReEnumCaptureDeviceRequest");
}

void CCSendFileSharingBufRequest::Serialize(BYTE* pView) const {
  constexpr DWORD kHeadLength = 16;
  std::unique_ptr<Gdiplus::Bitmap> pBitmap(Gdiplus::Bitmap::FromFile(m_strPath));
  bool bWritten = false;
  if (pBitmap && pBitmap->GetLastStatus() == Gdiplus::Ok) {
    INT nWidth = static_cast<INT>(pBitmap->GetWidth());
    INT nHeight = static_cast<INT>(pBitmap->GetHeight());
    Gdiplus::PixelFormat format = pBitmap->GetPixelFormat();
    Gdiplus::Rect rect(0, 0, nWidth, nHeight);
    Gdiplus::BitmapData data = {};
    if (nWidth > 0 && nHeight > 0 &&
        pBitmap->LockBits(&rect, Gdiplus::ImageLockModeRead, format, &data) == Gdiplus::Ok) {
      size_t cbPixels = static_cast<size_t>(data.Stride) * static_cast<size_t>(nHeight);
      if (data.Stride > 0 && WCS_REQUEST_HEADER_SIZE + kHeadLength + cbPixels <= WCS_MEMORY_SIZE) {
        // The rows go top-down, as locked; the length counts only the head.
        INT head[4] = {nWidth, nHeight, 1, static_cast<INT>(format)};
        WriteRecord(pView, WCS_FS_SET_BUFFER, head, kHeadLength);
        const BYTE* pRows = static_cast<const BYTE*>(data.Scan0);
        std::memcpy(pView + WCS_REQUEST_HEADER_SIZE + kHeadLength, pRows, cbPixels);
        bWritten = true;
      }
      pBitmap->UnlockBits(&data);
    }
  }
  if (!bWritten) WriteRecord(pView, WCS_FS_SET_BUFFER, nullptr, 0);
  TraceNamed(u"CCSendFileSharingBufRequest");
}

CCRequest* CreateVideoEffectRequest(EVideoEffectRequest eRequest, const void* pArgument) {
  auto path = [&] { return MakeWCSPath(static_cast<LPCWSTR>(pArgument)); };
  switch (eRequest) {
    case VER_SET_PREVIEW_SIZE:
      return new CCSendSingleValueRequest<WCS_SET_PREVIEW_SIZE, WCSIntPair>(Arg<WCSIntPair>(pArgument));
    case VER_SET_OUTPUT_FRAME_SIZE:
      return new CCSendSingleValueRequest<WCS_SET_OUTPUT_FRAME_SIZE, WCSIntPair>(Arg<WCSIntPair>(pArgument));
    case VER_GET_RESOLUTION:
      return new CCGetResolutionRequest(WindowToWire(Arg<HWND>(pArgument)));
    case VER_GET_BRIGHTNESS:
      return new CCGetBrightnessRequest(WCSPropertyQuery{0, WindowToWire(Arg<HWND>(pArgument))});
    case VER_GET_CONTRAST:
      return new CCGetContrastRequest(WCSPropertyQuery{1, WindowToWire(Arg<HWND>(pArgument))});
    case VER_SET_PROPERTY:
      return new CCSetPropertyRequest(Arg<WCSIntQuad>(pArgument));
    case VER_SHOW_PROPERTY_PAGE:
      return new CCShowPropertyPageRequest(Arg<INT>(pArgument));
    case VER_SEND_TO_FILTER: {
      WCSEffectRecord record = Arg<WCSEffectRecord>(pArgument);
      record.szPath[_countof(record.szPath) - 1] = 0;
      return new CCSendToFilterRequest(record);
    }
    case VER_SNAPSHOT: {
      WCSSnapshotRecord record = {};
      lstrcpynW(record.szPath, static_cast<LPCWSTR>(pArgument), _countof(record.szPath));
      record.nFlag = 1;
      return new CCSnapshotRequest(record);
    }
    case VER_SET_CAPTURE_DEVICE:
      return new CCSetCaptureDeviceRequest(Arg<INT>(pArgument));
    case VER_CLEAR_ALL_EFFECT:
      return new CCClearAllEffectRequest(Arg<WCSIntPair>(pArgument));
    case VER_REENUM_CAPTURE_DEVICE:
      return new CCReEnumCaptureDeviceRequest;
    case VER_SET_EFFECT_KIND:
      return new CCSendSingleValueRequest<WCS_SET_EFFECT_KIND, INT>(Arg<INT>(pArgument));
    case VER_SET_PROCESSOR_FLAG1_OLD:
      return new CCSendSingleValueRequest<WCS_SET_PROCESSOR_FLAG1_OLD, BYTE>(Arg<BYTE>(pArgument) ? 1 : 0);
    case VER_AVATAR_START:
      return new CCSendSingleValueRequest<WCS_AVATAR_START, WCSPath>(path());
    case VER_AVATAR_STOP:
      return new CCSendWithoutValueRequest<WCS_AVATAR_STOP>;
    case VER_AVATAR_SET_PARAMS:
      return new CCSendSingleValueRequest<WCS_AVATAR_SET_PARAMS, WCSIntPair>(Arg<WCSIntPair>(pArgument));
    case VER_AVATAR_SET_OPTION:
      return new CCSendSingleValueRequest<WCS_AVATAR_SET_OPTION, BYTE>(Arg<BYTE>(pArgument) ? 1 : 0);
    case VER_ENABLE_OUTPUT_FRAME:
      return new CCSendSingleValueRequest<WCS_ENABLE_OUTPUT_FRAME, BYTE>(Arg<BYTE>(pArgument) ? 1 : 0);
    case VER_FH_SHOW_CANVAS:
      return new CCSendSingleValueRequest<WCS_FH_SHOW_CANVAS, BYTE>(Arg<BYTE>(pArgument) ? 1 : 0);
    case VER_FH_CLEAR:
      return new CCSendWithoutValueRequest<WCS_FH_CLEAR>;
    case VER_FH_BEGIN_PEN:
      return new CCSendSingleValueRequest<WCS_FH_BEGIN_PEN, WCSFloatPair>(Arg<WCSFloatPair>(pArgument));
    case VER_FH_END_PEN:
      return new CCSendSingleValueRequest<WCS_FH_END_PEN, WCSFloatPair>(Arg<WCSFloatPair>(pArgument));
    case VER_FH_DRAW_STAMP:
      return new CCSendSingleValueRequest<WCS_FH_DRAW_STAMP, WCSStampPoint>(Arg<WCSStampPoint>(pArgument));
    case VER_FH_BEGIN_ERASER:
      return new CCSendSingleValueRequest<WCS_FH_BEGIN_ERASER, WCSFloatPair>(Arg<WCSFloatPair>(pArgument));
    case VER_FH_END_ERASER:
      return new CCSendSingleValueRequest<WCS_FH_END_ERASER, WCSFloatPair>(Arg<WCSFloatPair>(pArgument));
    case VER_FH_STROKE_TO:
      return new CCSendSingleValueRequest<WCS_FH_STROKE_TO, WCSFloatPair>(Arg<WCSFloatPair>(pArgument));
    case VER_FH_SET_PEN_COLOR:
      return new CCSendSingleValueRequest<WCS_FH_SET_PEN_COLOR, DWORD>(Arg<DWORD>(pArgument));
    case VER_FH_SET_PEN_WIDTH:
      return new CCSendSingleValueRequest<WCS_FH_SET_PEN_WIDTH, FLOAT>(Arg<FLOAT>(pArgument));
    case VER_FH_SET_ERASER_WIDTH:
      return new CCSendSingleValueRequest<WCS_FH_SET_ERASER_WIDTH, FLOAT>(Arg<FLOAT>(pArgument));
    case VER_FH_SET_STAMP_SCALE:
      return new CCSendSingleValueRequest<WCS_FH_SET_STAMP_SCALE, WCSFloatPair>(Arg<WCSFloatPair>(pArgument));
    case VER_FH_SET_STAMP_IMAGE:
      return new CCSendSingleValueRequest<WCS_FH_SET_STAMP_IMAGE, WCSPath>(path());
    case VER_FS_ENABLE:
      return new CCSendSingleValueRequest<WCS_FS_ENABLE, BYTE>(Arg<BYTE>(pArgument) ? 1 : 0);
    case VER_FS_SET_MODE:
      return new CCSendSingleValueRequest<WCS_FS_SET_MODE, INT>(Arg<INT>(pArgument));
    case VER_FS_SET_BUFFER:
      return new CCSendFileSharingBufRequest(static_cast<LPCWSTR>(pArgument));
    default:
      return nullptr;
  }
}
