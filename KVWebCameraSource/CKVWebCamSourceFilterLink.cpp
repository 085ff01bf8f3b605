// The filter's end of the link to the main program: the channels and the information file, the
// request dispatcher, the two frame exports, filter messages and the hand-over of the camera.
#include <cstring>

#include "KVWebCameraSource/CKVWebCamSourceFilter.h"
#include "KVWebCameraSource/CKVWebCamSourcePin.h"
#include "KVWebCameraSource/KVInfoFile.h"
#include "KVWebCameraSource/KVPixelKernels.h"
#include "platform/com/com_ptr.h"
#include "platform/com/property_frame.h"
#include "platform/dshow/formats.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell.h"
#include "platform/user/user.h"

namespace {

const WCHAR kStandAloneAppKey[] = u"SOFTWARE\\Korvane\\Common\\KVWebCamSource\\StandAloneApp";
const WCHAR kAppNameKey[] = u"SOFTWARE\\Korvane\\Common\\KVWebCamSource\\AppName";

// StopIPC spends up to this long on each link thread in turn, not on all of them together, so with
// three threads stuck it returns after about 15 seconds.
constexpr DWORD kLinkThreadJoin = 5000;
// Limits how long SendFilterMessage waits for the message mutex. It is no wait for the main
// program to read the message.
constexpr DWORD kMessageWait = 1000;
// The pause between two preview pictures. It starts after a picture is finished, so the real
// period is 200 ms plus the time that picture took.
constexpr DWORD kPreviewPeriod = 200;
// Copy-data messages are waited for this long: a main program that stopped answering counts as
// one that refused. An answer to a request never keeps the dispatcher from its teardown.
constexpr UINT kAnswerWait = 3000;
constexpr UINT kHandOverWait = 10000;
constexpr size_t kPixelArea = WCS_MEMORY_SIZE - WCS_FRAME_EXPORT_OFFSET - WCS_FRAME_EXPORT_HEADER_SIZE;
// The file-sharing picture lies behind its 24-byte record start in the request memory.
constexpr size_t kSharedPictureArea = WCS_MEMORY_SIZE - WCS_REQUEST_HEADER_SIZE - 16;

// An export of that format is written only when it has a size and its pixels fit the memory: a
// size of 0, or of more than the memory holds, stops the export and leaves the last frame.
bool ExportFits(INT nWidth, INT nHeight, INT nStride) {
  // The stride is checked in 64 bits against the width because SetFormat may have wrapped it. A
  // width of 1073741825 needs 4294967300 bytes a row but is stored with a stride of 4, so the
  // equality fails and the format is refused before the size product is used.
  return nWidth > 0 && nHeight > 0 && static_cast<LONGLONG>(nWidth) * 4 == nStride &&
         static_cast<LONGLONG>(nStride) * nHeight <= static_cast<LONGLONG>(kPixelArea);
}

// Reads a value through memcpy because payload fields need not be aligned for their type. Nothing
// here knows the payload's length: the exact length test in the dispatcher is what keeps the
// offsets used by the workers inside the data.
template <typename T>
T Field(const BYTE* pPayload, size_t nOffset) {
  T value;
  std::memcpy(&value, pPayload + nOffset, sizeof value);
  return value;
}

// A path field copied whole, always ended within its 260 characters.
struct CopiedPath {
  // Takes 520 bytes (260 characters of two bytes) from the offset whatever the string's real
  // length is, so a row using it needs a payload length of at least 520 beyond that offset.
  explicit CopiedPath(const BYTE* pPayload, size_t nOffset = 0) {
    std::memcpy(sz, pPayload + nOffset, sizeof sz);
    sz[259] = 0;
  }
  WCHAR sz[260];
};

// Handles travel as 32 bits in the requests. Windows keeps the significant part of a window handle
// in its low 32 bits, so widening the value gives a usable handle in a 64-bit process too.
HWND WindowOf(DWORD dwHandle) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(dwHandle));
}

// The message has to be sent, not posted, because the body belongs to the caller and lives only
// for the call. A return of 0 covers a timeout, a hung or vanished window and a receiver that
// answered 0, so callers that need consent compare the result with 1.
LRESULT SendCopyData(HWND hWnd, DWORD dwData, const void* pBody, DWORD cbBody, UINT nWait) {
  COPYDATASTRUCT cds = {dwData, cbBody, const_cast<void*>(pBody)};
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds),
                           SMTO_NORMAL | SMTO_ABORTIFHUNG, nWait, &result)) {
    return 0;
  }
  return static_cast<LRESULT>(result);
}

// The receiver's result is dropped: a request whose window is gone or silent costs the dispatcher
// at most kAnswerWait and is then forgotten.
void Answer(DWORD dwHandle, DWORD dwData, const void* pBody, DWORD cbBody) {
  SendCopyData(WindowOf(dwHandle), dwData, pBody, cbBody, kAnswerWait);
}

// The type of the argument sets the length of the message: a BYTE flag goes out as one byte, a
// FLOAT as four. Changing the type of a local variable or of a getter's return value therefore
// changes what the main program receives.
template <typename T>
void Answer(DWORD dwHandle, DWORD dwData, const T& body) {
  Answer(dwHandle, dwData, &body, sizeof body);
}

// Publishes one word of an export. The release order makes everything written before it visible to
// a reader that sees the new value with an acquire load, which is why the ready state is stored
// last. The offset must be a multiple of four.
void StoreRelease(BYTE* pView, size_t nOffset, DWORD dwValue) {
  __atomic_store_n(reinterpret_cast<DWORD*>(pView + nOffset), dwValue, __ATOMIC_RELEASE);
}

#pragma pack(push, 1)
// The answer structures are packed because their bytes are the message itself. Fields may not be
// reordered or widened without the receiver changing too.
struct RangeAnswer {
  HRESULT hr;
  LONG nProperty, nMin, nMax, nStep, nDefault, nFlags, nValue;
};
struct ValueAnswer {
  HRESULT hr;
  LONG nProperty, nValue, nFlags;
};
struct CameraRangeAnswer {
  HRESULT hr;
  LONG nProperty, nMin, nMax, nStep, nDefault, nCaps;
};
// Four INTs and one LONGLONG, 16 + 8 = 24 bytes: the output size, then the size and frame duration
// of the pin's format.
struct ResolutionAnswer {
  INT nOutputWidth, nOutputHeight, nFormatWidth, nFormatHeight;
  LONGLONG tFrameDuration;
};
// 4 bytes of result, 256 characters (512 bytes) of name and 260 characters (520 bytes) of path
// give the 1036 bytes asserted below.
struct DeviceAnswer {
  HRESULT hr;
  WCHAR szName[256];
  WCHAR szPath[260];
};
// The order is left, right, top, bottom, which differs from the left, top, right, bottom of a
// Windows RECT. AnswerRect hands the fields to the getter in this same order.
struct RectAnswer {
  FLOAT fLeft, fRight, fTop, fBottom;
};
struct SizeAnswer {
  INT nWidth, nHeight;
};
#pragma pack(pop)
static_assert(sizeof(RangeAnswer) == 32 && sizeof(CameraRangeAnswer) == 28 && sizeof(ResolutionAnswer) == 24);
static_assert(sizeof(DeviceAnswer) == 1036);

using Filter = CKVWebCamSourceFilter;
using RectSetter = void (Filter::*)(FLOAT, FLOAT, FLOAT, FLOAT);
using RectGetter = void (Filter::*)(FLOAT*, FLOAT*, FLOAT*, FLOAT*);

void SetRect(Filter* f, const BYTE* p, RectSetter pfn) {
  (f->*pfn)(Field<FLOAT>(p, 0), Field<FLOAT>(p, 4), Field<FLOAT>(p, 8), Field<FLOAT>(p, 12));
}

// The request carries nothing but the window to answer. The rectangle starts as zeros, so a getter
// that writes nothing yields an empty one rather than stray memory.
void AnswerRect(Filter* f, const BYTE* p, RectGetter pfn, DWORD dwData) {
  RectAnswer r = {};
  (f->*pfn)(&r.fLeft, &r.fRight, &r.fTop, &r.fBottom);
  Answer(Field<DWORD>(p, 0), dwData, r);
}

