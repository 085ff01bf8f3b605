/*
 * Turns result codes into readable text for gtest failure messages. HResultText searches a fixed
 * table, then tries the Win32 form, and falls back to bare hex. The two predicate formatters
 * decide by the sign of the code alone and ask for the text only when the check fails. Nothing is
 * kept between calls, so they can be used in any order.
 */
#include "tests/support/hresult.h"

#include <cstdio>

namespace txtest {

namespace {

// One row of the lookup table, pairing a code with the name printed for it. The code is unsigned
// because failure values such as 0x80004005 do not fit a signed 32-bit field, and brace
// initialization would reject the narrowing.
struct HResultName {
  uint32_t hr;
  const char* szName;
};

// The codes the layer names (platform/base/result.h, com, dshow and wm), by value: the support
// links no area of the layer. The first name of a value wins.
constexpr HResultName kNames[] = {
    {0x00000000, "S_OK"},
    {0x00000001, "S_FALSE"},
    {0x80004001, "E_NOTIMPL"},
    {0x80004002, "E_NOINTERFACE"},
    {0x80004003, "E_POINTER"},
    {0x80004004, "E_ABORT"},
    {0x80004005, "E_FAIL"},
    {0x8000FFFF, "E_UNEXPECTED"},
    {0x80070005, "E_ACCESSDENIED"},
    {0x80070006, "E_HANDLE"},
    {0x8007000E, "E_OUTOFMEMORY"},
    {0x80070057, "E_INVALIDARG"},
    {0x80040110, "CLASS_E_NOAGGREGATION"},
    {0x80040111, "CLASS_E_CLASSNOTAVAILABLE"},
    {0x80040154, "REGDB_E_CLASSNOTREG"},
    {0x800401F0, "CO_E_NOTINITIALIZED"},
    {0x80030070, "STG_E_MEDIUMFULL"},
    {0x80040112, "CLASS_E_NOTLICENSED"},
    {0x8004015F, "CO_E_DLLNOTFOUND"},
    {0x800401F9, "CO_E_ERRORINDLL"},
    {0x800401F3, "CO_E_CLASSSTRING"},
    {0x80010106, "RPC_E_CHANGED_MODE"},
    {0x80020003, "DISP_E_MEMBERNOTFOUND"},
    {0x80020005, "DISP_E_TYPEMISMATCH"},
    {0x80040201, "SELFREG_E_CLASS"},
    {0x800401E3, "MK_E_UNAVAILABLE"},
    {0x00040103, "VFW_S_NO_MORE_ITEMS"},
    {0x0004022D, "VFW_S_DUPLICATE_NAME"},
    {0x00040237, "VFW_S_STATE_INTERMEDIATE"},
    {0x00040242, "VFW_S_PARTIAL_RENDER"},
    {0x00040268, "VFW_S_CANT_CUE"},
    {0x00040270, "VFW_S_NO_STOP_TIME"},
    {0x80040200, "VFW_E_INVALIDMEDIATYPE"},
    {0x80040201, "VFW_E_INVALIDSUBTYPE"},
    {0x80040202, "VFW_E_NEED_OWNER"},
    {0x80040203, "VFW_E_ENUM_OUT_OF_SYNC"},
    {0x80040204, "VFW_E_ALREADY_CONNECTED"},
    {0x80040205, "VFW_E_FILTER_ACTIVE"},
    {0x80040206, "VFW_E_NO_TYPES"},
    {0x80040207, "VFW_E_NO_ACCEPTABLE_TYPES"},
    {0x80040208, "VFW_E_INVALID_DIRECTION"},
    {0x80040209, "VFW_E_NOT_CONNECTED"},
    {0x8004020A, "VFW_E_NO_ALLOCATOR"},
    {0x8004020B, "VFW_E_RUNTIME_ERROR"},
    {0x8004020C, "VFW_E_BUFFER_NOTSET"},
    {0x8004020D, "VFW_E_BUFFER_OVERFLOW"},
    {0x8004020E, "VFW_E_BADALIGN"},
    {0x8004020F, "VFW_E_ALREADY_COMMITTED"},
    {0x80040210, "VFW_E_BUFFERS_OUTSTANDING"},
    {0x80040211, "VFW_E_NOT_COMMITTED"},
    {0x80040212, "VFW_E_SIZENOTSET"},
    {0x80040213, "VFW_E_NO_CLOCK"},
    {0x80040214, "VFW_E_NO_SINK"},
    {0x80040215, "VFW_E_NO_INTERFACE"},
    {0x80040216, "VFW_E_NOT_FOUND"},
    {0x8004025F, "VFW_E_NO_TRANSPORT"},
    {0x80040217, "VFW_E_CANNOT_CONNECT"},
    {0x80040218, "VFW_E_CANNOT_RENDER"},
    {0x80040219, "VFW_E_CHANGING_FORMAT"},
    {0x8004021A, "VFW_E_NO_COLOR_KEY_SET"},
    {0x8004021B, "VFW_E_NOT_OVERLAY_CONNECTION"},
    {0x8004021C, "VFW_E_NOT_SAMPLE_CONNECTION"},
    {0x80040256, "VFW_E_CIRCULAR_GRAPH"},
    {0x80040225, "VFW_E_NOT_ALLOWED_TO_SAVE"},
    {0x80040226, "VFW_E_TIME_ALREADY_PASSED"},
    {0x80040227, "VFW_E_WRONG_STATE"},
    {0x80040228, "VFW_E_START_TIME_AFTER_END"},
    {0x80040236, "VFW_E_DUPLICATE_NAME"},
    {0x8004022F, "VFW_E_NOT_IN_GRAPH"},
    {0x8004022A, "VFW_E_TYPE_NOT_ACCEPTED"},
    {0x8004022B, "VFW_E_SAMPLE_REJECTED"},
    {0x8004022C, "VFW_E_SAMPLE_REJECTED_EOS"},
    {0x8004022E, "VFW_E_TIMEOUT"},
    {0x80040249, "VFW_E_SAMPLE_TIME_NOT_SET"},
    {0x80040251, "VFW_E_MEDIA_TIME_NOT_SET"},
    {0x80040224, "VFW_E_NOT_STOPPED"},
    {0x80040253, "VFW_E_NOT_PAUSED"},
    {0x80040254, "VFW_E_NOT_RUNNING"},
    {0x80040266, "VFW_E_NO_TIME_FORMAT_SET"},
    {0x80040265, "VFW_E_UNSUPPORTED_STREAM"},
    {0x80070492, "E_PROP_SET_UNSUPPORTED"},
    {0x80070490, "E_PROP_ID_UNSUPPORTED"},
    {0xC00D0BC2, "NS_E_AUDIO_CODEC_NOT_INSTALLED"},
    {0xC00D0BC4, "NS_E_VIDEO_CODEC_NOT_INSTALLED"},
    {0xC00D0BB8, "NS_E_INVALID_INPUT_FORMAT"},
    {0xC00D0BC6, "NS_E_INVALID_PROFILE"},
    {0xC00D07F0, "ASF_E_BUFFERTOOSMALL"},
    {0xC00D0B9C, "NS_E_INVALID_STREAM"},
    {0xC00D002B, "NS_E_INVALID_REQUEST"},
    {0xC00D0BC8, "NS_E_NO_PROFILE_NAME"},
};

}  // namespace

// Searches from the top of the table, so the order of rows matters where a value appears twice:
// 0x80040201 is printed as SELFREG_E_CLASS, because that row stands before VFW_E_INVALIDSUBTYPE. A
// new row for a value already listed changes the output only if it is placed above the old one.
std::string HResultText(int32_t hr) {
  char hex[16];
  // The cast gives %X the unsigned value it expects. The text is always ten characters, leading
  // zeros included, so it fits the buffer with its terminator: 1 becomes 0x00000001.
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<uint32_t>(hr));
  for (const HResultName& name : kNames) {
    // The table is tried before the Win32 form, so 0x80070005 reads E_ACCESSDENIED and not
    // HRESULT_FROM_WIN32(5). Only values of that range without a row reach the test below.
    if (name.hr == static_cast<uint32_t>(hr)) return std::string(name.szName) + " (" + hex + ")";
  }
  // A Win32 error carried as a result: HRESULT_FROM_WIN32(2) for ERROR_FILE_NOT_FOUND.
  if ((static_cast<uint32_t>(hr) & 0xFFFF0000u) == 0x80070000u)
    return "HRESULT_FROM_WIN32(" + std::to_string(hr & 0xFFFF) + ") (" + hex + ")";
  // Neither named nor in the 0x8007 range, so the number is all there is to show.
  return hex;
}

::testing::AssertionResult HResultSucceeded(const char* szExpr, int32_t hr) {
  // The top bit marks a failure, which makes the signed value negative. S_FALSE and the VFW_S_
  // codes are therefore successes, although they are not zero.
  if (hr >= 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << szExpr << " failed: " << HResultText(hr);
}

::testing::AssertionResult HResultFailed(const char* szExpr, int32_t hr) {
  // The exact opposite of the test in HResultSucceeded: for any code one of the two passes and the
  // other fails.
  if (hr < 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << szExpr << " succeeded with " << HResultText(hr) << ", a failure was expected";
}

}  // namespace txtest
