// The link between the virtual camera filter and the main program: object names, records laid
// out byte for byte as they cross the process boundary, request codes, filter messages and
// copy-data answers.
#pragma once

#include <cstddef>

#include "platform/base/types.h"

// Every channel memory is 4 MB.
constexpr DWORD WCS_MEMORY_SIZE = 0x400000;
// Filter messages lie at offset 0 of the message memory, frame exports at this offset.
constexpr DWORD WCS_FRAME_EXPORT_OFFSET = 0x2000;
constexpr int WCS_OBJECT_NAME_LENGTH = 20;

#pragma pack(push, 1)

// A request (main program to filter) or a filter message: code, payload length, payload.
struct WCSRequest {
  DWORD dwCode;
  DWORD dwLength;
  BYTE payload[1];
};
constexpr size_t WCS_REQUEST_HEADER_SIZE = offsetof(WCSRequest, payload);
static_assert(WCS_REQUEST_HEADER_SIZE == 8);

// The ten object names of the channels, each the full name as created.
struct WCSNameBlock {
  WCHAR szRequestMutex[WCS_OBJECT_NAME_LENGTH];    // WCSMutex1
  WCHAR szRequestEvent[WCS_OBJECT_NAME_LENGTH];    // WCSEVENT1
  WCHAR szMessageMutex[WCS_OBJECT_NAME_LENGTH];    // WCSMutex2
  WCHAR szMessageEvent[WCS_OBJECT_NAME_LENGTH];    // WCSEVENT2
  WCHAR szProcessedEvent[WCS_OBJECT_NAME_LENGTH];  // WCSPROMSGEVT
  WCHAR szRequestMemory[WCS_OBJECT_NAME_LENGTH];   // WCSMemory1
  WCHAR szMessageMemory[WCS_OBJECT_NAME_LENGTH];   // WCSMemory2
  WCHAR szFrameMutex[WCS_OBJECT_NAME_LENGTH];      // WCSMutex3
  WCHAR szFrameEvent[WCS_OBJECT_NAME_LENGTH];      // WCSEVENT3
  WCHAR szFrameMemory[WCS_OBJECT_NAME_LENGTH];     // WCSMemory3
};
static_assert(sizeof(WCSNameBlock) == 400);

struct WCSDeviceRecord {
  WCHAR szFriendlyName[256];
  WCHAR szDevicePath[260];
};
static_assert(sizeof(WCSDeviceRecord) == 1032);

// The information file: this header, then n friendly names of WCHAR[256], then n device records.
struct WCSInfoFile {
  DWORD dwMagic;     // WCS_INFO_FILE_MAGIC
  DWORD dwVersion1;  // 1
  DWORD dwVersion2;  // 2
  WCHAR szModuleFolder[260];
  WCHAR szHostName[256];
  WCSNameBlock names;
  INT nDeviceCount;
  INT nCurrentDevice;
};
static_assert(sizeof(WCSInfoFile) == 0x5AC);
static_assert(offsetof(WCSInfoFile, names) == 0x414);
constexpr DWORD WCS_INFO_FILE_MAGIC = 0x00BBAACC;
constexpr size_t WCS_INFO_FRIENDLY_NAME_SIZE = 512;

// A frame exported at WCS_FRAME_EXPORT_OFFSET of the message or frame memory; the ready mark is
// written last.
struct WCSFrameExport {
  DWORD dwReadyMark;
  DWORD dwCode;
  DWORD dwHeaderSize;  // 40
  DWORD dwBytesPerPixel;
  DWORD dwPixelKind;
  INT nWidth;
  INT nHeight;
  INT nStride;
  DWORD dwReserved1;
  LONGLONG llTimeStamp;
  DWORD dwImageSize;
  DWORD dwReserved2;
  BYTE pixels[1];
};
constexpr size_t WCS_FRAME_EXPORT_HEADER_SIZE = offsetof(WCSFrameExport, pixels);
static_assert(WCS_FRAME_EXPORT_HEADER_SIZE == 0x34);
constexpr DWORD WCS_PREVIEW_READY = 0x12345678;
constexpr DWORD WCS_OUTPUT_FRAME_READY = 0x12345679;

// The lpData of CHANGETOIMMODE and QUITMSG.
struct WCSHandOverRecord {
  WCHAR szInfoFilePath[260];
  WCHAR szInstanceName[260];
};
static_assert(sizeof(WCSHandOverRecord) == 1040);

// The per-user record through which the filter finds the stand-alone main program's window.
struct WCSStandAloneAppRecord {
  WCHAR szWindowClass[260];
  WCHAR szWindowTitle[260];
};
static_assert(sizeof(WCSStandAloneAppRecord) == 1040);

#pragma pack(pop)