// Only S_OK is reported. Another success code such as S_FALSE, like a failure, sends nothing, so
// the main program learns of it only by the message staying away.
void SnapshotDone(Filter* f, HRESULT hr) {
  if (hr == S_OK) f->SendFilterMessage(WCS_MSG_SNAPSHOT_DONE, nullptr, 0, kMessageWait);
}

// Fills one of two arrays with different layouts. After width, height and stride the preview holds
// type, bytes per pixel and kind in entries 3 to 5, while the export holds bytes per pixel and
// kind in entries 3 and 4. The flag must match the array passed, since the export threads read
// them by these fixed positions.
void SetFormat(CCritSec* pLock, INT* pFormat, const BYTE* p, bool bPreview) {
  INT nWidth = Field<INT>(p, 0);
  INT nHeight = Field<INT>(p, 4);
  CAutoLock lock(pLock);
  pFormat[0] = nWidth;
  pFormat[1] = nHeight;
  // A width too large for its stride is kept, and stopped by the exports' size test.
  pFormat[2] = static_cast<INT>(static_cast<uint32_t>(nWidth) * 4u);
  if (bPreview) {
    pFormat[3] = 1;
    pFormat[4] = 4;
    pFormat[5] = 3;
  } else {
    pFormat[3] = 4;
    pFormat[4] = 3;
  }
}

void AnswerFormat(CCritSec* pLock, const INT* pFormat, const BYTE* p, DWORD dwData) {
  SizeAnswer size;
  {
    // The size is copied under the lock and sent after it is released. Sending can take up to
    // three seconds, and an export thread reading its format would be held up for as long.
    CAutoLock lock(pLock);
    size = {pFormat[0], pFormat[1]};
  }
  Answer(Field<DWORD>(p, 0), dwData, size);
}

void SendResolution(Filter* f, const BYTE* p) {
  // Starts with the filter's own output size in both pairs, so an unconnected pin, or one whose
  // format is not a plain video format, still gives a complete answer.
  ResolutionAnswer r = {f->m_nOutputWidth, f->m_nOutputHeight, f->m_nOutputWidth, f->m_nOutputHeight,
                        f->m_tFrameTime};
  CMediaType mt;
  // The tests build on each other: the format block may be read as a VIDEOINFOHEADER only once the
  // pin has delivered a type, the type names that layout and the block is long enough to hold it.
  if (f->m_pPin && f->m_pPin->IsConnected() && SUCCEEDED(f->m_pPin->ConnectionMediaType(&mt)) &&
      *mt.FormatType() == FORMAT_VideoInfo && mt.FormatLength() >= sizeof(VIDEOINFOHEADER)) {
    const auto* pvih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format());
    r.nFormatWidth = pvih->bmiHeader.biWidth;
    r.nFormatHeight = pvih->bmiHeader.biHeight;
    r.tFrameDuration = pvih->AvgTimePerFrame;
  }
  Answer(Field<DWORD>(p, 0), WCS_COPYDATA_RESOLUTION, r);
}

void SetSharedPicture(Filter* f, const BYTE* p) {
  // The record start holds the width at byte 0, the height at 4, one byte passed on as it is at 8
  // and the format at 12. The pixels follow at byte 16, outside the payload length of the request,
  // which counts these 16 bytes alone.
  INT nWidth = Field<INT>(p, 0);
  INT nHeight = Field<INT>(p, 4);
  INT nFormat = Field<INT>(p, 12);
  // Pixels the request memory cannot hold would be read beyond it: such a picture is refused.
  // Rows are read as 24-bit pictures lie, padded to four bytes.
  size_t nBytesPerPixel = (static_cast<DWORD>(nFormat) >> 11) & 0x1F;
  // The bytes per pixel come from bits 11 to 15 of the format: a format with 0x1800 in those bits
  // gives 0x1800 >> 11 = 3. A format with none of them set describes no whole-byte pixel and is
  // refused together with empty sizes.
  if (nWidth <= 0 || nHeight <= 0 || nBytesPerPixel == 0) return;
  // Rounds the row up to a multiple of four: 101 pixels of 3 bytes are 303 bytes, 303 + 3 = 306,
  // and clearing the two low bits leaves 304.
  size_t nRowBytes = (static_cast<size_t>(nWidth) * nBytesPerPixel + 3) & ~size_t{3};
  if (nRowBytes * static_cast<size_t>(nHeight) > kSharedPictureArea) return;
  f->SetFileSharingBuffer(nWidth, nHeight, p + 16, p[8], nFormat);
}

// One row of the dispatch table. The length is compared for equality, not as a minimum. The worker
// is a plain function pointer, so a lambda in the table may capture nothing and gets all it needs
// from the filter and the payload.
struct RequestRow {
  DWORD dwCode;
  DWORD dwLength;
  void (*pfnWorker)(Filter* f, const BYTE* pPayload);
  // The worker reads the payload in place, and the request is completed only after it.
  bool bInPlace = false;
};

