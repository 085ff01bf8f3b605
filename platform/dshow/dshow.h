// DirectShow: media types and format blocks, the filter, pin, allocator, sample, clock, graph and
// event interfaces in their slot order, result codes, and the class ids of the system objects.
#pragma once

#include "platform/com/com.h"
#include "platform/com/com_ptr.h"
#include "platform/dshow/formats.h"

// Result codes.
constexpr HRESULT VFW_S_NO_MORE_ITEMS = TxHr(0x00040103);
// The severity bit of these VFW_S codes is clear (0x0004022D is positive), so SUCCEEDED accepts
// them. A caller that must tell a full success from a qualified one has to compare with S_OK or
// with the code itself.
constexpr HRESULT VFW_S_DUPLICATE_NAME = TxHr(0x0004022D);
constexpr HRESULT VFW_S_STATE_INTERMEDIATE = TxHr(0x00040237);
constexpr HRESULT VFW_S_PARTIAL_RENDER = TxHr(0x00040242);
constexpr HRESULT VFW_S_CANT_CUE = TxHr(0x00040268);
constexpr HRESULT VFW_S_NO_STOP_TIME = TxHr(0x00040270);
// From here the top bit is set, which makes the value negative as an HRESULT, so FAILED catches
// it. The list is not in numeric order throughout, so search all of it before adding a value.
constexpr HRESULT VFW_E_INVALIDMEDIATYPE = TxHr(0x80040200);
constexpr HRESULT VFW_E_INVALIDSUBTYPE = TxHr(0x80040201);
constexpr HRESULT VFW_E_NEED_OWNER = TxHr(0x80040202);
constexpr HRESULT VFW_E_ENUM_OUT_OF_SYNC = TxHr(0x80040203);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = TxHr(0x80040204);
constexpr HRESULT VFW_E_FILTER_ACTIVE = TxHr(0x80040205);
constexpr HRESULT VFW_E_NO_TYPES = TxHr(0x80040206);
constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = TxHr(0x80040207);
constexpr HRESULT VFW_E_INVALID_DIRECTION = TxHr(0x80040208);
constexpr HRESULT VFW_E_NOT_CONNECTED = TxHr(0x80040209);
constexpr HRESULT VFW_E_NO_ALLOCATOR = TxHr(0x8004020A);
constexpr HRESULT VFW_E_RUNTIME_ERROR = TxHr(0x8004020B);
constexpr HRESULT VFW_E_BUFFER_NOTSET = TxHr(0x8004020C);
constexpr HRESULT VFW_E_BUFFER_OVERFLOW = TxHr(0x8004020D);
constexpr HRESULT VFW_E_BADALIGN = TxHr(0x8004020E);
constexpr HRESULT VFW_E_ALREADY_COMMITTED = TxHr(0x8004020F);
constexpr HRESULT VFW_E_BUFFERS_OUTSTANDING = TxHr(0x80040210);
constexpr HRESULT VFW_E_NOT_COMMITTED = TxHr(0x80040211);
constexpr HRESULT VFW_E_SIZENOTSET = TxHr(0x80040212);
constexpr HRESULT VFW_E_NO_CLOCK = TxHr(0x80040213);
constexpr HRESULT VFW_E_NO_SINK = TxHr(0x80040214);
constexpr HRESULT VFW_E_NO_INTERFACE = TxHr(0x80040215);
constexpr HRESULT VFW_E_NOT_FOUND = TxHr(0x80040216);
constexpr HRESULT VFW_E_NO_TRANSPORT = TxHr(0x8004025F);
constexpr HRESULT VFW_E_CANNOT_CONNECT = TxHr(0x80040217);
constexpr HRESULT VFW_E_CANNOT_RENDER = TxHr(0x80040218);
constexpr HRESULT VFW_E_CHANGING_FORMAT = TxHr(0x80040219);
constexpr HRESULT VFW_E_NO_COLOR_KEY_SET = TxHr(0x8004021A);
constexpr HRESULT VFW_E_NOT_OVERLAY_CONNECTION = TxHr(0x8004021B);
constexpr HRESULT VFW_E_NOT_SAMPLE_CONNECTION = TxHr(0x8004021C);
constexpr HRESULT VFW_E_CIRCULAR_GRAPH = TxHr(0x80040256);
constexpr HRESULT VFW_E_NOT_ALLOWED_TO_SAVE = TxHr(0x80040225);
constexpr HRESULT VFW_E_TIME_ALREADY_PASSED = TxHr(0x80040226);
constexpr HRESULT VFW_E_WRONG_STATE = TxHr(0x80040227);
constexpr HRESULT VFW_E_START_TIME_AFTER_END = TxHr(0x80040228);
constexpr HRESULT VFW_E_DUPLICATE_NAME = TxHr(0x80040236);
constexpr HRESULT VFW_E_NOT_IN_GRAPH = TxHr(0x8004022F);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = TxHr(0x8004022A);
constexpr HRESULT VFW_E_SAMPLE_REJECTED = TxHr(0x8004022B);
constexpr HRESULT VFW_E_SAMPLE_REJECTED_EOS = TxHr(0x8004022C);
constexpr HRESULT VFW_E_TIMEOUT = TxHr(0x8004022E);
constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = TxHr(0x80040249);
constexpr HRESULT VFW_E_MEDIA_TIME_NOT_SET = TxHr(0x80040251);
constexpr HRESULT VFW_E_NOT_STOPPED = TxHr(0x80040224);
constexpr HRESULT VFW_E_NOT_PAUSED = TxHr(0x80040253);
constexpr HRESULT VFW_E_NOT_RUNNING = TxHr(0x80040254);
constexpr HRESULT VFW_E_NO_TIME_FORMAT_SET = TxHr(0x80040266);
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = TxHr(0x80040265);
// These two carry facility 7, the Win32 one: the low words 0x492 and 0x490 are the system errors
// 1170 and 1168. Code that tests for the DirectShow facility does not match them.
constexpr HRESULT E_PROP_SET_UNSUPPORTED = TxHr(0x80070492);
constexpr HRESULT E_PROP_ID_UNSUPPORTED = TxHr(0x80070490);