// Request codes (main program to filter).
enum : DWORD {
  WCS_SEND_TO_FILTER = 0x1014,
  WCS_CLEAR_EFFECT = 0x1015,
  WCS_TAKE_SNAPSHOT = 0x1016,
  WCS_SET_CAPTURE_DEVICE = 0x1019,
  WCS_SET_PROC_AMP = 0x101B,
  WCS_GET_PROC_AMP = 0x101C,
  WCS_GET_PROC_AMP_RANGE = 0x101D,
  WCS_SHOW_PROPERTY_PAGE = 0x101E,
  WCS_GET_RESOLUTION = 0x101F,
  WCS_SNAPSHOT = 0x1020,
  WCS_CLEAR_ALL_EFFECT = 0x1022,
  WCS_REENUM_CAPTURE_DEVICE = 0x1023,
  WCS_GET_DEVICE_NAME_PATH = 0x1027,
  WCS_SET_STANDALONE_APP = 0x1028,
  WCS_SET_PREVIEW_SIZE = 0x1201,
  WCS_GET_PREVIEW_SIZE = 0x1202,
  WCS_SET_OUTPUT_FRAME_SIZE = 0x1301,
  WCS_GET_OUTPUT_FRAME_SIZE = 0x1302,
  WCS_ENABLE_OUTPUT_FRAME = 0x1303,
  WCS_FH_CLEAR = 0x1401,
  WCS_FH_GET_CANVAS_SIZE = 0x1402,
  WCS_FH_SET_PEN_WIDTH = 0x1403,
  WCS_FH_GET_PEN_WIDTH = 0x1404,
  WCS_FH_SET_PEN_COLOR = 0x1405,
  WCS_FH_GET_PEN_COLOR = 0x1406,
  WCS_FH_SET_ERASER_WIDTH = 0x1407,
  WCS_FH_GET_ERASER_WIDTH = 0x1408,
  WCS_FH_BEGIN_PEN = 0x1409,
  WCS_FH_END_PEN = 0x140A,
  WCS_FH_BEGIN_ERASER = 0x140B,
  WCS_FH_END_ERASER = 0x140C,
  WCS_FH_STROKE_TO = 0x140D,
  WCS_FH_SET_STAMP_IMAGE = 0x140E,
  WCS_FH_SET_STAMP_SCALE = 0x140F,
  WCS_FH_DRAW_STAMP = 0x1410,
  WCS_FH_SHOW_CANVAS = 0x1411,
  WCS_FH_IS_CANVAS_SHOWN = 0x1412,
  WCS_FS_ENABLE = 0x1501,
  WCS_FS_IS_ENABLED = 0x1502,
  WCS_FS_SET_MODE = 0x1503,
  WCS_FS_GET_MODE = 0x1504,
  WCS_FS_SET_RECT_B = 0x1505,
  WCS_FS_GET_RECT_B = 0x1506,
  WCS_FS_SET_RECT_A = 0x1507,
  WCS_FS_GET_RECT_A = 0x1508,
  WCS_FS_SET_BUFFER = 0x1509,
  WCS_AVATAR_START = 0x1601,
  WCS_AVATAR_STOP = 0x1602,
  WCS_AVATAR_SET_OPTION = 0x1603,
  WCS_AVATAR_GET_OPTION = 0x1604,
  WCS_AVATAR_SET_PARAMS = 0x1605,
  WCS_AVATAR_GET_PARAMS = 0x1606,
  WCS_SET_EFFECT_KIND = 0x1701,
  WCS_GET_EFFECT_KIND = 0x1702,
  WCS_SET_PROCESSOR_FLAG1_OLD = 0x1801,
  WCS_GET_PROCESSOR_FLAG1_OLD = 0x1802,
  WCS_LOCK_EXPOSURE = 0x1803,
  WCS_UNLOCK_EXPOSURE = 0x1804,
  WCS_SET_PROCESSOR_FLAG1 = 0x1805,
  WCS_GET_PROCESSOR_FLAG1 = 0x1806,
  WCS_SET_PROCESSOR_FLAG2 = 0x1807,
  WCS_GET_PROCESSOR_FLAG2 = 0x1808,
  WCS_FS_SET_RECT_D = 0x1901,
  WCS_FS_GET_RECT_D = 0x1902,
  WCS_FS_SET_RECT_C = 0x1903,
  WCS_FS_GET_RECT_C = 0x1904,
  WCS_GET_CAMERA_CONTROL_RANGE = 0x1A01,
  WCS_GET_CAMERA_CONTROL = 0x1A02,
  WCS_SET_CAMERA_CONTROL = 0x1A03,
};

// Filter messages (filter to main program, at offset 0 of the message memory).
enum : DWORD {
  QUITMSG = 0x1011,
  WCS_MSG_SNAPSHOT_DONE = 0x1018,
  WCS_MSG_DEVICE_SELECTED = 0x1019,
  GETDEVICEINFO = 0x1024,
  WCS_FRAME_PREVIEW = 0x101A,
  WCS_FRAME_OUTPUT = 0x1026,
};

// WM_COPYDATA dwData values: the hand-over messages and the filter's answers.
enum : DWORD {
  CHANGETOIMMODE = 1,
  WCS_COPYDATA_PROC_AMP_RANGE = 2,
  WCS_COPYDATA_PROC_AMP = 3,
  WCS_COPYDATA_RESOLUTION = 4,
  WCS_COPYDATA_AVATAR_SLOW = 22,
};