// Every request the dispatcher serves, with the exact payload length it must carry. The workers
// run on copies of the payload, after the request was completed, unless marked in place.
const RequestRow kRequests[] = {
    {WCS_SEND_TO_FILTER, 528,
     [](Filter* f, const BYTE* p) {
       CopiedPath path(p);
       INT p1 = Field<INT>(p, 520);
       // An empty path turns the request into a clear of the effect given at byte 520, and the
       // value at byte 524 is then not read. The length 528 is the 520-byte path plus these two
       // integers.
       if (path.sz[0] == 0) {
         f->ClearEffect(p1);
       } else {
         f->SetEffect(path.sz, p1, Field<INT>(p, 524));
       }
     }},
    {WCS_CLEAR_EFFECT, 4, [](Filter* f, const BYTE* p) { f->ClearEffect(Field<INT>(p, 0)); }},
    {WCS_TAKE_SNAPSHOT, 520,
     [](Filter* f, const BYTE* p) { SnapshotDone(f, f->TakeSnapshot(CopiedPath(p).sz)); }},
    {WCS_SET_CAPTURE_DEVICE, 4, [](Filter* f, const BYTE* p) { f->SelectVideoDevice(Field<INT>(p, 0)); }},
    {WCS_SET_PROC_AMP, 16,
     [](Filter* f, const BYTE* p) {
       // The cast picks the interface, since the filter implements both IAMVideoProcAmp and
       // IAMCameraControl and both have a Set, Get and GetRange. The property starts at byte 4 and
       // the first four bytes are not read, unlike WCS_SET_CAMERA_CONTROL, where it starts at byte
       // 0.
       static_cast<IAMVideoProcAmp*>(f)->Set(Field<LONG>(p, 4), Field<LONG>(p, 8), Field<LONG>(p, 12));
     }},
    {WCS_GET_PROC_AMP, 8,
     [](Filter* f, const BYTE* p) {
       ValueAnswer a = {};
       // The property is echoed in the answer, so the main program can match it to its request.
       // The answer goes out on failure too, with the error in hr and zeros in whatever Get did
       // not write.
       a.nProperty = Field<LONG>(p, 0);
       a.hr = static_cast<IAMVideoProcAmp*>(f)->Get(a.nProperty, &a.nValue, &a.nFlags);
       Answer(Field<DWORD>(p, 4), WCS_COPYDATA_PROC_AMP, a);
     }},
    {WCS_GET_PROC_AMP_RANGE, 8,
     [](Filter* f, const BYTE* p) {
       RangeAnswer a = {};
       a.nProperty = Field<LONG>(p, 0);
       auto* pAmp = static_cast<IAMVideoProcAmp*>(f);
       a.hr = pAmp->GetRange(a.nProperty, &a.nMin, &a.nMax, &a.nStep, &a.nDefault, &a.nFlags);
       // The current value is an extra, and its own result is not reported: hr stays that of
       // GetRange. Get writes to the same nFlags, so when it succeeds the flags sent are those of
       // the current value.
       pAmp->Get(a.nProperty, &a.nValue, &a.nFlags);
       Answer(Field<DWORD>(p, 4), WCS_COPYDATA_PROC_AMP_RANGE, a);
     }},
    {WCS_SHOW_PROPERTY_PAGE, 4,
     [](Filter* f, const BYTE* p) {
       // The property frame is modal and runs on the dispatcher thread, so no further request is
       // served until the user closes it. StopIPC allows for this case when it decides whether the
       // channels may be closed.
       if (f->m_bActive)
         f->ShowPropertyPage(f->m_CaptureGraph.GetCaptureSource(), WindowOf(Field<DWORD>(p, 0)));
     }},
    {WCS_GET_RESOLUTION, 4, SendResolution},
    {WCS_SNAPSHOT, 524,
     [](Filter* f, const BYTE* p) {
       SnapshotDone(f, f->TakeSnapshotEx(CopiedPath(p).sz, Field<INT>(p, 520)));
     }},
    {WCS_CLEAR_ALL_EFFECT, 8,
     [](Filter* f, const BYTE* p) { f->ClearEffects(Field<INT>(p, 0), Field<INT>(p, 4)); }},
    {WCS_REENUM_CAPTURE_DEVICE, 0,
     [](Filter* f, const BYTE*) {
       // The order matters because SendDeviceInfo sends the device list as it is at that moment.
       // The request names no window: its result goes out as a filter message through the second
       // channel.
       f->EnumVideoDevice();
       f->SendDeviceInfo();
     }},
    {WCS_GET_DEVICE_NAME_PATH, 8,
     [](Filter* f, const BYTE* p) {
       DeviceAnswer a = {};
       // The lookup gets buffers of 260 characters, and the name is then cut to the 255 characters
       // and end mark that fit the answer. On failure both texts stay empty, and every failure
       // code is reported as E_FAIL.
       WCHAR szName[260] = {};
       WCHAR szPath[260] = {};
       a.hr = SUCCEEDED(f->GetVideoDeviceNameAndPath(Field<INT>(p, 0), szName, szPath)) ? S_OK : E_FAIL;
       if (a.hr == S_OK) {
         lstrcpynW(a.szName, szName, 256);
         lstrcpynW(a.szPath, szPath, 260);
       }
       Answer(Field<DWORD>(p, 4), 20, a);
     }},
    {WCS_SET_STANDALONE_APP, 1024,
     [](Filter* f, const BYTE* p) {
       // Two fields of 256 characters, 512 bytes each, make up the 1024 bytes of the row. This is
       // the longest payload in the table and so sets the size of the dispatcher's copy buffer.
       WCHAR szClass[256];
       WCHAR szTitle[256];
       std::memcpy(szClass, p, sizeof szClass);
       std::memcpy(szTitle, p + 512, sizeof szTitle);
       szClass[255] = szTitle[255] = 0;
       f->SetStandAloneApp(szClass, szTitle);
     }},
    {WCS_SET_PREVIEW_SIZE, 8,
     [](Filter* f, const BYTE* p) { SetFormat(&f->m_csPreviewFormat, f->m_PreviewFormat, p, true); }},
    {WCS_GET_PREVIEW_SIZE, 4,
     [](Filter* f, const BYTE* p) { AnswerFormat(&f->m_csPreviewFormat, f->m_PreviewFormat, p, 5); }},
    {WCS_SET_OUTPUT_FRAME_SIZE, 8,
     [](Filter* f, const BYTE* p) { SetFormat(&f->m_csExportFormat, f->m_ExportFormat, p, false); }},
    {WCS_GET_OUTPUT_FRAME_SIZE, 4,
     [](Filter* f, const BYTE* p) { AnswerFormat(&f->m_csExportFormat, f->m_ExportFormat, p, 16); }},
    {WCS_ENABLE_OUTPUT_FRAME, 1, [](Filter* f, const BYTE* p) { f->m_bCameraFrameExport = p[0]; }},
    {WCS_FH_CLEAR, 0, [](Filter* f, const BYTE*) { f->ClearCanvas(); }},
    {WCS_FH_GET_CANVAS_SIZE, 4,
     [](Filter* f, const BYTE* p) {
       SizeAnswer a = {};
       f->GetCanvasSize(&a.nWidth, &a.nHeight);
       Answer(Field<DWORD>(p, 0), 6, a);
     }},
    {WCS_FH_SET_PEN_WIDTH, 4, [](Filter* f, const BYTE* p) { f->SetPenWidth(Field<FLOAT>(p, 0)); }},
    {WCS_FH_GET_PEN_WIDTH, 4,
     [](Filter* f, const BYTE* p) {
       FLOAT fWidth = 0;
       f->GetPenWidth(&fWidth);
       Answer(Field<DWORD>(p, 0), 7, fWidth);
     }},
    {WCS_FH_SET_PEN_COLOR, 4,
     [](Filter* f, const BYTE* p) {
       DWORD dwColor = Field<DWORD>(p, 0);
       f->SetPenColor(&dwColor);
     }},
    {WCS_FH_GET_PEN_COLOR, 4,
     [](Filter* f, const BYTE* p) {
       // This start value is what the main program receives if GetPenColor leaves the colour
       // unwritten.
       DWORD dwColor = 0xFF000000;
       f->GetPenColor(&dwColor);
       Answer(Field<DWORD>(p, 0), 8, dwColor);
     }},
    {WCS_FH_SET_ERASER_WIDTH, 4, [](Filter* f, const BYTE* p) { f->SetEraserWidth(Field<FLOAT>(p, 0)); }},
    {WCS_FH_GET_ERASER_WIDTH, 4,
     [](Filter* f, const BYTE* p) {
       FLOAT fWidth = 0;
       f->GetEraserWidth(&fWidth);
       Answer(Field<DWORD>(p, 0), 9, fWidth);
     }},
    {WCS_FH_BEGIN_PEN, 8,
     [](Filter* f, const BYTE* p) { f->BeginPenStroke(Field<FLOAT>(p, 0), Field<FLOAT>(p, 4)); }},
    {WCS_FH_END_PEN, 8,
     [](Filter* f, const BYTE* p) { f->EndPenStroke(Field<FLOAT>(p, 0), Field<FLOAT>(p, 4)); }},
    {WCS_FH_BEGIN_ERASER, 8,
     [](Filter* f, const BYTE* p) { f->BeginEraserStroke(Field<FLOAT>(p, 0), Field<FLOAT>(p, 4)); }},
    {WCS_FH_END_ERASER, 8,
     [](Filter* f, const BYTE* p) { f->EndEraserStroke(Field<FLOAT>(p, 0), Field<FLOAT>(p, 4)); }},
    {WCS_FH_STROKE_TO, 8,
     [](Filter* f, const BYTE* p) { f->StrokeTo(Field<FLOAT>(p, 0), Field<FLOAT>(p, 4)); }},
    {WCS_FH_SET_STAMP_IMAGE, 520, [](Filter* f, const BYTE* p) { f->SetStampImage(CopiedPath(p).sz); }},
    {WCS_FH_SET_STAMP_SCALE, 8,
     [](Filter* f, const BYTE* p) { f->SetStampScale(Field<FLOAT>(p, 0), Field<FLOAT>(p, 4)); }},
    {WCS_FH_DRAW_STAMP, 12,
     [](Filter* f, const BYTE* p) {
       DWORD dwColor = Field<DWORD>(p, 8);
       f->DrawStamp(Field<FLOAT>(p, 0), Field<FLOAT>(p, 4), &dwColor);
     }},
    {WCS_FH_SHOW_CANVAS, 1, [](Filter* f, const BYTE* p) { f->ShowFreeHandCanvas(p[0]); }},
    {WCS_FH_IS_CANVAS_SHOWN, 4,
     [](Filter* f, const BYTE* p) { Answer(Field<DWORD>(p, 0), 10, f->IsFreeHandCanvasShown()); }},
    {WCS_FS_ENABLE, 1, [](Filter* f, const BYTE* p) { f->EnableFileSharing(p[0]); }},
    {WCS_FS_IS_ENABLED, 4,
     [](Filter* f, const BYTE* p) { Answer(Field<DWORD>(p, 0), 11, f->IsFileSharingEnabled()); }},
    {WCS_FS_SET_MODE, 4, [](Filter* f, const BYTE* p) { f->SetFileSharingMode(Field<INT>(p, 0)); }},
    {WCS_FS_GET_MODE, 4,
     [](Filter* f, const BYTE* p) { Answer(Field<DWORD>(p, 0), 12, f->GetFileSharingMode()); }},
    {WCS_FS_SET_RECT_B, 16, [](Filter* f, const BYTE* p) { SetRect(f, p, &Filter::SetFileSharingRectB); }},
    {WCS_FS_GET_RECT_B, 4,
     [](Filter* f, const BYTE* p) { AnswerRect(f, p, &Filter::GetFileSharingRectB, 13); }},
    {WCS_FS_SET_RECT_A, 16, [](Filter* f, const BYTE* p) { SetRect(f, p, &Filter::SetFileSharingRectA); }},
    {WCS_FS_GET_RECT_A, 4,
     [](Filter* f, const BYTE* p) { AnswerRect(f, p, &Filter::GetFileSharingRectA, 14); }},
    {WCS_FS_SET_BUFFER, 16, SetSharedPicture, true},
    {WCS_FS_SET_RECT_D, 16, [](Filter* f, const BYTE* p) { SetRect(f, p, &Filter::SetFileSharingRectD); }},
    {WCS_FS_GET_RECT_D, 4,
     [](Filter* f, const BYTE* p) { AnswerRect(f, p, &Filter::GetFileSharingRectD, 19); }},
    {WCS_FS_SET_RECT_C, 16, [](Filter* f, const BYTE* p) { SetRect(f, p, &Filter::SetFileSharingRectC); }},
    {WCS_FS_GET_RECT_C, 4,
     [](Filter* f, const BYTE* p) { AnswerRect(f, p, &Filter::GetFileSharingRectC, 18); }},
    {WCS_AVATAR_START, 520, [](Filter* f, const BYTE* p) { f->StartAvatar(CopiedPath(p).sz); }},
    {WCS_AVATAR_STOP, 0, [](Filter* f, const BYTE*) { f->StopAvatar(); }},
    {WCS_AVATAR_SET_OPTION, 1, [](Filter* f, const BYTE* p) { f->SetAvatarOption(p[0]); }},
    {WCS_AVATAR_GET_OPTION, 4,
     [](Filter* f, const BYTE* p) { Answer(Field<DWORD>(p, 0), 21, f->GetAvatarOption()); }},
    {WCS_AVATAR_SET_PARAMS, 8,
     [](Filter* f, const BYTE* p) { f->SetAvatarParams(Field<INT>(p, 0), Field<INT>(p, 4)); }},
    {WCS_AVATAR_GET_PARAMS, 4,
     [](Filter* f, const BYTE* p) {
       // SizeAnswer serves here merely as a pair of INTs: the two avatar parameters travel in its
       // width and height fields.
       SizeAnswer a = {};
       f->GetAvatarParams(&a.nWidth, &a.nHeight);
       Answer(Field<DWORD>(p, 0), 23, a);
     }},
    {WCS_SET_EFFECT_KIND, 4, [](Filter* f, const BYTE* p) { f->SetEffectKind(Field<INT>(p, 0)); }},
    {WCS_GET_EFFECT_KIND, 4,
     [](Filter* f, const BYTE* p) { Answer(Field<DWORD>(p, 0), 15, f->GetEffectKind()); }},
    {WCS_SET_PROCESSOR_FLAG1_OLD, 1, [](Filter* f, const BYTE* p) { f->SetFrameProcessorFlag1Old(p[0]); }},
    {WCS_GET_PROCESSOR_FLAG1_OLD, 4,
     [](Filter* f, const BYTE* p) {
       BYTE bFlag = 0;
       f->GetFrameProcessorFlag1Old(&bFlag);
       Answer(Field<DWORD>(p, 0), 17, bFlag);
     }},
    {WCS_LOCK_EXPOSURE, 0, [](Filter* f, const BYTE*) { f->LockExposure(); }},
    {WCS_UNLOCK_EXPOSURE, 0, [](Filter* f, const BYTE*) { f->UnlockExposure(); }},
    {WCS_SET_PROCESSOR_FLAG1, 1, [](Filter* f, const BYTE* p) { f->SetFrameProcessorFlag1(p[0]); }},
    {WCS_GET_PROCESSOR_FLAG1, 4,
     [](Filter* f, const BYTE* p) {
       BYTE bFlag = 0;
       f->GetFrameProcessorFlag1(&bFlag);
       Answer(Field<DWORD>(p, 0), 24, bFlag);
     }},
    {WCS_SET_PROCESSOR_FLAG2, 1, [](Filter* f, const BYTE* p) { f->SetFrameProcessorFlag2(p[0]); }},
    {WCS_GET_PROCESSOR_FLAG2, 4,
     [](Filter* f, const BYTE* p) {
       BYTE bFlag = 0;
       f->GetFrameProcessorFlag2(&bFlag);
       Answer(Field<DWORD>(p, 0), 25, bFlag);
     }},
    {WCS_GET_CAMERA_CONTROL_RANGE, 8,
     [](Filter* f, const BYTE* p) {
       CameraRangeAnswer a = {};
       a.nProperty = Field<LONG>(p, 0);
       a.hr = static_cast<IAMCameraControl*>(f)->GetRange(a.nProperty, &a.nMin, &a.nMax, &a.nStep,
                                                          &a.nDefault, &a.nCaps);
       Answer(Field<DWORD>(p, 4), 26, a);
     }},
    {WCS_GET_CAMERA_CONTROL, 8,
     [](Filter* f, const BYTE* p) {
       ValueAnswer a = {};
       a.nProperty = Field<LONG>(p, 0);
       a.hr = static_cast<IAMCameraControl*>(f)->Get(a.nProperty, &a.nValue, &a.nFlags);
       Answer(Field<DWORD>(p, 4), 27, a);
     }},
    {WCS_SET_CAMERA_CONTROL, 16,
     [](Filter* f, const BYTE* p) {
       // This setter answers, while WCS_SET_PROC_AMP does not: the window at byte 12 gets the
       // result and the property it belongs to. The S_OK is a start value that the call below
       // replaces.
       struct {
         HRESULT hr;
         LONG nProperty;
       } a = {S_OK, Field<LONG>(p, 0)};
       a.hr = static_cast<IAMCameraControl*>(f)->Set(a.nProperty, Field<LONG>(p, 4), Field<LONG>(p, 8));
       Answer(Field<DWORD>(p, 12), 28, a);
     }},
};

