// Every slot of the virtual camera's six custom interfaces, called with arguments of a fixture:
// the engine's proxies derive from these interfaces, so one table calls the filter itself and the
// engine alike. In distinct mode every argument differs from its neighbours, so a forwarded call
// shows which values reached which slot; in safe mode the values are ones a real filter takes
// (zero numbers, zeroed buffers, no interface or window pointers).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "Interfaces/IFreeHandDrawer.h"
#include "Interfaces/IKVFxRecProxies.h"
#include "Interfaces/IKVMotionDetect.h"
#include "Interfaces/ISetWebCameraProperty.h"
#include "Interfaces/IStillStreamConfig.h"
#include "Interfaces/ITimeStampMaker.h"
#include "Interfaces/IWebCamEffectSetting.h"
#include "platform/dshow/formats.h"

namespace kvtest {

// Turns one argument into text by its value alone. A pointer gives its address, never what it
// points to, so the text is the same before and after a slot has written through it. The branches
// are picked at compile time by type: pointer, floating point, and else anything that casts to an
// integer.
template <typename T>
std::string ArgText(T value) {
  if constexpr (std::is_pointer_v<T>) {
    char text[24];
    // The form of %p is up to the C library, so such texts are comparable with each other inside
    // one build but not with a literal written by hand. A 64-bit address needs 16 digits, a
    // possible 0x and the terminator, 19 characters of the 24. The array is copied into the
    // returned string before it goes out of scope.
    std::snprintf(text, sizeof text, "%p", reinterpret_cast<const void*>(value));
    return text;
  } else if constexpr (std::is_floating_point_v<T>) {
    // A float is shown by its bit pattern, so two texts agree only when the value arrived bit for
    // bit, with no rounding by a decimal format. For example 0.5f is 0x3F000000 and gives
    // f1056964608.
    uint32_t bits = 0;
    // The copy takes four bytes, which is the whole of a FLOAT, the one floating type the slots
    // pass. Copying the bytes avoids reading the float through a pointer of another type, which
    // the language leaves undefined.
    std::memcpy(&bits, &value, sizeof bits);
    // The leading f keeps a float apart from an integer that happens to have the same digits, so a
    // slot that got the one in place of the other cannot match.
    return "f" + std::to_string(bits);
  } else {
    // BYTE, BOOL, INT and DWORD all fit into long long without loss, and a BYTE comes out as a
    // number rather than as a character. The width is not part of the text: a BYTE 17 and an INT
    // 17 both give 17.
    return std::to_string(static_cast<long long>(value));
  }
}

// Joins the texts of the arguments from left to right, with a comma after each one, the last
// included: Describe(17, 18) gives "17,18,". The order and the number of arguments therefore show
// in the result. A receiver that describes what it got with this same function has a text it can
// compare directly. With no arguments the result is empty, which is what the slots without
// parameters store too.
template <typename... T>
std::string Describe(T... values) {
  std::string text;
  ((text += ArgText(values) + ","), ...);
  return text;
}

// Makes the arguments for the slots from a position k, the place of the parameter in its slot,
// counted from 0. Ptr, Int and Float depend only on the mode, the row and k, and change nothing.
// The table relies on this: each entry asks for an argument once to describe it and once more to
// pass it, and must get the same value both times.
class SlotArgs {
 public:
  // Room for the largest record a slot writes (a canvas of a real filter included).
  static constexpr size_t kSpacing = 256 * 1024;
  // The highest position the table asks for is 8, the last parameter of SetMotionDetectParams. A
  // slot with more than ten parameters needs this raised first, as Ptr does not check its
  // position.
  static constexpr size_t kPositions = 10;

  // The vector is allocated at its full size of 2,621,440 bytes, starts out zeroed and is never
  // resized, so the addresses handed out stay valid and unchanged for the life of the object.
  explicit SlotArgs(bool bSafe) : m_bSafe(bSafe), m_buffer(kSpacing * kPositions) {}

  // Belongs before each call of a slot. It sets the row that Int and Float build their values from
  // and removes what the previous slot wrote. Results left in the buffer, and media types still
  // referenced from it, have to be dealt with before this runs, since their bytes are lost here.
  void Reset(int nRow) {
    // The clearing is needed for correctness too: the slots that answer a media type are followed
    // by FreeMediaTypeAt, which takes any non-zero pointer in its position as something to free.
    // Bytes left by an earlier slot would be mistaken for one.
    std::fill(m_buffer.begin(), m_buffer.end(), 0);
    m_nRow = nRow;
  }

  // Window handles and interface pointers, which a forwarder passes on without following.
  template <typename P>
  static constexpr bool IsOpaque() {
    // A window handle does not derive from IUnknown, so the test below would miss it and it needs
    // a case of its own.
    if constexpr (std::is_same_v<P, HWND>) {
      return true;
    } else {
      // Just one level of pointer is removed. IKVEffectEventSink* leads to an interface and counts
      // as opaque, while AM_MEDIA_TYPE** leads to another pointer, which has no base class, and so
      // gets a real buffer the slot can write to. The const of the pointee is dropped before the
      // test. An interface must be fully declared here, as is_base_of needs the complete type.
      return std::is_base_of_v<IUnknown, std::remove_cv_t<std::remove_pointer_t<P>>>;
    }
  }