// Event codes.
constexpr LONG EC_COMPLETE = 0x01;
constexpr LONG EC_USERABORT = 0x02;
// The first event parameter is the HRESULT of the failure that stopped the stream.
constexpr LONG EC_ERRORABORT = 0x03;
constexpr LONG EC_TIME = 0x04;
constexpr LONG EC_REPAINT = 0x05;
constexpr LONG EC_STREAM_ERROR_STOPPED = 0x06;
constexpr LONG EC_STREAM_ERROR_STILLPLAYING = 0x07;
constexpr LONG EC_ERROR_STILLPLAYING = 0x08;
constexpr LONG EC_PALETTE_CHANGED = 0x09;
constexpr LONG EC_VIDEO_SIZE_CHANGED = 0x0A;
constexpr LONG EC_QUALITY_CHANGE = 0x0B;
constexpr LONG EC_SHUTTING_DOWN = 0x0C;
constexpr LONG EC_CLOCK_CHANGED = 0x0D;
constexpr LONG EC_PAUSED = 0x0E;
constexpr LONG EC_OPENING_FILE = 0x10;
constexpr LONG EC_BUFFERING_DATA = 0x11;
constexpr LONG EC_FULLSCREEN_LOST = 0x12;
constexpr LONG EC_ACTIVATE = 0x13;
constexpr LONG EC_NEED_RESTART = 0x14;
constexpr LONG EC_WINDOW_DESTROYED = 0x15;
constexpr LONG EC_DISPLAY_CHANGED = 0x16;
constexpr LONG EC_STARVATION = 0x17;
constexpr LONG EC_STEP_COMPLETE = 0x24;
// The second parameter tells the direction: 0 when the device went away, 1 when it is available
// again.
constexpr LONG EC_DEVICE_LOST = 0x1F;
constexpr LONG EC_STATE_CHANGE = 0x32;
// Events the graph handles itself unless CancelDefaultHandling says otherwise.
constexpr LONG AM_MEDIAEVENT_NONOTIFY = 0x01;

using OAFilterState = LONG;
using OAHWND = LONG_PTR;
using OAEVENT = LONG_PTR;
using HEVENT = DWORD_PTR;
using HSEMAPHORE = DWORD_PTR;
using DWORDLONG = ULONGLONG;

// Paused lies between the other two states on purpose: a graph passes through it on the way from
// stopped to running and back, so a filter sees Pause before Run.
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

// Both limits count WCHARs including the terminating zero, so a name of 128 characters or more has
// to be cut to 127 before it is copied into the fixed arrays below.
constexpr int MAX_PIN_NAME = 128;
constexpr int MAX_FILTER_NAME = 128;

// Declared ahead because the structures and interfaces below refer to one another by pointer.
// IFileSinkFilter and IAMCopyCaptureFileProgress stay incomplete types in this header, which is
// enough to pass their pointers along.
struct IPin;
struct IBaseFilter;
struct IFilterGraph;
struct IReferenceClock;
struct IMediaSample;
struct IEnumPins;
struct IEnumMediaTypes;
struct IEnumFilters;
struct IGraphBuilder;
struct IFileSinkFilter;
struct IAMCopyCaptureFileProgress;

// Whoever calls QueryPinInfo owns the reference in pFilter and must release it when it is not
// null; forgetting this keeps the whole filter alive.
struct PIN_INFO {
  IBaseFilter* pFilter;  // referenced
  PIN_DIRECTION dir;
  WCHAR achName[MAX_PIN_NAME];
};

// pGraph is null for a filter that is in no graph. Otherwise the caller of QueryFilterInfo must
// release it, or the graph is never destroyed.
struct FILTER_INFO {
  WCHAR achName[MAX_FILTER_NAME];
  IFilterGraph* pGraph;  // referenced
};

// cbBuffer is the usable size of one buffer and leaves out the cbPrefix bytes that lie in front of
// it. A 640x480 YUY2 picture takes 2 bytes a pixel, so cbBuffer must be at least 614400.
struct ALLOCATOR_PROPERTIES {
  LONG cBuffers;
  LONG cbBuffer;
  LONG cbAlign;
  LONG cbPrefix;
};

enum QualityMessageType { Famine = 0, Flood = 1 };
// Proportion is in thousandths of the present rate: 1000 keeps it, 800 asks the upstream filter
// for 80 percent of the data. Late is in 100 ns units and is positive when samples arrive after
// their time.
struct Quality {
  QualityMessageType Type;
  LONG Proportion;
  REFERENCE_TIME Late;
  REFERENCE_TIME TimeStamp;
};

// GetBuffer flags.
constexpr DWORD AM_GBF_PREVFRAMESKIPPED = 1;
// The flags are single bits and can be combined.
constexpr DWORD AM_GBF_NOTASYNCPOINT = 2;
// Without this flag GetBuffer blocks until a buffer is free; with it the call fails at once with
// VFW_E_TIMEOUT, which a live source can treat as a dropped frame.
constexpr DWORD AM_GBF_NOWAIT = 4;
constexpr DWORD AM_GBF_NODDSURFACELOCK = 8;

// Merits.
constexpr DWORD MERIT_PREFERRED = 0x800000;
constexpr DWORD MERIT_NORMAL = 0x600000;
constexpr DWORD MERIT_UNLIKELY = 0x400000;
// Intelligent connection considers only filters whose merit is above this value, so a filter
// registered with it must be added to a graph by hand.
constexpr DWORD MERIT_DO_NOT_USE = 0x200000;
constexpr DWORD MERIT_SW_COMPRESSOR = 0x100000;
// Slightly above the software value, so that a hardware compressor is listed first, yet still
// below MERIT_DO_NOT_USE, so that neither is pulled into a graph automatically.
constexpr DWORD MERIT_HW_COMPRESSOR = 0x100050;

// Time units: REFERENCE_TIME counts 100 ns.
constexpr REFERENCE_TIME UNITS = 10000000;
// UNITS / 1000. A frame time is found the same way: UNITS / 30 gives 333333 after integer
// division, so 30 such frames add up to 9999990, 10 units short of a second. Stamps computed from
// the frame number do not collect that error.
constexpr REFERENCE_TIME MILLISECONDS = 10000;