// Searches the table in order, so of two rows with the same code only the first would be reached.
// A null return makes the dispatcher complete the request without doing any work.
const RequestRow* FindRequest(DWORD dwCode) {
  for (const RequestRow& row : kRequests) {
    if (row.dwCode == dwCode) return &row;
  }
  return nullptr;
}

}  // namespace

namespace {

// A filter makes its suffix file and its channels in one call; a file older than this whose request
// mutex nobody holds belongs to a filter that no longer runs.
constexpr ULONGLONG kLinkFileSettleTicks = 60ull * 10000000ull;

// Opening a mutex succeeds while any process has a handle to it, whether or not a thread owns it,
// so this tests for existence. The handle is closed at once, as it would otherwise keep the name
// alive itself. An error such as access denied counts as held.
BOOL IsHeldByAnyone(const WCHAR* szMutex) {
  HANDLE hMutex = OpenMutexW(SYNCHRONIZE, FALSE, szMutex);
  if (hMutex) {
    CloseHandle(hMutex);
    return TRUE;
  }
  // Anything but "nobody holds it" keeps the file.
  return GetLastError() != ERROR_FILE_NOT_FOUND;
}

// The request mutex a link file stands for: the suffix file's from its name, the information
// file's from its names; FALSE when the file is not one of those.
BOOL RequestMutexOf(const CString& strPath, const WIN32_FIND_DATAW& data, BOOL bSuffixFile,
                    WCHAR szMutex[WCS_OBJECT_NAME_LENGTH]) {
  if (bSuffixFile) {
    // "WC" and four hex digits, made empty by GetTempFileNameW.
    if (lstrlenW(data.cFileName) != 10 || data.nFileSizeLow != 0 || data.nFileSizeHigh != 0) return FALSE;
    // The whole file name, extension included, is the suffix that StartIPC gives its channel
    // objects, so the same formatting yields the name of the mutex that the file's filter would
    // have created.
    FormatChannelObjectName(u"WCSMutex1", data.cFileName, szMutex);
    return TRUE;
  }
  // The size is only a minimum: a longer file passes, and just the leading WCSInfoFile is read
  // from it.
  if (data.nFileSizeHigh != 0 || data.nFileSizeLow < sizeof(WCSInfoFile)) return FALSE;
  HANDLE hFile = CreateFileW(strPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return FALSE;
  WCSInfoFile info = {};
  DWORD dwRead = 0;
  const BOOL bRead = ReadFile(hFile, &info, sizeof info, &dwRead, nullptr) && dwRead == sizeof info;
  CloseHandle(hFile);
  // A short read or a foreign file with a matching name returns FALSE, which makes the sweep keep
  // the file. The same happens below when the stored mutex name is empty.
  if (!bRead || info.dwMagic != WCS_INFO_FILE_MAGIC) return FALSE;
  info.names.szRequestMutex[WCS_OBJECT_NAME_LENGTH - 1] = 0;
  lstrcpynW(szMutex, info.names.szRequestMutex, WCS_OBJECT_NAME_LENGTH);
  return szMutex[0] != 0;
}

// Removes the suffix and information files of filters that ended without removing them (their
// process was killed): a start takes the place they held in the temporary folder.
void SweepEndedLinkFiles(const WCHAR* szTemp) {
  FILETIME ftNow = {};
  GetSystemTimeAsFileTime(&ftNow);
  // File times count units of 100 nanoseconds, so the settle time of 60 * 10000000 units added to
  // a write time further down is one minute.
  const ULONGLONG ullNow = (static_cast<ULONGLONG>(ftNow.dwHighDateTime) << 32) | ftNow.dwLowDateTime;
  for (const BOOL bSuffixFile : {TRUE, FALSE}) {
    CString strPattern = szTemp;
    // GetTempFileNameW uses only the first three characters of its prefix, so the files
    // WriteInfoFile creates with "KVWCS" are found under "KVW".
    strPattern += bSuffixFile ? u"WC*.TMP" : u"KVW*.TMP";
    WIN32_FIND_DATAW data = {};
    HANDLE hFind = FindFirstFileW(strPattern, &data);
    if (hFind == INVALID_HANDLE_VALUE) continue;
    do {
      // In a do-while loop, continue goes to the condition, so skipping an entry here still moves
      // on to the next file.
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      const ULONGLONG ullWritten =
          (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
      if (ullWritten + kLinkFileSettleTicks > ullNow) continue;
      CString strPath = szTemp;
      strPath += data.cFileName;
      WCHAR szMutex[WCS_OBJECT_NAME_LENGTH] = {};
      if (RequestMutexOf(strPath, data, bSuffixFile, szMutex) && !IsHeldByAnyone(szMutex)) DeleteFileW(strPath);
    } while (FindNextFileW(hFind, &data));
    FindClose(hFind);
  }
}

}  // namespace

// --- Channels and the information file ---

HRESULT CKVWebCamSourceFilter::StartIPC() {
  // The sweep runs before the new suffix file exists. GetTempFileNameW called with 0 creates a
  // file under an unused name, and that name becomes the suffix of the object names, which keeps
  // several running filters apart.
  WCHAR szTemp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, szTemp);
  SweepEndedLinkFiles(szTemp);
  GetTempFileNameW(szTemp, u"WC", 0, m_szSuffixFilePath);
  lstrcpynW(m_szSuffix, PathFindFileNameW(m_szSuffixFilePath), 256);
  // Set first, so that teardown runs once anything of the link may exist.
  m_bActive = TRUE;
  // A failure may leave some of the channels open. They stay in their members, and since m_bActive
  // is already set, StopIPC closes them.
  HRESULT hr = CreateChannels();
  if (FAILED(hr)) return hr;
  // Needs the open channels, because it copies their object names. The threads come last: each
  // reads its channel pointer once at its start and ends at once if it is null.
  WriteInfoFile();
  m_hLinkThreads[0] = CreateThread(nullptr, 0, DispatcherThreadProc, this, 0, nullptr);
  m_hLinkThreads[1] = CreateThread(nullptr, 0, PreviewExportThreadProc, this, 0, nullptr);
  m_hLinkThreads[2] = CreateThread(nullptr, 0, FrameExportThreadProc, this, 0, nullptr);
  return S_OK;
}

HRESULT CKVWebCamSourceFilter::CreateChannels() {
  struct Plan {
    CKVShareMemChannel** ppChannel;
    const char16_t* szMutex;
    const char16_t* szEvent;
    const char16_t* szMessageEvent;
    const char16_t* szMemory;
    DWORD dwAccess;
  } const plans[] = {
      {&m_pChannel1, u"WCSMutex1", u"WCSEVENT1", u"WCSPROMSGEVT", u"WCSMemory1", FILE_MAP_READ},
      {&m_pChannel2, u"WCSMutex2", u"WCSEVENT2", nullptr, u"WCSMemory2", FILE_MAP_WRITE},
      {&m_pChannel3, u"WCSMutex3", u"WCSEVENT3", nullptr, u"WCSMemory3", FILE_MAP_WRITE},
  };
  for (const Plan& plan : plans) {
    WCHAR szMutex[WCS_OBJECT_NAME_LENGTH], szEvent[WCS_OBJECT_NAME_LENGTH];
    WCHAR szMessageEvent[WCS_OBJECT_NAME_LENGTH] = {}, szMemory[WCS_OBJECT_NAME_LENGTH];
    FormatChannelObjectName(plan.szMutex, m_szSuffix, szMutex);
    FormatChannelObjectName(plan.szEvent, m_szSuffix, szEvent);
    if (plan.szMessageEvent) FormatChannelObjectName(plan.szMessageEvent, m_szSuffix, szMessageEvent);
    FormatChannelObjectName(plan.szMemory, m_szSuffix, szMemory);
    auto* pChannel = new (std::nothrow) CKVShareMemChannel;
    if (pChannel) {
      pChannel->Open(szMutex, szEvent, szMessageEvent, szMemory, PAGE_READWRITE, plan.dwAccess,
                     WCS_MEMORY_SIZE);
    }
    // Success is judged by IsOpen alone. The channel that failed is deleted here, and the ones
    // opened before it are left to StopIPC.
    if (!pChannel || !pChannel->IsOpen()) {
      delete pChannel;
      return E_FAIL;
    }
    *plan.ppChannel = pChannel;
  }
  return S_OK;
}

HRESULT CKVWebCamSourceFilter::WriteInfoFile() {
  WCHAR szTemp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, szTemp);
  GetTempFileNameW(szTemp, u"KVWCS", 0, m_szInfoFilePath);
  // The names are grouped by use, not by channel: the message fields describe channel 2 and the
  // frame fields channel 3, while the processed event is channel 1's message event.
  WCSNameBlock names = {};
  lstrcpynW(names.szRequestMutex, m_pChannel1->m_szMutexName, WCS_OBJECT_NAME_LENGTH);
  lstrcpynW(names.szRequestEvent, m_pChannel1->m_szEventName, WCS_OBJECT_NAME_LENGTH);
  lstrcpynW(names.szMessageMutex, m_pChannel2->m_szMutexName, WCS_OBJECT_NAME_LENGTH);
  lstrcpynW(names.szMessageEvent, m_pChannel2->m_szEventName, WCS_OBJECT_NAME_LENGTH);
  lstrcpynW(names.szProcessedEvent, m_pChannel1->m_szMessageEventName, WCS_OBJECT_NAME_LENGTH);
  lstrcpynW(names.szRequestMemory, m_pChannel1->m_szMemoryName, WCS_OBJECT_NAME_LENGTH);
  lstrcpynW(names.szMessageMemory, m_pChannel2->m_szMemoryName, WCS_OBJECT_NAME_LENGTH);
  lstrcpynW(names.szFrameMutex, m_pChannel3->m_szMutexName, WCS_OBJECT_NAME_LENGTH);
  lstrcpynW(names.szFrameEvent, m_pChannel3->m_szEventName, WCS_OBJECT_NAME_LENGTH);
  lstrcpynW(names.szFrameMemory, m_pChannel3->m_szMemoryName, WCS_OBJECT_NAME_LENGTH);
  std::vector<WCSDeviceRecord> devices = __CopyDeviceList();
  WriteWCSInfoFile(m_szInfoFilePath, m_szModuleFolder, m_szHostName, names, devices, m_nCurrentDevice);
  return S_OK;
}