  // Gives the pointer argument for position k. The row plays no part, so a position has the same
  // address in every row; what tells pointers apart is their position within one call. The type
  // decides between an opaque value and a real buffer.
  template <typename P>
  P Ptr(int k) {
    // Example in distinct mode: DoVideoDeviceProperty gets the window handle 0x1000 for position
    // 0, and an opaque pointer in position 1 would be 0x1010. In safe mode both are null.
    if constexpr (IsOpaque<P>()) {
      // Never followed by a forwarder, so distinct mode may name addresses that hold nothing.
      return m_bSafe ? nullptr : reinterpret_cast<P>(static_cast<uintptr_t>(0x1000 + 0x10 * k));
    } else {
      // Both modes give real memory here, because a slot may read or write through such a pointer.
      // Position 2, for example, starts 524,288 bytes into the buffer. k must be from 0 to
      // kPositions - 1, and a slot may touch at most kSpacing bytes from its pointer, or it runs
      // into the next position. The caller names the type P, and it has to be the one the slot
      // declares.
      return reinterpret_cast<P>(m_buffer.data() + kSpacing * static_cast<size_t>(k));
    }
  }
  // Gives the integer argument for position k, cast to the type the slot takes. T matters for the
  // described text as well: a value cut down to a BYTE must be described as that BYTE, or the text
  // would not match what arrives.
  template <typename T>
  T Int(int k) {
    // Rows are 16 apart, so positions 0 to 9 of one row never meet those of another while T is
    // wide enough. Row 3, position 0 gives 49; row 8, position 1 gives 130. A BYTE keeps the low
    // eight bits: row 22, position 0 is 353 and arrives as 97. BYTE values thus repeat every 16
    // rows, yet within one row they still differ, and the 1 added keeps them from being zero.
    return m_bSafe ? T(0) : static_cast<T>(m_nRow * 16 + k + 1);
  }
  // Gives the float argument for position k. In safe mode it is 0.5 rather than zero, and the same
  // for every position, so a rectangle setter gets four equal values.
  FLOAT Float(int k) {
    // Steps of a quarter are exact in binary at these sizes, so the same row and position give the
    // same bits each time, as ArgText needs. Row 3 gives 3.25, 3.5, 3.75 and 4.0 for positions 0
    // to 3. Only the values of one row are sure to differ: row 3, position 4 and row 4, position 0
    // are both 4.25.
    return m_bSafe ? 0.5f : static_cast<FLOAT>(m_nRow) + 0.25f * static_cast<FLOAT>(k + 1);
  }
  // A media type a real filter answered into position k.
  void FreeMediaTypeAt(int k) {
    // The position holds a pointer variable that the slot filled in, and the media type itself
    // lies elsewhere, allocated by the callee and owned by the caller. This has to run after the
    // call and before the next Reset, which would wipe the pointer and leak the media type.
    AM_MEDIA_TYPE** ppmt = Ptr<AM_MEDIA_TYPE**>(k);
    // A slot that failed, or a receiver that just records its arguments, leaves the zero from
    // Reset in place, and then there is nothing to free. Clearing the pointer afterwards makes a
    // second call for the same position harmless.
    if (*ppmt) DeleteMediaType(*ppmt);
    *ppmt = nullptr;
  }
  // Reads back floats that a slot wrote to position k, valid until the next Reset.
  // GetFileSharingRectA takes four separate pointers, so its values are the first float at
  // positions 0 to 3, while GetTimeStampPosition has a single pointer and leaves its result at
  // position 0.
  const FLOAT* FloatsAt(int k) { return Ptr<const FLOAT*>(k); }