// Interface identifiers.
TX_GUID(IID_IMediaFilter, 0x56A86899, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
// Many identifiers of this group differ only in the last byte of the first field (95 for
// IBaseFilter, 91 for IPin). A wrong digit still compiles and makes QueryInterface fail or answer
// another interface.
TX_GUID(IID_IBaseFilter, 0x56A86895, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
TX_GUID(IID_IPin, 0x56A86891, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
TX_GUID(IID_IEnumPins, 0x56A86892, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
TX_GUID(IID_IEnumFilters, 0x56A86893, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
TX_GUID(IID_IEnumMediaTypes, 0x89C31040, 0x846B, 0x11CE, 0x97, 0xD3, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
TX_GUID(IID_IReferenceClock, 0x56A86897, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
TX_GUID(IID_IMediaSample, 0x56A8689A, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
TX_GUID(IID_IMemAllocator, 0x56A8689C, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
TX_GUID(IID_IMemInputPin, 0x56A8689D, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
TX_GUID(IID_IFilterGraph, 0x56A8689F, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
TX_GUID(IID_IMediaEventSink, 0x56A868A2, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
TX_GUID(IID_IQualityControl, 0x56A868A5, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
TX_GUID(IID_IGraphBuilder, 0x56A868A9, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
TX_GUID(IID_IMediaControl, 0x56A868B1, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
TX_GUID(IID_IMediaEvent, 0x56A868B6, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
TX_GUID(IID_IMediaEventEx, 0x56A868C0, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
TX_GUID(IID_IAMovieSetup, 0xA3D8CEC0, 0x7E5A, 0x11CF, 0xBB, 0xC5, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x20);
TX_GUID(IID_ISampleGrabber, 0x6B652FFF, 0x11FE, 0x4FCE, 0x92, 0xAD, 0x02, 0x66, 0xB5, 0xD7, 0xC7, 0x8F);
TX_GUID(IID_ISampleGrabberCB, 0x0579154A, 0x2B53, 0x4994, 0xB0, 0xD0, 0xE7, 0x73, 0x14, 0x8E, 0xFF, 0x85);
TX_GUID(IID_ICaptureGraphBuilder2, 0x93E5A4E0, 0x2D50, 0x11D2, 0xAB, 0xFA, 0x00, 0xA0, 0xC9, 0xC6, 0xE3,
        0x8D);

// Class identifiers of the system objects.
TX_GUID(CLSID_FilterGraph, 0xE436EBB3, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
TX_GUID(CLSID_SystemClock, 0xE436EBB1, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
TX_GUID(CLSID_MemoryAllocator, 0x1E651CC0, 0xB199, 0x11D0, 0x82, 0x12, 0x00, 0xC0, 0x4F, 0xC3, 0x2C, 0x45);
TX_GUID(CLSID_SampleGrabber, 0xC1F400A0, 0x3F08, 0x11D3, 0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37);
TX_GUID(CLSID_NullRenderer, 0xC1F400A4, 0x3F08, 0x11D3, 0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37);
TX_GUID(CLSID_InfTee, 0xF8388A40, 0xD5BB, 0x11D0, 0xBE, 0x5A, 0x00, 0x80, 0xC7, 0x06, 0x56, 0x8E);
TX_GUID(CLSID_Colour, 0x1643E180, 0x90F5, 0x11CE, 0x97, 0xD5, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
TX_GUID(CLSID_AVIDec, 0xCF49D4E0, 0x1115, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
TX_GUID(CLSID_VideoRenderer, 0x70E102B0, 0x5556, 0x11CE, 0x97, 0xC0, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
TX_GUID(CLSID_CaptureGraphBuilder2, 0xBF87B6E1, 0x8C27, 0x11D0, 0xB3, 0xF0, 0x00, 0xAA, 0x00, 0x37, 0x61,
        0xC5);
TX_GUID(CLSID_SystemDeviceEnum, 0x62BE5D10, 0x60EB, 0x11D0, 0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
TX_GUID(CLSID_FilterMapper2, 0xCDA42200, 0xBD88, 0x11D0, 0xBD, 0x4E, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
TX_GUID(CLSID_LegacyAmFilterCategory, 0x083863F1, 0x70DE, 0x11D0, 0xBD, 0x40, 0x00, 0xA0, 0xC9, 0x11, 0xCE,
        0x86);
// The same GUID appears in text form in the registry path under which software sources are
// registered (see devices.h), so the two must agree for those sources to be listed.
TX_GUID(CLSID_VideoInputDeviceCategory, 0x860BB310, 0x5D01, 0x11D0, 0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE,
        0x86);
TX_GUID(CLSID_AudioInputDeviceCategory, 0x33D9A762, 0x90C8, 0x11D0, 0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE,
        0x86);
TX_GUID(IID_IKsPropertySet, 0x31EFAC30, 0x515C, 0x11D0, 0xA9, 0xAA, 0x00, 0xAA, 0x00, 0x61, 0xBE, 0x93);
// The property set through which a pin tells its category: Get with this set and
// AMPROPERTY_PIN_CATEGORY fills a GUID, so the data buffer must hold 16 bytes.
TX_GUID(AMPROPSETID_Pin, 0x9B00F101, 0x1567, 0x11D1, 0xB3, 0xF1, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5);
constexpr DWORD AMPROPERTY_PIN_CATEGORY = 0;
constexpr DWORD AMPROPERTY_PIN_MEDIUM = 1;
// Bits of the mask QuerySupported answers; a property that can be both read and written gives 3.
constexpr DWORD KSPROPERTY_SUPPORT_GET = 1;
constexpr DWORD KSPROPERTY_SUPPORT_SET = 2;
// Major type alone cannot tell a camera's capture, preview and still pins apart, since all of them
// may deliver video. The category does.
TX_GUID(PIN_CATEGORY_CAPTURE, 0xFB6C4281, 0x0353, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
TX_GUID(PIN_CATEGORY_PREVIEW, 0xFB6C4282, 0x0353, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
TX_GUID(PIN_CATEGORY_STILL, 0xFB6C428A, 0x0353, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);

// COM callers reach a method by its place in the virtual table. In this and the other interfaces,
// methods must therefore not be reordered, inserted or removed, and overloads must not be added.
struct IReferenceClock : IUnknown {
  // Clock time never runs backwards. S_FALSE, which is still a success, means the time has not
  // moved since the previous call.
  virtual HRESULT GetTime(REFERENCE_TIME* time) = 0;
  // Signals the event (a kernel event HANDLE) once the clock reaches baseTime + streamTime.
  virtual HRESULT AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event,
                             DWORD_PTR* cookie) = 0;
  // Releases the semaphore (a kernel semaphore HANDLE) at start and every period after it.
  virtual HRESULT AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE semaphore,
                                 DWORD_PTR* cookie) = 0;
  // Ends a request by the cookie its Advise call gave. A periodic request goes on releasing its
  // semaphore until this is called, so call it before closing the semaphore.
  virtual HRESULT Unadvise(DWORD_PTR cookie) = 0;
};

struct IMediaFilter : IPersist {
  virtual HRESULT Stop() = 0;
  // A stopped filter gets its resources here and sources may begin to deliver, so samples can
  // reach a renderer before Run is called.
  virtual HRESULT Pause() = 0;
  // start is the clock time at which stream time is zero. With start at 50000000, a sample stamped
  // 333333 is due when the clock reads 50333333.
  virtual HRESULT Run(REFERENCE_TIME start) = 0;
  // Waits up to ms for a pending change to finish. The state can be filled in while the result is
  // VFW_S_STATE_INTERMEDIATE, so check the result as well as the state.
  virtual HRESULT GetState(DWORD ms, FILTER_STATE* state) = 0;
  // A null clock is allowed and means that samples are not held back to their time stamps.
  virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;
  // The clock comes back with a reference for the caller to release, and is null when none is set.
  virtual HRESULT GetSyncSource(IReferenceClock** clock) = 0;
};

struct IBaseFilter : IMediaFilter {
  virtual HRESULT EnumPins(IEnumPins** pins) = 0;
  // Takes the identifier that QueryId gives, which may differ from the name in PIN_INFO.
  virtual HRESULT FindPin(LPCWSTR id, IPin** pin) = 0;
  virtual HRESULT QueryFilterInfo(FILTER_INFO* info) = 0;
  // Called by the graph, with a null graph when the filter leaves. The filter keeps the graph
  // pointer without a reference: the graph already holds the filter, and a reference back would
  // keep both alive for good.
  virtual HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) = 0;
  // The string is task memory which the caller frees. A filter with nothing to say answers
  // E_NOTIMPL.
  virtual HRESULT QueryVendorInfo(LPWSTR* vendorInfo) = 0;
};

struct IPin : IUnknown {
  // Called on the output pin, which settles a type and then calls ReceiveConnection on the other
  // pin. mt may be null or only partly filled in, which leaves the rest to the two pins.
  virtual HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) = 0;
  // Breaks this side only, so the peer must be disconnected as well or it goes on believing it is
  // connected. The filter has to be stopped, otherwise the answer is VFW_E_NOT_STOPPED.
  virtual HRESULT Disconnect() = 0;
  virtual HRESULT ConnectedTo(IPin** pin) = 0;
  // Fills the caller's structure with a copy whose format block is task memory. The caller frees
  // the block but not the structure.
  virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT QueryPinInfo(PIN_INFO* info) = 0;
  virtual HRESULT QueryDirection(PIN_DIRECTION* dir) = 0;
  // The identifier is task memory which the caller frees.
  virtual HRESULT QueryId(LPWSTR* id) = 0;
  // A refusal is S_FALSE, which SUCCEEDED accepts, so compare the result with S_OK.
  virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT EnumMediaTypes(IEnumMediaTypes** types) = 0;
  // E_NOTIMPL is a meaningful answer here: every input pin feeds every output pin of the filter.
  virtual HRESULT QueryInternalConnections(IPin** pins, ULONG* count) = 0;
  // Arrives in order with the samples, so it must not overtake a sample still being processed. No
  // more samples follow until a flush or a restart.
  virtual HRESULT EndOfStream() = 0;
  // May arrive on another thread than the samples. The pin must free a Receive that is blocked and
  // refuse further samples until EndFlush, otherwise a seek or a stop can deadlock.
  virtual HRESULT BeginFlush() = 0;
  virtual HRESULT EndFlush() = 0;
  // The stamps of the samples that follow count from start, so a sample stamped 0 after a segment
  // starting at 50000000 belongs 5 seconds into the media.
  virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;
};

struct IEnumPins : IUnknown {
  // S_OK only when the full count was delivered; S_FALSE means fewer, with the number in fetched,
  // which may be null only when count is 1. Each pin delivered carries a reference. After the
  // filter's pins have changed the answer is VFW_E_ENUM_OUT_OF_SYNC until Reset.
  virtual HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumPins** clone) = 0;
};

struct IEnumMediaTypes : IUnknown {
  // Each type and its format block are task memory (DeleteMediaType frees them).
  virtual HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumMediaTypes** clone) = 0;
};

struct IEnumFilters : IUnknown {
  // As with pins, S_FALSE means fewer than asked and each filter delivered must be released.
  // Adding or removing filters during the walk puts the enumerator out of step until Reset.
  virtual HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumFilters** clone) = 0;
};

// The last Release does not destroy a pooled sample but hands it back to its allocator, so holding
// samples too long starves the source.
struct IMediaSample : IUnknown {
  virtual HRESULT GetPointer(BYTE** buffer) = 0;
  // Answers the capacity of the buffer as a plain number, not an HRESULT. The bytes that are valid
  // come from GetActualDataLength: a 48000 byte MJPG picture in a 614400 byte buffer gives 614400
  // here and 48000 there.
  virtual LONG GetSize() = 0;
  // Times are stream times. VFW_S_NO_STOP_TIME means that only the start is valid, and
  // VFW_E_SAMPLE_TIME_NOT_SET that the sample has no stamp.
  virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
  // Null pointers clear the stamp. This matters because buffers are reused and could otherwise
  // carry an old time.
  virtual HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
  // Yes is S_OK and no is S_FALSE, both successes, so SUCCEEDED cannot tell them apart. IsPreroll
  // and IsDiscontinuity answer in the same way.
  virtual HRESULT IsSyncPoint() = 0;
  virtual HRESULT SetSyncPoint(BOOL syncPoint) = 0;
  virtual HRESULT IsPreroll() = 0;
  virtual HRESULT SetPreroll(BOOL preroll) = 0;
  virtual LONG GetActualDataLength() = 0;
  virtual HRESULT SetActualDataLength(LONG length) = 0;
  // Answers S_FALSE and a null type when the format is the same as for the previous sample.
  // Otherwise the caller gets a copy to free with DeleteMediaType and must read the data by the
  // new type.
  virtual HRESULT GetMediaType(AM_MEDIA_TYPE** mt) = 0;
  virtual HRESULT SetMediaType(AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT IsDiscontinuity() = 0;
  virtual HRESULT SetDiscontinuity(BOOL discontinuity) = 0;
  // Media times are positions in the stream's own units, such as frame numbers, and are
  // independent of the clock times of GetTime.
  virtual HRESULT GetMediaTime(LONGLONG* start, LONGLONG* end) = 0;
  virtual HRESULT SetMediaTime(LONGLONG* start, LONGLONG* end) = 0;
};

struct IMemAllocator : IUnknown {
  // The allocator may grant other values than were requested, so check actual before relying on
  // the size. It fails while the allocator is committed or samples are still out.
  virtual HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) = 0;
  virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) = 0;
  // Has to come after SetProperties and before GetBuffer, which answers VFW_E_NOT_COMMITTED until
  // then.
  virtual HRESULT Commit() = 0;
  // Wakes threads waiting in GetBuffer with a failure, which lets a streaming thread end on Stop.
  // Memory still held by samples is freed only once the last of them returns.
  virtual HRESULT Decommit() = 0;
  virtual HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                            DWORD flags) = 0;
  // Called by a sample when its last reference goes. Other code releases the sample instead of
  // calling this.
  virtual HRESULT ReleaseBuffer(IMediaSample* sample) = 0;
};

struct IMemInputPin : IUnknown {
  virtual HRESULT GetAllocator(IMemAllocator** allocator) = 0;
  // The output pin chooses the allocator and announces it here. With readOnly set, the receiver
  // must not change the samples in place, because others may be reading the same buffer.
  virtual HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) = 0;
  virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) = 0;
  // A receiver that needs the sample after returning must add a reference. S_FALSE tells the
  // sender to stop delivering, so a sender that checks only for failure misses it.
  virtual HRESULT Receive(IMediaSample* sample) = 0;
  // processed tells how many samples were accepted, which matters when the call ends early.
  virtual HRESULT ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) = 0;
  // S_OK means that Receive may block and S_FALSE that it does not, so this too needs an exact
  // comparison.
  virtual HRESULT ReceiveCanBlock() = 0;
};

struct IQualityControl : IUnknown {
  // Quality messages travel against the data, from the renderer towards the source, until a filter
  // acts on them.
  virtual HRESULT Notify(IBaseFilter* sender, Quality q) = 0;
  virtual HRESULT SetSink(IQualityControl* sink) = 0;
};

struct IAMovieSetup : IUnknown {
  virtual HRESULT Register() = 0;
  virtual HRESULT Unregister() = 0;
};

struct IMediaEventSink : IUnknown {
  // Called by filters to queue an event for the application. What the parameters hold depends on
  // the code, and any reference or string in them is freed later through FreeEventParams.
  virtual HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
};

struct IFilterGraph : IUnknown {
  // A name already in use gets a number appended, answering VFW_S_DUPLICATE_NAME; a null name
  // gets one made up.
  virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
  virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
  virtual HRESULT EnumFilters(IEnumFilters** filters) = 0;
  virtual HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) = 0;
  // Tries only these two pins with no converter between them, unlike IGraphBuilder::Connect.
  virtual HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT Reconnect(IPin* pin) = 0;
  // Works on the one pin given, so taking a connection apart needs a call for each end.
  virtual HRESULT Disconnect(IPin* pin) = 0;
  virtual HRESULT SetDefaultSyncSource() = 0;
};

struct IGraphBuilder : IFilterGraph {
  // Direct first, then through the registered converters by merit.
  virtual HRESULT Connect(IPin* out, IPin* in) = 0;
  // Adds and connects whatever filters are needed down to a renderer. VFW_S_PARTIAL_RENDER is a
  // success in which some streams could not be rendered.
  virtual HRESULT Render(IPin* out) = 0;
  virtual HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
  virtual HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR filterName, IBaseFilter** filter) = 0;
  virtual HRESULT SetLogFile(DWORD_PTR file) = 0;
  virtual HRESULT Abort() = 0;
  virtual HRESULT ShouldOperationContinue() = 0;
};

struct IMediaControl : IDispatch {
  // S_FALSE while a filter is still on its way (a renderer waiting for its first sample).
  virtual HRESULT Run() = 0;
  // Also used to cue the graph: renderers hold the first sample, so a later Run starts without
  // delay.
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  // VFW_S_STATE_INTERMEDIATE when the change has not completed within ms, VFW_S_CANT_CUE when a
  // live source is paused.
  virtual HRESULT GetState(LONG ms, OAFilterState* state) = 0;
  virtual HRESULT RenderFile(BSTR file) = 0;
  virtual HRESULT AddSourceFilter(BSTR file, IDispatch** unknown) = 0;
  virtual HRESULT get_FilterCollection(IDispatch** unknown) = 0;
  virtual HRESULT get_RegFilterCollection(IDispatch** unknown) = 0;
  // Pauses, waits until the renderers have their data and then stops, so that a video window shows
  // the frame at a new position while the graph stays stopped.
  virtual HRESULT StopWhenReady() = 0;
};

struct IMediaEvent : IDispatch {
  // The handle belongs to the graph: wait on it, but do not close it. It is signalled while events
  // are queued, so read GetEvent until it fails before waiting again.
  virtual HRESULT GetEventHandle(OAEVENT* event) = 0;
  // E_ABORT when no event arrives within ms.
  virtual HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG ms) = 0;
  // E_ABORT when the time runs out, with code then 0. Otherwise code tells how playback ended, so
  // a success alone does not mean EC_COMPLETE.
  virtual HRESULT WaitForCompletion(LONG ms, LONG* code) = 0;
  // After this the event reaches the application unhandled, and whatever the graph did for it
  // becomes the application's task.
  virtual HRESULT CancelDefaultHandling(LONG code) = 0;
  virtual HRESULT RestoreDefaultHandling(LONG code) = 0;
  // Call this once for each event GetEvent delivered, with the same three values; otherwise
  // strings and references in the parameters leak.
  virtual HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
};

struct IMediaEventEx : IMediaEvent {
  // Posts msg (wParam 0, lParam = instance) to the window each time an event is queued; a null
  // window stops it.
  virtual HRESULT SetNotifyWindow(OAHWND hwnd, LONG msg, LONG_PTR instance) = 0;
  // AM_MEDIAEVENT_NONOTIFY turns notifications off and 0 turns them on again.
  virtual HRESULT SetNotifyFlags(LONG flags) = 0;
  virtual HRESULT GetNotifyFlags(LONG* flags) = 0;
};

struct ISampleGrabberCB : IUnknown {
  // Runs on the streaming thread and holds up the stream until it returns. Stopping the graph from
  // inside it can deadlock, since Stop waits for that thread. sampleTime is in seconds, unlike the
  // 100 ns units used elsewhere.
  virtual HRESULT SampleCB(double sampleTime, IMediaSample* sample) = 0;
  // The buffer is valid only during the call, so copy what is needed later.
  virtual HRESULT BufferCB(double sampleTime, BYTE* buffer, LONG length) = 0;
};

struct ISampleGrabber : IUnknown {
  // When set, the grabber ends the stream after one sample. The graph itself stays in the running
  // state until it is stopped.
  virtual HRESULT SetOneShot(BOOL oneShot) = 0;
  // Has to be set before the pins are connected, since it limits which types the grabber accepts.
  virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* mt) = 0;
  // Must be on before GetCurrentBuffer can answer anything.
  virtual HRESULT SetBufferSamples(BOOL buffer) = 0;
  // Call it first with a null buffer to learn the size, then again with memory of that size. size
  // counts bytes although buffer is a LONG pointer, so 614400 bytes are 153600 LONGs.
  virtual HRESULT GetCurrentBuffer(LONG* size, LONG* buffer) = 0;
  virtual HRESULT GetCurrentSample(IMediaSample** sample) = 0;
  // which: 0 = SampleCB, 1 = BufferCB.
  virtual HRESULT SetCallback(ISampleGrabberCB* callback, LONG which) = 0;
};

struct IKsPropertySet : IUnknown {
  virtual HRESULT Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data,
                      DWORD dataLength) = 0;
  // The instance arguments are separate from data and may be null with length 0 for the pin
  // category. returned gives the number of bytes written to data.
  virtual HRESULT Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data,
                      DWORD dataLength, DWORD* returned) = 0;
  virtual HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) = 0;
};

struct IEnumMoniker;
struct IMoniker;

// Holds pointers to the GUIDs, not copies, so the GUIDs must stay alive until the registration
// call returns.
struct REGPINTYPES {
  const CLSID* clsMajorType;
  const CLSID* clsMinorType;
};
struct REGFILTERPINS {
  LPWSTR strName;
  BOOL bRendered;
  BOOL bOutput;
  BOOL bZero;
  BOOL bMany;
  const CLSID* clsConnectsToFilter;
  const WCHAR* strConnectsToPin;
  UINT nMediaTypes;
  const REGPINTYPES* lpMediaType;
};
struct REGPINMEDIUM {
  CLSID clsMedium;
  DWORD dw1;
  DWORD dw2;
};
// The second form of a pin description: the separate BOOL members of REGFILTERPINS become bits of
// dwFlags, and mediums and a category are added.
struct REGFILTERPINS2 {
  DWORD dwFlags;
  UINT cInstances;
  UINT nMediaTypes;
  const REGPINTYPES* lpMediaType;
  UINT nMediums;
  const REGPINMEDIUM* lpMedium;
  const CLSID* clsPinCategory;
};
// These correspond to bZero, bRendered, bMany and bOutput. An output pin that may exist several
// times is 0x8 | 0x4 = 0xC.
constexpr DWORD REG_PINFLAG_B_ZERO = 0x1;
constexpr DWORD REG_PINFLAG_B_RENDERER = 0x2;
constexpr DWORD REG_PINFLAG_B_MANY = 0x4;
constexpr DWORD REG_PINFLAG_B_OUTPUT = 0x8;
struct REGFILTER2 {
  DWORD dwVersion;  // 1: rgPins, 2: rgPins2
  DWORD dwMerit;
  // Both arms share the same storage, so cPins and cPins2 are one number. Reading the arm that
  // dwVersion does not name would take one pin layout for the other.
  union {
    struct {
      ULONG cPins;
      const REGFILTERPINS* rgPins;
    };
    struct {
      ULONG cPins2;
      const REGFILTERPINS2* rgPins2;
    };
  };
};

// Filter registrations by category, which intelligent connect and the device enumerator read.
struct IFilterMapper2 : IUnknown {
  virtual HRESULT CreateCategory(REFCLSID category, DWORD merit, LPCWSTR description) = 0;
  // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when the filter is not registered in the category.
  virtual HRESULT UnregisterFilter(const CLSID* category, LPCOLESTR instance, REFCLSID filter) = 0;
  // A null category is the DirectShow filter category.
  virtual HRESULT RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** device, const CLSID* category,
                                 LPCOLESTR instance, const REGFILTER2* data) = 0;
  // Looks registrations up by merit and by input and output pin needs. The type lists hold pairs
  // of GUIDs, major type and subtype, so inputTypes = 2 means four GUIDs at inputTypeList.
  virtual HRESULT EnumMatchingFilters(IEnumMoniker** monikers, DWORD flags, BOOL exactMatch, DWORD merit,
                                      BOOL inputNeeded, DWORD inputTypes, const GUID* inputTypeList,
                                      const REGPINMEDIUM* inputMedium, const CLSID* inputCategory,
                                      BOOL render, BOOL outputNeeded, DWORD outputTypes,
                                      const GUID* outputTypeList, const REGPINMEDIUM* outputMedium,
                                      const CLSID* outputCategory) = 0;
};
TX_GUID(IID_IFilterMapper2, 0xB79BB0B0, 0x33C1, 0x11D1, 0xAB, 0xE1, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75);
TX_DECLARE_IID(IFilterMapper2, IID_IFilterMapper2);

// The System Device Enumerator's interface: S_FALSE and no enumerator for an empty category.
struct ICreateDevEnum : IUnknown {
  // Test the result for S_OK rather than with SUCCEEDED: S_FALSE passes that test and leaves a
  // null pointer to be used.
  virtual HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** monikers, DWORD flags) = 0;
};
TX_GUID(IID_ICreateDevEnum, 0x29840822, 0x5B84, 0x11D0, 0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
TX_DECLARE_IID(ICreateDevEnum, IID_ICreateDevEnum);

// Pins are told apart by category (through IKsPropertySet) and by the major type of their types.
struct ICaptureGraphBuilder2 : IUnknown {
  // Comes before the calls that build or search a graph, which need one to work on.
  virtual HRESULT SetFiltergraph(IGraphBuilder* graph) = 0;
  virtual HRESULT GetFiltergraph(IGraphBuilder** graph) = 0;
  virtual HRESULT SetOutputFileName(const GUID* type, LPCOLESTR file, IBaseFilter** mux,
                                    IFileSinkFilter** sink) = 0;
  virtual HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID riid,
                                void** ppv) = 0;
  // A null category or type matches any. intermediate is typically a compressor and may be null,
  // and a null sink renders to a default renderer.
  virtual HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                               IBaseFilter* intermediate, IBaseFilter* sink) = 0;
  virtual HRESULT ControlStream(const GUID* category, const GUID* type, IBaseFilter* filter,
                                REFERENCE_TIME* start, REFERENCE_TIME* stop, WORD startCookie,
                                WORD stopCookie) = 0;
  virtual HRESULT AllocCapFile(LPCOLESTR file, DWORDLONG size) = 0;
  virtual HRESULT CopyCaptureFile(LPOLESTR oldFile, LPOLESTR newFile, int allowEscAbort,
                                  IAMCopyCaptureFileProgress* callback) = 0;
  // index counts from 0 among the pins that match all the other conditions, so with unconnected
  // set the same index can name another pin after a connection is made.
  virtual HRESULT FindPin(IUnknown* source, PIN_DIRECTION dir, const GUID* category, const GUID* type,
                          BOOL unconnected, int index, IPin** pin) = 0;
};

TX_DECLARE_IID(IMediaFilter, IID_IMediaFilter);
TX_DECLARE_IID(IBaseFilter, IID_IBaseFilter);
TX_DECLARE_IID(IPin, IID_IPin);
TX_DECLARE_IID(IEnumPins, IID_IEnumPins);
TX_DECLARE_IID(IEnumFilters, IID_IEnumFilters);
TX_DECLARE_IID(IEnumMediaTypes, IID_IEnumMediaTypes);
TX_DECLARE_IID(IReferenceClock, IID_IReferenceClock);
TX_DECLARE_IID(IMediaSample, IID_IMediaSample);
TX_DECLARE_IID(IMemAllocator, IID_IMemAllocator);
TX_DECLARE_IID(IMemInputPin, IID_IMemInputPin);
TX_DECLARE_IID(IFilterGraph, IID_IFilterGraph);
TX_DECLARE_IID(IMediaEventSink, IID_IMediaEventSink);
TX_DECLARE_IID(IQualityControl, IID_IQualityControl);
TX_DECLARE_IID(IGraphBuilder, IID_IGraphBuilder);
TX_DECLARE_IID(IMediaControl, IID_IMediaControl);
TX_DECLARE_IID(IMediaEvent, IID_IMediaEvent);
TX_DECLARE_IID(IMediaEventEx, IID_IMediaEventEx);
TX_DECLARE_IID(IAMovieSetup, IID_IAMovieSetup);
TX_DECLARE_IID(ISampleGrabber, IID_ISampleGrabber);
TX_DECLARE_IID(ISampleGrabberCB, IID_ISampleGrabberCB);
TX_DECLARE_IID(ICaptureGraphBuilder2, IID_ICaptureGraphBuilder2);
TX_DECLARE_IID(IKsPropertySet, IID_IKsPropertySet);

namespace tx::dshow {

// Makes the layer's system objects (graph, clock, allocator, system filters) creatable through
// CoCreateInstance in this process. Runs once; every file that includes this header calls it
// before main, so a program that uses the layer never has to.
bool RegisterSystemClasses();
// An inline variable is one object for the whole program however many files include this header,
// which is why its initialiser runs a single time. An ordinary global defined below the include is
// initialised after it.
inline const bool g_systemClassesRegistered = RegisterSystemClasses();

}  // namespace tx::dshow

// Capture devices: the interfaces camera and microphone filters answer, in slot order.
struct IErrorLog;

struct IPropertyBag : IUnknown {
  // The caller's variant takes a copy (a BSTR it frees); E_FAIL for an unknown name.
  virtual HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) = 0;
  virtual HRESULT Write(LPCOLESTR name, VARIANT* value) = 0;
};
TX_GUID(IID_IPropertyBag, 0x55272A00, 0x42CB, 0x11CE, 0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51);
TX_DECLARE_IID(IPropertyBag, IID_IPropertyBag);

// Persistence through a property bag, which device monikers use to initialise what they bind.
struct IPersistPropertyBag : IPersist {
  // An object is set up through either InitNew or Load, not both: InitNew when there are no stored
  // properties to read.
  virtual HRESULT InitNew() = 0;
  virtual HRESULT Load(IPropertyBag* pBag, IErrorLog* pLog) = 0;
  virtual HRESULT Save(IPropertyBag* pBag, BOOL bClearDirty, BOOL bSaveAll) = 0;
};
TX_GUID(IID_IPersistPropertyBag, 0x37D84F60, 0x42CB, 0x11CE, 0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51);
TX_DECLARE_IID(IPersistPropertyBag, IID_IPersistPropertyBag);

struct IAMStreamConfig : IUnknown {
  // Fixes the type the pin offers from now on. A type taken from GetStreamCaps is the surest
  // choice, and the caller still owns and frees it afterwards.
  virtual HRESULT SetFormat(AM_MEDIA_TYPE* mt) = 0;
  // The type is task memory (DeleteMediaType).
  virtual HRESULT GetFormat(AM_MEDIA_TYPE** mt) = 0;
  // size: the bytes of one capability record (VIDEO_STREAM_CONFIG_CAPS or AUDIO_STREAM_CONFIG_CAPS).
  virtual HRESULT GetNumberOfCapabilities(int* count, int* size) = 0;
  // caps must have room for the size GetNumberOfCapabilities answered, not for the size of a
  // structure the caller expects. A synthetic camera with another caps value overruns a fixed 128
  // byte record. An index past the end gives S_FALSE with no type.
  virtual HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) = 0;
};
TX_GUID(IID_IAMStreamConfig, 0xC6E13340, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
TX_DECLARE_IID(IAMStreamConfig, IID_IAMStreamConfig);

struct AUDIO_STREAM_CONFIG_CAPS {
  GUID guid;
  ULONG MinimumChannels;
  ULONG MaximumChannels;
  ULONG ChannelsGranularity;
  ULONG MinimumBitsPerSample;
  ULONG MaximumBitsPerSample;
  ULONG BitsPerSampleGranularity;
  ULONG MinimumSampleFrequency;
  ULONG MaximumSampleFrequency;
  ULONG SampleFrequencyGranularity;
};
// 16 bytes of GUID and nine ULONGs of 4 bytes make 52. Callers pass this record as raw bytes, so
// padding or a changed member would shift what they read.
static_assert(sizeof(AUDIO_STREAM_CONFIG_CAPS) == 52);

// The fixed LONG type lets the values be passed directly as the property argument of
// IAMVideoProcAmp.
enum VideoProcAmpProperty : LONG {
  VideoProcAmp_Brightness = 0,
  VideoProcAmp_Contrast = 1,
  VideoProcAmp_Hue = 2,
  VideoProcAmp_Saturation = 3,
  VideoProcAmp_Sharpness = 4,
  VideoProcAmp_Gamma = 5,
  VideoProcAmp_ColorEnable = 6,
  VideoProcAmp_WhiteBalance = 7,
  VideoProcAmp_BacklightCompensation = 8,
  VideoProcAmp_Gain = 9,
};
// As capsFlags these bits tell which modes a property supports, so 3 means both. With Set, one of
// them picks the mode.
constexpr LONG VideoProcAmp_Flags_Auto = 1;
constexpr LONG VideoProcAmp_Flags_Manual = 2;

struct IAMVideoProcAmp : IUnknown {
  // Fails for a property the device does not have, so ask here before Get or Set. Valid values are
  // min plus whole steps: with min 0, max 255 and step 5, the value 12 lies between two of them.
  virtual HRESULT GetRange(LONG property, LONG* min, LONG* max, LONG* step, LONG* defaultValue,
                           LONG* capsFlags) = 0;
  virtual HRESULT Set(LONG property, LONG value, LONG flags) = 0;
  virtual HRESULT Get(LONG property, LONG* value, LONG* flags) = 0;
};
TX_GUID(IID_IAMVideoProcAmp, 0xC6E13360, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
TX_DECLARE_IID(IAMVideoProcAmp, IID_IAMVideoProcAmp);

enum CameraControlProperty : LONG {
  CameraControl_Pan = 0,
  CameraControl_Tilt = 1,
  CameraControl_Roll = 2,
  CameraControl_Zoom = 3,
  // The value is a base 2 logarithm of seconds: -3 means 1/8 second and 0 means one second, so
  // negative numbers are normal.
  CameraControl_Exposure = 4,
  CameraControl_Iris = 5,
  CameraControl_Focus = 6,
};
constexpr LONG CameraControl_Flags_Auto = 1;
constexpr LONG CameraControl_Flags_Manual = 2;

// The methods look the same as those of IAMVideoProcAmp, but the numbers mean other things:
// property 0 is pan here and brightness there. The compiler cannot catch a mix-up, since both take
// a LONG.
struct IAMCameraControl : IUnknown {
  virtual HRESULT GetRange(LONG property, LONG* min, LONG* max, LONG* step, LONG* defaultValue,
                           LONG* capsFlags) = 0;
  virtual HRESULT Set(LONG property, LONG value, LONG flags) = 0;
  virtual HRESULT Get(LONG property, LONG* value, LONG* flags) = 0;
};
TX_GUID(IID_IAMCameraControl, 0xC6E13370, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
TX_DECLARE_IID(IAMCameraControl, IID_IAMCameraControl);

// Single bits: GetCaps answers the ones a pin supports, and SetMode takes the wanted ones
// together, so both flips at once are 0x3.
constexpr LONG VideoControlFlag_FlipHorizontal = 0x1;
constexpr LONG VideoControlFlag_FlipVertical = 0x2;
constexpr LONG VideoControlFlag_ExternalTriggerEnable = 0x4;
constexpr LONG VideoControlFlag_Trigger = 0x8;

struct IAMVideoControl : IUnknown {
  virtual HRESULT GetCaps(IPin* pin, LONG* flags) = 0;
  // VideoControlFlag_Trigger on the still pin takes one picture.
  virtual HRESULT SetMode(IPin* pin, LONG mode) = 0;
  virtual HRESULT GetMode(IPin* pin, LONG* mode) = 0;
  // Gives the duration of one frame in 100 ns units and not frames per second: 333333 stands for
  // about 30 fps.
  virtual HRESULT GetCurrentActualFrameRate(IPin* pin, LONGLONG* frameTime) = 0;
  virtual HRESULT GetMaxAvailableFrameRate(IPin* pin, LONG index, SIZE dimensions, LONGLONG* frameTime) = 0;
  // The list is task memory.
  virtual HRESULT GetFrameRateList(IPin* pin, LONG index, SIZE dimensions, LONG* count,
                                   LONGLONG** frameTimes) = 0;
};
TX_GUID(IID_IAMVideoControl, 0x6A2E0670, 0x28E4, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
TX_DECLARE_IID(IAMVideoControl, IID_IAMVideoControl);

// Analogue capture cards route their inputs through a crossbar.
struct IAMCrossbar : IUnknown {
  // Outputs come first here, as in the routing calls below; two LONGs in the wrong order still
  // compile.
  virtual HRESULT get_PinCounts(LONG* outputs, LONG* inputs) = 0;
  // S_FALSE means the route is not possible, so compare the result with S_OK before calling Route.
  virtual HRESULT CanRoute(LONG output, LONG input) = 0;
  virtual HRESULT Route(LONG output, LONG input) = 0;
  // input is -1 when nothing is routed to that output, so check it before using it as an index.
  virtual HRESULT get_IsRoutedTo(LONG output, LONG* input) = 0;
  // Indexes count separately for inputs and outputs, and isInput picks which. related names the
  // pin that belongs with this one, such as the audio input of a video input, or -1 for none.
  virtual HRESULT get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* related, LONG* physicalType) = 0;
};
TX_GUID(IID_IAMCrossbar, 0xC6E13380, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
TX_DECLARE_IID(IAMCrossbar, IID_IAMCrossbar);

namespace tx::dshow {

// Makes CLSID_SystemDeviceEnum creatable in this process (devices.h).
bool RegisterDeviceClasses();
// Works like the registration variable above: including the header is enough to have the device
// enumerator's class registered before main.
inline const bool g_deviceClassesRegistered = RegisterDeviceClasses();

}  // namespace tx::dshow