HRESULT CKVWebCamSourceFilter::StopIPC() {
  // S_FALSE means the link was never started. A repeated call is harmless, since joined threads
  // and closed channels are null by then, and it gives a thread that was still busy another chance
  // to be joined. It must not be called from a link thread, which would wait for itself until the
  // timeout.
  if (!m_bActive) return S_FALSE;
  // The flag stops a thread that is between two waits, and the event ends a wait in progress. The
  // flag is set first, so that a thread woken by the event finds it.
  m_bStop = TRUE;
  if (m_hStopEvent) SetEvent(m_hStopEvent);
  bool bAllEnded = true;
  for (HANDLE& hThread : m_hLinkThreads) {
    if (!hThread) continue;
    if (WaitForSingleObject(hThread, kLinkThreadJoin) == WAIT_OBJECT_0) {
      CloseHandle(hThread);
      hThread = nullptr;
    } else {
      bAllEnded = false;
    }
  }
  // A thread still running (a modal property frame) keeps its channels: they are left open
  // rather than closed under it.
  if (bAllEnded) {
    for (CKVShareMemChannel** ppChannel : {&m_pChannel1, &m_pChannel2, &m_pChannel3}) {
      if (*ppChannel) {
        (*ppChannel)->Close();
        delete *ppChannel;
        *ppChannel = nullptr;
      }
    }
  }
  // The file is opened first to see whether it still exists, and that handle is closed before the
  // delete. This happens even when a thread is still running, so no new main program finds the
  // link through it.
  if (m_szInfoFilePath[0]) {
    HANDLE hFile = CreateFileW(m_szInfoFilePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile != INVALID_HANDLE_VALUE) {
      CloseHandle(hFile);
      DeleteFileW(m_szInfoFilePath);
    }
  }
  return S_OK;
}