 private:
  // Fixed for the life of the object: a test that wants both modes needs two of these.
  bool m_bSafe;
  // Row 0 applies until the first Reset, so position 0 then gives the integer 1 in distinct mode.
  int m_nRow = 0;
  // One block of kPositions areas, each kSpacing bytes long. Every pointer from Ptr that is not
  // opaque points into it, so no such pointer may be used once this object is gone.
  std::vector<BYTE> m_buffer;
};

// Borrowed pointers to the six interfaces of one object, with no reference counted for them. They
// are good only as long as somebody else keeps that object alive. A member is null when the object
// did not answer for it, and the table's calls do not check for that.
struct CameraInterfaces {
  ISetWebCameraProperty* pProperty = nullptr;
  IWebCamEffectSetting* pEffect = nullptr;
  IStillStreamConfig* pStill = nullptr;
  ITimeStampMaker* pTimeStamp = nullptr;
  IFreeHandDrawer* pDrawer = nullptr;
  IKVMotionDetect* pMotion = nullptr;
};

// The interfaces of an object answering them under the given identifiers, in the order of the
// members; the references go back at once, as the caller holds the object.
inline CameraInterfaces InterfacesOf(IUnknown* pObject, const GUID* const (&iids)[6]) {
  // Starts as nulls, so an identifier whose query leaves its output alone still ends up as a null
  // member.
  void* pv[6] = {};
  for (int i = 0; i < 6; ++i) {
    // EXPECT_EQ marks the test as failed but lets the loop go on, so one run reports every
    // interface the object lacks. The caller still gets a structure back and must not run the
    // slots of a member that stayed null.
    EXPECT_EQ(S_OK, pObject->QueryInterface(*iids[i], &pv[i]));
    // The pointer is tested rather than the result code, so whatever was handed out is released.
    // Treating it as an IUnknown works because a COM interface starts with the three IUnknown
    // methods, whichever interface it is.
    if (pv[i]) static_cast<IUnknown*>(pv[i])->Release();
  }
  CameraInterfaces c;
  // A cast from void* checks nothing: the place in the list alone decides which type a pointer is
  // taken for. Two identifiers swapped in a list would still compile and answer S_OK, and the
  // calls would then land in the slots of the wrong interface.
  c.pProperty = static_cast<ISetWebCameraProperty*>(pv[0]);
  c.pEffect = static_cast<IWebCamEffectSetting*>(pv[1]);
  c.pStill = static_cast<IStillStreamConfig*>(pv[2]);
  c.pTimeStamp = static_cast<ITimeStampMaker*>(pv[3]);
  c.pDrawer = static_cast<IFreeHandDrawer*>(pv[4]);
  c.pMotion = static_cast<IKVMotionDetect*>(pv[5]);
  return c;
}

// The engine's proxies, which are the camera's interfaces by layout.
inline CameraInterfaces ProxiesOf(IUnknown* pEngine) {
  // The order is that of the CameraInterfaces members. The last entry is the same identifier as in
  // the list for the camera: motion detection is asked for under one identifier on both sides,
  // while the other five have their own for the engine.
  static const GUID* const iids[6] = {&IID_IKVFxRecWebCameraProperty, &IID_IKVFxRecEffectSetting,
                                      &IID_IKVFxRecStillStreamConfig, &IID_IKVFxRecTimeStampMaker,
                                      &IID_IKVFxRecFreeHandDrawer,    &IID_IKVMotionDetect};
  // The pointers answered under the proxy identifiers end up in the same members as those of a
  // camera, which lets AllSlots call either object without knowing which it has.
  return InterfacesOf(pEngine, iids);
}

inline CameraInterfaces CameraInterfacesOf(IUnknown* pCamera) {
  // This list has to stay in step with the one in ProxiesOf, entry by entry. If the two orders
  // differed, the same table row would reach different interfaces on the engine and on the camera.
  static const GUID* const iids[6] = {&IID_ISetWebCameraProperty, &IID_IWebCamEffectSetting,
                                      &IID_IStillStreamConfig,    &IID_ITimeStampMaker,
                                      &IID_IFreeHandDrawer,       &IID_IKVMotionDetect};
  return InterfacesOf(pCamera, iids);
}

// Tells how to read the number a call answers: kResult is an HRESULT, kByte a BYTE, kInt an INT,
// and kNone means that the slot returns nothing and the number carries no information. The kind is
// a label beside the call and does not steer it, so it must be kept in line with the slot's
// declared return type by hand.
enum SlotKind { kResult, kNone, kByte, kInt };

// What a call answered (an HRESULT, a BYTE or an INT; 0 for a slot without a result) and the
// arguments it was given.
struct SlotCall {
  // Widening keeps the sign, so a failed HRESULT stays negative: E_FAIL, 0x80004005, is held as
  // -2147467259. Compare it with an HRESULT, not with the unsigned hexadecimal number. A BYTE is
  // unsigned and lies between 0 and 255.
  long long llValue;
  // The text from Describe for the arguments passed, in parameter order. It holds addresses for
  // pointers, so it says nothing about the data a slot wrote into them.
  std::string strArgs;
};

// One row of the table: a name to report, the kind of answer, and the code that makes the call.
struct Slot {
  // Points to a string literal in the table, so it stays valid for the whole run and needs no
  // freeing.
  const char* szName;
  SlotKind eKind;
  // A plain function pointer, which a lambda converts to only when it captures nothing. All an
  // entry works with must therefore come in through c, the object under test, and a, the
  // arguments, and so one table serves any number of objects and both modes.
  SlotCall (*pfnCall)(CameraInterfaces& c, SlotArgs& a);
};

// Gives the table that a test walks through, resetting the arguments before each entry. The
// entries are grouped by interface in the order of the CameraInterfaces members, from pProperty to
// pMotion. If a test uses the index as the row, inserting an entry shifts the numbers of all that
// follow: SetVideoDevice at index 3 is called with 49, and at index 4 it would be 65.
inline const std::vector<Slot>& AllSlots() {
  // Built once, on the first call. Each entry describes its arguments, makes the call with the
  // same expressions and returns both; a new entry must repeat type and position exactly in the
  // two places, with positions rising in parameter order. Slots without a result return 0. The two
  // that answer a media type, GetStillStreamFormat and GetStillStreamCaps, free it right after the
  // call, at positions 0 and 1, so a test cannot look at it afterwards.
  static const std::vector<Slot> slots = {
    {"GetVideoDeviceCounts", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<int*>(0)); long long v = c.pProperty->GetVideoDeviceCounts(a.Ptr<int*>(0)); return {v, s}; }},
    {"GetRealVideoDeviceName", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<int>(0), a.Ptr<WCHAR*>(1)); long long v = c.pProperty->GetRealVideoDeviceName(a.Int<int>(0), a.Ptr<WCHAR*>(1)); return {v, s}; }},
    {"GetNowSelectedVideoDevice", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<int*>(0)); long long v = c.pProperty->GetNowSelectedVideoDevice(a.Ptr<int*>(0)); return {v, s}; }},
    {"SetVideoDevice", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<int>(0)); long long v = c.pProperty->SetVideoDevice(a.Int<int>(0)); return {v, s}; }},
    {"ShowVideoDeviceProperty", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = std::string(); long long v = c.pProperty->ShowVideoDeviceProperty(); return {v, s}; }},
    {"SelectVideoDevice", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<int>(0)); long long v = c.pProperty->SelectVideoDevice(a.Int<int>(0)); return {v, s}; }},
    {"SetIMMode", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<BOOL>(0)); long long v = c.pProperty->SetIMMode(a.Int<BOOL>(0)); return {v, s}; }},
    {"SetStandAloneApp", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<const WCHAR*>(0), a.Ptr<const WCHAR*>(1)); long long v = c.pProperty->SetStandAloneApp(a.Ptr<const WCHAR*>(0), a.Ptr<const WCHAR*>(1)); return {v, s}; }},
    {"DoVideoDeviceProperty", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<HWND>(0), a.Int<BOOL>(1)); long long v = c.pProperty->DoVideoDeviceProperty(a.Ptr<HWND>(0), a.Int<BOOL>(1)); return {v, s}; }},
    {"GetVideoDeviceNameAndPath", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<int>(0), a.Ptr<WCHAR*>(1), a.Ptr<WCHAR*>(2)); long long v = c.pProperty->GetVideoDeviceNameAndPath(a.Int<int>(0), a.Ptr<WCHAR*>(1), a.Ptr<WCHAR*>(2)); return {v, s}; }},
    {"EnumVideoDevice", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = std::string(); long long v = c.pProperty->EnumVideoDevice(); return {v, s}; }},
    {"SaveVideoDeviceName", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<int>(0)); long long v = c.pProperty->SaveVideoDeviceName(a.Int<int>(0)); return {v, s}; }},
    {"SetKeepDeviceOpen", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<BOOL>(0)); long long v = c.pProperty->SetKeepDeviceOpen(a.Int<BOOL>(0)); return {v, s}; }},
    {"Reserved", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<DWORD>(0)); long long v = c.pProperty->Reserved(a.Int<DWORD>(0)); return {v, s}; }},
    {"SetReservedFlag", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<BOOL>(0)); long long v = c.pProperty->SetReservedFlag(a.Int<BOOL>(0)); return {v, s}; }},
    {"GetReservedFlag", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<BOOL*>(0)); long long v = c.pProperty->GetReservedFlag(a.Ptr<BOOL*>(0)); return {v, s}; }},
    {"SetTimeShiftFrames", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<int>(0)); long long v = c.pProperty->SetTimeShiftFrames(a.Int<int>(0)); return {v, s}; }},
    {"GetTimeShiftFrames", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<int*>(0)); long long v = c.pProperty->GetTimeShiftFrames(a.Ptr<int*>(0)); return {v, s}; }},
    {"SetTimeShiftFramesAlt", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<int>(0)); long long v = c.pProperty->SetTimeShiftFramesAlt(a.Int<int>(0)); return {v, s}; }},
    {"GetTimeShiftFramesAlt", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<int*>(0)); long long v = c.pProperty->GetTimeShiftFramesAlt(a.Ptr<int*>(0)); return {v, s}; }},
    {"LockExposure", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = std::string(); long long v = c.pProperty->LockExposure(); return {v, s}; }},
    {"UnlockExposure", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = std::string(); long long v = c.pProperty->UnlockExposure(); return {v, s}; }},
    {"SetFrameProcessorFlag1Old", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<BYTE>(0)); long long v = c.pProperty->SetFrameProcessorFlag1Old(a.Int<BYTE>(0)); return {v, s}; }},
    {"GetFrameProcessorFlag1Old", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<BYTE*>(0)); long long v = c.pProperty->GetFrameProcessorFlag1Old(a.Ptr<BYTE*>(0)); return {v, s}; }},
    {"StopIMLink", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = std::string(); long long v = c.pProperty->StopIMLink(); return {v, s}; }},
    {"SetFrameProcessorFlag1", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<BYTE>(0)); long long v = c.pProperty->SetFrameProcessorFlag1(a.Int<BYTE>(0)); return {v, s}; }},
    {"GetFrameProcessorFlag1", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<BYTE*>(0)); long long v = c.pProperty->GetFrameProcessorFlag1(a.Ptr<BYTE*>(0)); return {v, s}; }},
    {"SetFrameProcessorFlag2", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<BYTE>(0)); long long v = c.pProperty->SetFrameProcessorFlag2(a.Int<BYTE>(0)); return {v, s}; }},
    {"GetFrameProcessorFlag2", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<BYTE*>(0)); long long v = c.pProperty->GetFrameProcessorFlag2(a.Ptr<BYTE*>(0)); return {v, s}; }},
    {"SetEffect", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<LPCWSTR>(0), a.Int<INT>(1), a.Int<INT>(2)); long long v = c.pEffect->SetEffect(a.Ptr<LPCWSTR>(0), a.Int<INT>(1), a.Int<INT>(2)); return {v, s}; }},
    {"ClearEffect", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<INT>(0)); long long v = c.pEffect->ClearEffect(a.Int<INT>(0)); return {v, s}; }},
    {"GetOutputFrame", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<BYTE*>(0), a.Ptr<const KVFrameFormat*>(1), a.Ptr<KVFrameInfo*>(2)); long long v = c.pEffect->GetOutputFrame(a.Ptr<BYTE*>(0), a.Ptr<const KVFrameFormat*>(1), a.Ptr<KVFrameInfo*>(2)); return {v, s}; }},
    {"TakeSnapshotWithTimeStamp", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<LPCWSTR>(0), a.Int<INT>(1), a.Int<INT>(2), a.Ptr<const KVTimeStampFormat*>(3), a.Ptr<const KVTimeStampFont*>(4), a.Ptr<const FLOAT*>(5)); long long v = c.pEffect->TakeSnapshotWithTimeStamp(a.Ptr<LPCWSTR>(0), a.Int<INT>(1), a.Int<INT>(2), a.Ptr<const KVTimeStampFormat*>(3), a.Ptr<const KVTimeStampFont*>(4), a.Ptr<const FLOAT*>(5)); return {v, s}; }},
    {"TakeSnapshotAtSize", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<LPCWSTR>(0), a.Int<INT>(1), a.Int<INT>(2)); long long v = c.pEffect->TakeSnapshotAtSize(a.Ptr<LPCWSTR>(0), a.Int<INT>(1), a.Int<INT>(2)); return {v, s}; }},
    {"TakeSnapshot", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<LPCWSTR>(0)); long long v = c.pEffect->TakeSnapshot(a.Ptr<LPCWSTR>(0)); return {v, s}; }},
    {"TakeSnapshotEx", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<LPCWSTR>(0), a.Int<INT>(1)); long long v = c.pEffect->TakeSnapshotEx(a.Ptr<LPCWSTR>(0), a.Int<INT>(1)); return {v, s}; }},
    {"GetCurrentFrame", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<BYTE*>(0), a.Ptr<KVFrameFormat*>(1)); long long v = c.pEffect->GetCurrentFrame(a.Ptr<BYTE*>(0), a.Ptr<KVFrameFormat*>(1)); return {v, s}; }},
    {"GetCurrentFrameEx", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<BYTE*>(0), a.Ptr<KVFrameFormat*>(1), a.Int<INT>(2)); long long v = c.pEffect->GetCurrentFrameEx(a.Ptr<BYTE*>(0), a.Ptr<KVFrameFormat*>(1), a.Int<INT>(2)); return {v, s}; }},
    {"ShowFreeHandCanvas", kNone, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<BYTE>(0)); c.pEffect->ShowFreeHandCanvas(a.Int<BYTE>(0)); return {0, s}; }},
    {"IsFreeHandCanvasShown", kByte, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = std::string(); long long v = c.pEffect->IsFreeHandCanvasShown(); return {v, s}; }},
    {"ShowPicture", kNone, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<BYTE>(0)); c.pEffect->ShowPicture(a.Int<BYTE>(0)); return {0, s}; }},
    {"IsPictureShown", kByte, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = std::string(); long long v = c.pEffect->IsPictureShown(); return {v, s}; }},
    {"SetPicture", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<INT>(0), a.Int<INT>(1), a.Ptr<const BYTE*>(2), a.Int<INT>(3)); long long v = c.pEffect->SetPicture(a.Int<INT>(0), a.Int<INT>(1), a.Ptr<const BYTE*>(2), a.Int<INT>(3)); return {v, s}; }},
    {"EnableFileSharing", kNone, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<BYTE>(0)); c.pEffect->EnableFileSharing(a.Int<BYTE>(0)); return {0, s}; }},
    {"IsFileSharingEnabled", kByte, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = std::string(); long long v = c.pEffect->IsFileSharingEnabled(); return {v, s}; }},
    {"SetFileSharingMode", kNone, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<INT>(0)); c.pEffect->SetFileSharingMode(a.Int<INT>(0)); return {0, s}; }},
    {"GetFileSharingMode", kInt, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = std::string(); long long v = c.pEffect->GetFileSharingMode(); return {v, s}; }},
    {"SetFileSharingRectA", kNone, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Float(0), a.Float(1), a.Float(2), a.Float(3)); c.pEffect->SetFileSharingRectA(a.Float(0), a.Float(1), a.Float(2), a.Float(3)); return {0, s}; }},
    {"GetFileSharingRectA", kNone, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<FLOAT*>(0), a.Ptr<FLOAT*>(1), a.Ptr<FLOAT*>(2), a.Ptr<FLOAT*>(3)); c.pEffect->GetFileSharingRectA(a.Ptr<FLOAT*>(0), a.Ptr<FLOAT*>(1), a.Ptr<FLOAT*>(2), a.Ptr<FLOAT*>(3)); return {0, s}; }},
    {"SetFileSharingRectB", kNone, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Float(0), a.Float(1), a.Float(2), a.Float(3)); c.pEffect->SetFileSharingRectB(a.Float(0), a.Float(1), a.Float(2), a.Float(3)); return {0, s}; }},
    {"GetFileSharingRectB", kNone, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<FLOAT*>(0), a.Ptr<FLOAT*>(1), a.Ptr<FLOAT*>(2), a.Ptr<FLOAT*>(3)); c.pEffect->GetFileSharingRectB(a.Ptr<FLOAT*>(0), a.Ptr<FLOAT*>(1), a.Ptr<FLOAT*>(2), a.Ptr<FLOAT*>(3)); return {0, s}; }},
    {"SetFileSharingBuffer", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<INT>(0), a.Int<INT>(1), a.Ptr<const BYTE*>(2), a.Int<INT>(3), a.Int<INT>(4)); long long v = c.pEffect->SetFileSharingBuffer(a.Int<INT>(0), a.Int<INT>(1), a.Ptr<const BYTE*>(2), a.Int<INT>(3), a.Int<INT>(4)); return {v, s}; }},
    {"SetFileSharingRectC", kNone, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Float(0), a.Float(1), a.Float(2), a.Float(3)); c.pEffect->SetFileSharingRectC(a.Float(0), a.Float(1), a.Float(2), a.Float(3)); return {0, s}; }},
    {"GetFileSharingRectC", kNone, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<FLOAT*>(0), a.Ptr<FLOAT*>(1), a.Ptr<FLOAT*>(2), a.Ptr<FLOAT*>(3)); c.pEffect->GetFileSharingRectC(a.Ptr<FLOAT*>(0), a.Ptr<FLOAT*>(1), a.Ptr<FLOAT*>(2), a.Ptr<FLOAT*>(3)); return {0, s}; }},
    {"SetFileSharingRectD", kNone, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Float(0), a.Float(1), a.Float(2), a.Float(3)); c.pEffect->SetFileSharingRectD(a.Float(0), a.Float(1), a.Float(2), a.Float(3)); return {0, s}; }},
    {"GetFileSharingRectD", kNone, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<FLOAT*>(0), a.Ptr<FLOAT*>(1), a.Ptr<FLOAT*>(2), a.Ptr<FLOAT*>(3)); c.pEffect->GetFileSharingRectD(a.Ptr<FLOAT*>(0), a.Ptr<FLOAT*>(1), a.Ptr<FLOAT*>(2), a.Ptr<FLOAT*>(3)); return {0, s}; }},
    {"StartAvatar", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<LPCWSTR>(0)); long long v = c.pEffect->StartAvatar(a.Ptr<LPCWSTR>(0)); return {v, s}; }},
    {"StopAvatar", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = std::string(); long long v = c.pEffect->StopAvatar(); return {v, s}; }},
    {"SetAvatarOption", kNone, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<BYTE>(0)); c.pEffect->SetAvatarOption(a.Int<BYTE>(0)); return {0, s}; }},
    {"GetAvatarOption", kByte, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = std::string(); long long v = c.pEffect->GetAvatarOption(); return {v, s}; }},
    {"SetEffectKind", kNone, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<INT>(0)); c.pEffect->SetEffectKind(a.Int<INT>(0)); return {0, s}; }},
    {"GetEffectKind", kInt, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = std::string(); long long v = c.pEffect->GetEffectKind(); return {v, s}; }},
    {"AdviseCallback", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<IKVEffectEventSink*>(0), a.Ptr<DWORD*>(1)); long long v = c.pEffect->AdviseCallback(a.Ptr<IKVEffectEventSink*>(0), a.Ptr<DWORD*>(1)); return {v, s}; }},
    {"UnadviseCallback", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<DWORD>(0)); long long v = c.pEffect->UnadviseCallback(a.Int<DWORD>(0)); return {v, s}; }},
    {"SetAvatarParams", kNone, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<INT>(0), a.Int<INT>(1)); c.pEffect->SetAvatarParams(a.Int<INT>(0), a.Int<INT>(1)); return {0, s}; }},
    {"GetAvatarParams", kNone, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<INT*>(0), a.Ptr<INT*>(1)); c.pEffect->GetAvatarParams(a.Ptr<INT*>(0), a.Ptr<INT*>(1)); return {0, s}; }},
    {"TakeSnapshotWithTimeStampEx", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<LPCWSTR>(0), a.Int<INT>(1), a.Int<INT>(2), a.Ptr<const KVTimeStampFormat*>(3), a.Ptr<const KVTimeStampFont*>(4), a.Ptr<const FLOAT*>(5), a.Int<INT>(6)); long long v = c.pEffect->TakeSnapshotWithTimeStampEx(a.Ptr<LPCWSTR>(0), a.Int<INT>(1), a.Int<INT>(2), a.Ptr<const KVTimeStampFormat*>(3), a.Ptr<const KVTimeStampFont*>(4), a.Ptr<const FLOAT*>(5), a.Int<INT>(6)); return {v, s}; }},
    {"TakeSnapshotAtSizeEx", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<LPCWSTR>(0), a.Int<INT>(1), a.Int<INT>(2), a.Int<INT>(3)); long long v = c.pEffect->TakeSnapshotAtSizeEx(a.Ptr<LPCWSTR>(0), a.Int<INT>(1), a.Int<INT>(2), a.Int<INT>(3)); return {v, s}; }},
    {"IsStillStreamSupported", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<BYTE*>(0)); long long v = c.pStill->IsStillStreamSupported(a.Ptr<BYTE*>(0)); return {v, s}; }},
    {"SetStillStreamFormat", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<AM_MEDIA_TYPE*>(0)); long long v = c.pStill->SetStillStreamFormat(a.Ptr<AM_MEDIA_TYPE*>(0)); return {v, s}; }},
    {"GetStillStreamFormat", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<AM_MEDIA_TYPE**>(0)); long long v = c.pStill->GetStillStreamFormat(a.Ptr<AM_MEDIA_TYPE**>(0)); a.FreeMediaTypeAt(0); return {v, s}; }},
    {"GetStillNumberOfCapabilities", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<INT*>(0), a.Ptr<INT*>(1)); long long v = c.pStill->GetStillNumberOfCapabilities(a.Ptr<INT*>(0), a.Ptr<INT*>(1)); return {v, s}; }},
    {"GetStillStreamCaps", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<INT>(0), a.Ptr<AM_MEDIA_TYPE**>(1), a.Ptr<BYTE*>(2)); long long v = c.pStill->GetStillStreamCaps(a.Int<INT>(0), a.Ptr<AM_MEDIA_TYPE**>(1), a.Ptr<BYTE*>(2)); a.FreeMediaTypeAt(1); return {v, s}; }},
    {"TakeStillPicture", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<LPCWSTR>(0)); long long v = c.pStill->TakeStillPicture(a.Ptr<LPCWSTR>(0)); return {v, s}; }},
    {"IsStillPinRunning", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<BYTE*>(0)); long long v = c.pStill->IsStillPinRunning(a.Ptr<BYTE*>(0)); return {v, s}; }},
    {"EnableStillPin", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<BOOL>(0)); long long v = c.pStill->EnableStillPin(a.Int<BOOL>(0)); return {v, s}; }},
    {"EnableTimeStamp", kNone, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<BYTE>(0)); c.pTimeStamp->EnableTimeStamp(a.Int<BYTE>(0)); return {0, s}; }},
    {"IsTimeStampEnabled", kByte, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = std::string(); long long v = c.pTimeStamp->IsTimeStampEnabled(); return {v, s}; }},
    {"SetTimeStampFormat", kNone, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<const KVTimeStampFormat*>(0)); c.pTimeStamp->SetTimeStampFormat(a.Ptr<const KVTimeStampFormat*>(0)); return {0, s}; }},
    {"GetTimeStampFormat", kNone, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<KVTimeStampFormat*>(0)); c.pTimeStamp->GetTimeStampFormat(a.Ptr<KVTimeStampFormat*>(0)); return {0, s}; }},
    {"SetTimeStampFont", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<const KVTimeStampFont*>(0)); long long v = c.pTimeStamp->SetTimeStampFont(a.Ptr<const KVTimeStampFont*>(0)); return {v, s}; }},
    {"GetTimeStampFont", kNone, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<KVTimeStampFont*>(0)); c.pTimeStamp->GetTimeStampFont(a.Ptr<KVTimeStampFont*>(0)); return {0, s}; }},
    {"GetTimeStampPosition", kNone, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<FLOAT*>(0)); c.pTimeStamp->GetTimeStampPosition(a.Ptr<FLOAT*>(0)); return {0, s}; }},
    {"SetTimeStampPosition", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<const FLOAT*>(0)); long long v = c.pTimeStamp->SetTimeStampPosition(a.Ptr<const FLOAT*>(0)); return {v, s}; }},
    {"DrawTimeStamp", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<BYTE*>(0), a.Int<INT>(1), a.Int<INT>(2), a.Int<INT>(3), a.Int<BYTE>(4), a.Int<BYTE>(5)); long long v = c.pTimeStamp->DrawTimeStamp(a.Ptr<BYTE*>(0), a.Int<INT>(1), a.Int<INT>(2), a.Int<INT>(3), a.Int<BYTE>(4), a.Int<BYTE>(5)); return {v, s}; }},
    {"UpdateTimeStampText", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = std::string(); long long v = c.pTimeStamp->UpdateTimeStampText(); return {v, s}; }},
    {"GetTimeStampText", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<WCHAR*>(0)); long long v = c.pTimeStamp->GetTimeStampText(a.Ptr<WCHAR*>(0)); return {v, s}; }},
    {"CreateCanvas", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<INT>(0), a.Int<INT>(1)); long long v = c.pDrawer->CreateCanvas(a.Int<INT>(0), a.Int<INT>(1)); return {v, s}; }},
    {"GetCanvasSize", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<INT*>(0), a.Ptr<INT*>(1)); long long v = c.pDrawer->GetCanvasSize(a.Ptr<INT*>(0), a.Ptr<INT*>(1)); return {v, s}; }},
    {"ClearCanvas", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = std::string(); long long v = c.pDrawer->ClearCanvas(); return {v, s}; }},
    {"GetCanvasBufferSize", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<DWORD*>(0)); long long v = c.pDrawer->GetCanvasBufferSize(a.Ptr<DWORD*>(0)); return {v, s}; }},
    {"GetCanvasBits", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<BYTE*>(0)); long long v = c.pDrawer->GetCanvasBits(a.Ptr<BYTE*>(0)); return {v, s}; }},
    {"SaveCanvas", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<LPCWSTR>(0)); long long v = c.pDrawer->SaveCanvas(a.Ptr<LPCWSTR>(0)); return {v, s}; }},
    {"SetPenWidth", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Float(0)); long long v = c.pDrawer->SetPenWidth(a.Float(0)); return {v, s}; }},
    {"GetPenWidth", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<FLOAT*>(0)); long long v = c.pDrawer->GetPenWidth(a.Ptr<FLOAT*>(0)); return {v, s}; }},
    {"SetPenColor", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<const DWORD*>(0)); long long v = c.pDrawer->SetPenColor(a.Ptr<const DWORD*>(0)); return {v, s}; }},
    {"GetPenColor", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<DWORD*>(0)); long long v = c.pDrawer->GetPenColor(a.Ptr<DWORD*>(0)); return {v, s}; }},
    {"SetEraserWidth", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Float(0)); long long v = c.pDrawer->SetEraserWidth(a.Float(0)); return {v, s}; }},
    {"GetEraserWidth", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<FLOAT*>(0)); long long v = c.pDrawer->GetEraserWidth(a.Ptr<FLOAT*>(0)); return {v, s}; }},
    {"BeginPenStroke", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Float(0), a.Float(1)); long long v = c.pDrawer->BeginPenStroke(a.Float(0), a.Float(1)); return {v, s}; }},
    {"EndPenStroke", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Float(0), a.Float(1)); long long v = c.pDrawer->EndPenStroke(a.Float(0), a.Float(1)); return {v, s}; }},
    {"BeginEraserStroke", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Float(0), a.Float(1)); long long v = c.pDrawer->BeginEraserStroke(a.Float(0), a.Float(1)); return {v, s}; }},
    {"EndEraserStroke", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Float(0), a.Float(1)); long long v = c.pDrawer->EndEraserStroke(a.Float(0), a.Float(1)); return {v, s}; }},
    {"StrokeTo", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Float(0), a.Float(1)); long long v = c.pDrawer->StrokeTo(a.Float(0), a.Float(1)); return {v, s}; }},
    {"SetStampImage", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Ptr<LPCWSTR>(0)); long long v = c.pDrawer->SetStampImage(a.Ptr<LPCWSTR>(0)); return {v, s}; }},
    {"SetStampScale", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Float(0), a.Float(1)); long long v = c.pDrawer->SetStampScale(a.Float(0), a.Float(1)); return {v, s}; }},
    {"DrawStamp", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Float(0), a.Float(1), a.Ptr<const DWORD*>(2)); long long v = c.pDrawer->DrawStamp(a.Float(0), a.Float(1), a.Ptr<const DWORD*>(2)); return {v, s}; }},
    {"EnableMotionDetect", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<BOOL>(0)); long long v = c.pMotion->EnableMotionDetect(a.Int<BOOL>(0)); return {v, s}; }},
    {"SetMotionDetectParams", kResult, [](CameraInterfaces& c, SlotArgs& a) -> SlotCall { std::string s = Describe(a.Int<INT>(0), a.Int<INT>(1), a.Int<INT>(2), a.Int<INT>(3), a.Int<INT>(4), a.Int<INT>(5), a.Float(6), a.Float(7), a.Ptr<INT*>(8)); long long v = c.pMotion->SetMotionDetectParams(a.Int<INT>(0), a.Int<INT>(1), a.Int<INT>(2), a.Int<INT>(3), a.Int<INT>(4), a.Int<INT>(5), a.Float(6), a.Float(7), a.Ptr<INT*>(8)); return {v, s}; }},
  };
  // The vector lives until the program ends, so callers may keep this reference, or pointers to
  // single entries, for as long as they like.
  return slots;
}

}  // namespace kvtest