// --- Request dispatcher ---

void CKVWebCamSourceFilter::CompleteRequest() {
  // The caller must be the dispatcher thread and own the request mutex. Afterwards the request
  // memory belongs to the main program again and may change at any time.
  SetEvent(m_pChannel1->m_hMessageEvent);
  // The request event is cleared while the mutex is still held. Cleared after the release, it
  // could wipe out the signal of a new request that the main program had just placed, and that
  // request would never be served.
  ResetEvent(m_pChannel1->m_hEvent);
  ReleaseMutex(m_pChannel1->m_hMutex);
}

DWORD CKVWebCamSourceFilter::DispatcherThreadProc(LPVOID pParam) {
  auto* f = static_cast<CKVWebCamSourceFilter*>(pParam);
  CKVShareMemChannel* pChannel = f->m_pChannel1;
  if (!pChannel) return 0;
  const BYTE* pView = static_cast<const BYTE*>(pChannel->m_pView);
  while (!f->m_bStop) {
    // Only a signalled request event gets past this wait. The stop event, and a failed wait as
    // well, end the thread.
    HANDLE hRequest[2] = {pChannel->m_hEvent, f->m_hStopEvent};
    if (WaitForMultipleObjects(2, hRequest, FALSE, INFINITE) != WAIT_OBJECT_0) break;
    // The main program releases the mutex right after it set the event, and is often still on
    // its way there when this thread wakes: yield to it once before sleeping on the mutex, which
    // would cost a second wake-up.
    DWORD dwWait = WaitForSingleObject(pChannel->m_hMutex, 0);
    if (dwWait == WAIT_TIMEOUT) {
      Sleep(0);
      dwWait = WaitForSingleObject(pChannel->m_hMutex, 0);
    }
    if (dwWait == WAIT_TIMEOUT) {
      // The stop event is waited for here too, so that a main program which keeps the mutex cannot
      // hold up the teardown.
      HANDLE hMutex[2] = {pChannel->m_hMutex, f->m_hStopEvent};
      dwWait = WaitForMultipleObjects(2, hMutex, FALSE, INFINITE);
    }
    if (dwWait != WAIT_OBJECT_0) {
      // Stopped, or the main program died holding the mutex: release a main program that waits.
      SetEvent(pChannel->m_hMessageEvent);
      ResetEvent(pChannel->m_hEvent);
      // An abandoned wait still makes this thread the owner, so the mutex has to be given back.
      // After a stop the thread does not own it and must not release it.
      if (dwWait == WAIT_ABANDONED_0) ReleaseMutex(pChannel->m_hMutex);
      break;
    }
    DWORD dwCode = Field<DWORD>(pView, 0);
    DWORD dwLength = Field<DWORD>(pView, 4);
    const RequestRow* pRow = FindRequest(dwCode);
    // An unknown code or a wrong length is completed like any other request, so the sender does
    // not wait in vain. The exact length is also what bounds the copy below and the field offsets
    // in the workers.
    if (!pRow || dwLength != pRow->dwLength) {
      f->CompleteRequest();
      continue;
    }
    // Used for the shared picture, whose pixels lie beyond the payload length and would not be in
    // a copy. The mutex stays held while the worker reads, so the main program cannot replace the
    // picture meanwhile.
    if (pRow->bInPlace) {
      pRow->pfnWorker(f, pView + WCS_REQUEST_HEADER_SIZE);
      f->CompleteRequest();
      continue;
    }
    // Must hold the longest payload of the rows not marked in place, at present the 1024 bytes of
    // WCS_SET_STANDALONE_APP. A longer row needs a larger buffer here.
    BYTE payload[1024];
    std::memcpy(payload, pView + WCS_REQUEST_HEADER_SIZE, dwLength);
    // Completing first frees the main program before the work begins. A worker may send an answer
    // to one of its windows, and a main program still waiting for completion could not take that
    // message.
    f->CompleteRequest();
    pRow->pfnWorker(f, payload);
  }
  return 0;
}

HRESULT CKVWebCamSourceFilter::ShowPropertyPage(IUnknown* pObject, HWND hOwner) {
  if (!pObject) return E_POINTER;
  CComPtr<ISpecifyPropertyPages> pSpecify;
  if (FAILED(pObject->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pSpecify))) ||
      !pSpecify) {
    return E_NOINTERFACE;
  }
  FILTER_INFO info = {};
  CComPtr<IBaseFilter> pFilter;
  if (SUCCEEDED(pObject->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pFilter))) && pFilter) {
    pFilter->QueryFilterInfo(&info);
    // QueryFilterInfo hands out a counted reference to the graph. Only the name is wanted, as the
    // caption of the frame, so the reference is given back at once. An object that is no filter
    // gets an empty caption.
    if (info.pGraph) info.pGraph->Release();
  }
  CAUUID pages = {};
  HRESULT hr = pSpecify->GetPages(&pages);
  if (FAILED(hr)) return hr;
  CComPtr<IUnknown> pUnknown;
  pObject->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnknown));
  IUnknown* pObjects[1] = {pUnknown};
  hr = OleCreatePropertyFrame(hOwner, 0, 0, info.achName, 1, pObjects, pages.cElems, pages.pElems, 0, 0,
                              nullptr);
  // GetPages leaves the array of page identifiers to its caller, who has to free it with the COM
  // task allocator. OleCreatePropertyFrame returns only after the dialog was closed, so the array
  // is no longer needed.
  CoTaskMemFree(pages.pElems);
  return hr;
}

// --- Filter messages ---

BOOL CKVWebCamSourceFilter::SendFilterMessage(DWORD dwCode, const void* pPayload, DWORD dwLength,
                                              DWORD dwTimeout) {
  CKVShareMemChannel* pChannel = m_pChannel2;
  if (!pChannel || !pChannel->IsOpen()) return FALSE;
  // The preview export begins at WCS_FRAME_EXPORT_OFFSET in this same memory, so a message that
  // would reach into it is refused as a whole.
  if (dwLength > WCS_FRAME_EXPORT_OFFSET - WCS_REQUEST_HEADER_SIZE) return FALSE;
  DWORD dwWait = WaitForSingleObject(pChannel->m_hMutex, dwTimeout);
  // An abandoned mutex is accepted because it does grant ownership, and whatever its last owner
  // left half written is overwritten by the complete message.
  if (dwWait != WAIT_OBJECT_0 && dwWait != WAIT_ABANDONED) return FALSE;
  BYTE* pView = static_cast<BYTE*>(pChannel->m_pView);
  std::memcpy(pView, &dwCode, 4);
  std::memcpy(pView + 4, &dwLength, 4);
  if (dwLength) std::memcpy(pView + WCS_REQUEST_HEADER_SIZE, pPayload, dwLength);
  // The event is set once the message is complete. Nobody waits for it to be read: TRUE means
  // written, and a message the main program has not yet fetched is replaced by the next one.
  SetEvent(pChannel->m_hEvent);
  ReleaseMutex(pChannel->m_hMutex);
  return TRUE;
}

void CKVWebCamSourceFilter::SendDeviceInfo() {
  // The message area ends where the preview export begins: a list longer than 7 records is cut
  // there rather than written over the export.
  constexpr size_t kMaxRecords =
      (WCS_FRAME_EXPORT_OFFSET - WCS_REQUEST_HEADER_SIZE - 8) / sizeof(WCSDeviceRecord);
  const std::vector<WCSDeviceRecord> devices = __CopyDeviceList();
  size_t nCount = std::min(devices.size(), kMaxRecords);
  std::vector<BYTE> body(8 + nCount * sizeof(WCSDeviceRecord));
  // The count is that of the records sent after the cut, so the receiver can rely on it to find
  // the end of the list.
  INT header[2] = {static_cast<INT>(nCount), m_nCurrentDevice};
  std::memcpy(body.data(), header, sizeof header);
  if (nCount) std::memcpy(body.data() + 8, devices.data(), nCount * sizeof(WCSDeviceRecord));
  SendFilterMessage(GETDEVICEINFO, body.data(), static_cast<DWORD>(body.size()), kMessageWait);
}

// --- Frame exports ---

DWORD CKVWebCamSourceFilter::PreviewExportThreadProc(LPVOID pParam) {
  auto* f = static_cast<CKVWebCamSourceFilter*>(pParam);
  // The view is fetched once for the whole life of the thread, which is why StopIPC may close the
  // channels only after the threads have ended.
  BYTE* pView = f->m_pChannel2 ? static_cast<BYTE*>(f->m_pChannel2->m_pView) : nullptr;
  while (pView && !f->m_bStop) {
    if (f->m_bIMMode) {
      KVFrameFormat format = {};
      INT nBytesPerPixel = 0;
      INT nKind = 0;
      {
        // The whole format is copied under one lock, so a width never meets the height or stride
        // of a different request. Drawing works on the copy, and a new size takes effect with the
        // next picture.
        CAutoLock lock(&f->m_csPreviewFormat);
        format.nWidth = f->m_PreviewFormat[0];
        format.nHeight = f->m_PreviewFormat[1];
        format.nStride = f->m_PreviewFormat[2];
        format.nType = f->m_PreviewFormat[3];
        nBytesPerPixel = f->m_PreviewFormat[4];
        nKind = f->m_PreviewFormat[5];
      }
      LONGLONG llSize = static_cast<LONGLONG>(format.nStride) * format.nHeight;
      if (ExportFits(format.nWidth, format.nHeight, format.nStride)) {
        BYTE* pExport = pView + WCS_FRAME_EXPORT_OFFSET;
        BYTE* pPixels = pExport + WCS_FRAME_EXPORT_HEADER_SIZE;
        StoreRelease(pExport, 8, WCS_FRAME_EXPORT_HEADER_SIZE - 12);
        StoreRelease(pExport, 4, WCS_FRAME_PREVIEW);
        // The state word is 0 while the picture is being made and becomes ready at the end. The
        // message mutex is not taken for the export, so this word is the reader's only sign of a
        // finished picture.
        StoreRelease(pExport, 0, 0);
        format.nBytesPerPixel = nBytesPerPixel;
        format.nKind = nKind;
        // The frame source's report of the picture (its size) stands in the time-stamp field.
        KVFrameInfo info = {};
        HRESULT hr = f->GetOutputFrame(pPixels, &format, &info);
        LONGLONG llTimeStamp = 0;
        // Copies the whole KVFrameInfo into eight bytes, so that structure must not grow beyond
        // the size of a LONGLONG.
        std::memcpy(&llTimeStamp, &info, sizeof info);
        WCSFrameExport header = {};
        header.dwBytesPerPixel = static_cast<DWORD>(nBytesPerPixel);
        header.dwPixelKind = static_cast<DWORD>(nKind);
        header.nWidth = format.nWidth;
        header.nHeight = format.nHeight;
        header.nStride = format.nStride;
        header.llTimeStamp = llTimeStamp;
        header.dwImageSize = static_cast<DWORD>(llSize);
        // The first 12 bytes are left out because the state, the export type and the header size
        // were stored one by one above. The local header holds zeros there and would wipe them
        // out.
        std::memcpy(pExport + 12, reinterpret_cast<const BYTE*>(&header) + 12,
                    WCS_FRAME_EXPORT_HEADER_SIZE - 12);
        // A failed picture is exported as zeros and still marked ready, so the reader does not
        // keep showing an old picture or a half-drawn one.
        if (FAILED(hr)) std::memset(pPixels, 0, static_cast<size_t>(llSize));
        StoreRelease(pExport, 0, WCS_PREVIEW_READY);
      }
    }
    // The stop event ends the wait at once: the filter's teardown joins this thread.
    WaitForSingleObject(f->m_hStopEvent, kPreviewPeriod);
  }
  return 0;
}

DWORD CKVWebCamSourceFilter::FrameExportThreadProc(LPVOID pParam) {
  auto* f = static_cast<CKVWebCamSourceFilter*>(pParam);
  BYTE* pView = f->m_pChannel3 ? static_cast<BYTE*>(f->m_pChannel3->m_pView) : nullptr;
  // The render threads use the filter's own scaler meanwhile; the frame keeps its buffer between
  // exports.
  CKVImageScaler scaler;
  // Declared outside the loop so that its pixel buffer is reused from one frame to the next
  // instead of being allocated for each.
  KVHandOffFrame frame;
  while (pView && !f->m_bStop) {
    // Needs both the mode and the switch set by WCS_ENABLE_OUTPUT_FRAME. While either is off the
    // thread only sleeps, and the export keeps its last content.
    if (f->m_bIMMode && f->m_bCameraFrameExport) {
      INT nWidth, nHeight, nStride, nBytesPerPixel, nKind;
      {
        CAutoLock lock(&f->m_csExportFormat);
        nWidth = f->m_ExportFormat[0];
        nHeight = f->m_ExportFormat[1];
        nStride = f->m_ExportFormat[2];
        nBytesPerPixel = f->m_ExportFormat[3];
        nKind = f->m_ExportFormat[4];
      }
      LONGLONG llSize = static_cast<LONGLONG>(nStride) * nHeight;
      if (ExportFits(nWidth, nHeight, nStride)) {
        BYTE* pExport = pView + WCS_FRAME_EXPORT_OFFSET;
        BYTE* pPixels = pExport + WCS_FRAME_EXPORT_HEADER_SIZE;
        WCSFrameExport header = {};
        header.dwHeaderSize = WCS_FRAME_EXPORT_HEADER_SIZE - 12;
        header.dwBytesPerPixel = static_cast<DWORD>(nBytesPerPixel);
        header.dwPixelKind = static_cast<DWORD>(nKind);
        header.nWidth = nWidth;
        header.nHeight = nHeight;
        header.nStride = nStride;
        header.llTimeStamp = f->m_tLastDeliveredStart;
        header.dwImageSize = static_cast<DWORD>(llSize);
        std::memcpy(pExport + 8, reinterpret_cast<const BYTE*>(&header) + 8,
                    WCS_FRAME_EXPORT_HEADER_SIZE - 8);
        StoreRelease(pExport, 0, 0);
        StoreRelease(pExport, 4, WCS_FRAME_OUTPUT);
        // Without a frame in time the previous one stays in the export.
        if (SUCCEEDED(f->TakeHandOffFrame(&frame))) {
          // A frame of the requested size is only widened from 3 to 4 bytes per pixel, with 255 in
          // the added byte. Any other size goes through the scaler, which does both steps at once.
          if (frame.nWidth == nWidth && frame.nHeight == nHeight) {
            ConvertRGB24ToRGB32(nWidth, nHeight, frame.nStride, frame.Pixels.data(), nWidth * 4, pPixels,
                                255);
          } else {
            scaler.Scale(frame.Pixels.data(), frame.nWidth, frame.nHeight, 3, frame.nStride, pPixels, nWidth,
                         nHeight, 4, nWidth * 4);
          }
        }
        StoreRelease(pExport, 0, WCS_OUTPUT_FRAME_READY);
      }
    }
    // An interval of 0 or less would make the loop spin or wait for ever, so 100 ms stand in for
    // it. The setting is read anew on each pass.
    WaitForSingleObject(f->m_hStopEvent,
                        static_cast<DWORD>(f->m_nFrameExportInterval > 0 ? f->m_nFrameExportInterval : 100));
  }
  return 0;
}

// --- Hand-over to the main program ---

void CKVWebCamSourceFilter::WriteStandAloneApp(const WCSStandAloneAppRecord& record, LPCWSTR szValueName) {
  // Opens the key and creates it only if that fails. The record is a convenience for later starts,
  // so a registry that refuses both is passed over silently.
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kStandAloneAppKey, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS &&
      RegCreateKeyExW(HKEY_CURRENT_USER, kStandAloneAppKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey,
                      nullptr) != ERROR_SUCCESS) {
    return;
  }
  RegSetValueExW(hKey, szValueName, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&record), sizeof record);
  RegCloseKey(hKey);
}

HWND CKVWebCamSourceFilter::FindStandAloneApp(LPCWSTR szValueName) {
  // Records are kept under the module folder as value name, the name SetStandAloneApp writes, so
  // installations in different folders do not overwrite each other. A null or empty name selects
  // the filter's own folder.
  LPCWSTR szName = szValueName && *szValueName ? szValueName : m_szModuleFolder;
  if (!szName[0]) return nullptr;
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kStandAloneAppKey, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS)
    return nullptr;
  WCSStandAloneAppRecord record = {};
  DWORD cbData = sizeof record;
  DWORD dwType = 0;
  LSTATUS status =
      RegQueryValueExW(hKey, szName, nullptr, &dwType, reinterpret_cast<BYTE*>(&record), &cbData);
  RegCloseKey(hKey);
  // A value of any other length is no record: a short one would leave its class to chance.
  if (status != ERROR_SUCCESS || cbData != sizeof record) return nullptr;
  // The texts come from the registry and may lack their end, so both are ended before use.
  record.szWindowClass[259] = record.szWindowTitle[259] = 0;
  // An empty title is passed as null, which lets FindWindowW accept any title of that class. An
  // empty string would match only windows without a title.
  return FindWindowW(record.szWindowClass, record.szWindowTitle[0] ? record.szWindowTitle : nullptr);
}

BOOL CKVWebCamSourceFilter::NotifyAppIMMode(BOOL* pbFound, LPCWSTR szValueName) {
  HWND hWnd = FindStandAloneApp(szValueName);
  if (pbFound) *pbFound = hWnd != nullptr;
  // No window to notify counts as success, and pbFound tells the two cases apart. FALSE therefore
  // means that a window was found but did not answer 1 in time.
  if (!hWnd) return TRUE;
  WCSHandOverRecord record = {};
  // The path of the information file is how the main program gets to the channels, since that file
  // holds the names of their objects. WriteInfoFile must have run before this.
  lstrcpynW(record.szInfoFilePath, m_szInfoFilePath, 260);
  if (m_pInstanceName) lstrcpynW(record.szInstanceName, m_pInstanceName->GetName(), 260);
  return SendCopyData(hWnd, CHANGETOIMMODE, &record, sizeof record, kHandOverWait) == 1;
}

BOOL CKVWebCamSourceFilter::NotifyAppQuit() {
  HWND hWnd = FindStandAloneApp(nullptr);
  if (!hWnd) {
    // Without a window the quit is announced through the message channel instead. The return stays
    // FALSE, because nobody has confirmed it.
    SendFilterMessage(QUITMSG, nullptr, 0, kMessageWait);
    return FALSE;
  }
  WCSHandOverRecord record = {};
  lstrcpynW(record.szInfoFilePath, m_szInfoFilePath, 260);
  if (m_pInstanceName) lstrcpynW(record.szInstanceName, m_pInstanceName->GetName(), 260);
  return SendCopyData(hWnd, QUITMSG, &record, sizeof record, kHandOverWait) == 1;
}

void CKVWebCamSourceFilter::LoadAppName(LPCWSTR szFolder) {
  // The default path is in place before the registry is asked, so every early return below leaves
  // it standing.
  lstrcpynW(m_szAppPath, szFolder, 260);
  wcscat_s(m_szAppPath, 260, u"Murrow.exe");
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAppNameKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return;
  WCHAR szName[129] = {};
  // The query may fill 256 bytes, that is 128 characters, of a buffer of 129 zeroed ones. The last
  // character stays 0, which ends the name even if the stored value has no end mark.
  DWORD cbData = 256;
  DWORD dwType = 0;
  LSTATUS status =
      RegQueryValueExW(hKey, szFolder, nullptr, &dwType, reinterpret_cast<BYTE*>(szName), &cbData);
  RegCloseKey(hKey);
  if (status != ERROR_SUCCESS) return;
  WCHAR szPath[260];
  lstrcpynW(szPath, szFolder, 260);
  int nLength = lstrlenW(szPath);
  // The folder's own separator, the native one.
  if (nLength > 0 && szPath[nLength - 1] != u'/') wcscat_s(szPath, 260, u"/");
  // Folder and name must fit the buffer together with the end mark. If they do not, the default
  // path is kept rather than a cut one.
  if (lstrlenW(szPath) + lstrlenW(szName) >= 260) return;
  wcscat_s(szPath, 260, szName);
  if (lstrlenW(szPath) + 4 < 260) wcscat_s(szPath, 260, u".exe");
  lstrcpynW(m_szAppPath, szPath, 260);
}

void CKVWebCamSourceFilter::LaunchApp() {
  // The command line carries the same two things as the hand-over record, the information file
  // after /p and the instance name after /i, so a freshly started main program can connect just
  // like a running one.
  WCHAR szParameters[260];
  // The path is quoted: a native path may hold blanks and slashes.
  _snwprintf_s(szParameters, 260, _TRUNCATE, u"/p \"%s\" /i %s", m_szInfoFilePath,
               m_pInstanceName ? m_pInstanceName->GetName() : u"");
  ShellExecuteW(nullptr, nullptr, m_szAppPath, szParameters, nullptr, SW_SHOW);
}

// --- ISetWebCameraProperty: mode, the main program's window and the link ---

HRESULT CKVWebCamSourceFilter::SetIMMode(BOOL bIMMode) {
  // The export threads read the flag at the start of each pass, so the change takes effect after
  // their current wait. Switching off does not clear the exports.
  m_bIMMode = bIMMode;
  return S_OK;
}

HRESULT CKVWebCamSourceFilter::SetStandAloneApp(const WCHAR* szClass, const WCHAR* szTitle) {
  // A missing class is refused, since the window is looked up by it, while a missing title is
  // allowed and stored as empty. The copies below keep at most 259 characters.
  if (!szClass || lstrlenW(szClass) > 260 || (szTitle && lstrlenW(szTitle) > 260)) return E_INVALIDARG;
  WCSStandAloneAppRecord record = {};
  lstrcpynW(record.szWindowClass, szClass ? szClass : u"", 260);
  lstrcpynW(record.szWindowTitle, szTitle ? szTitle : u"", 260);
  WriteStandAloneApp(record, m_szModuleFolder);
  return S_OK;
}

HRESULT CKVWebCamSourceFilter::StopIMLink() {
  // Ends the whole link, not just the mode: m_bIMMode keeps its value, and the result is that of
  // StopIPC, S_FALSE when no link was started.
  return StopIPC();
}
