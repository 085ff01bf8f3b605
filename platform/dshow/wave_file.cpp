// A PCM wave file as an audio source: the Async File Source holds the file's bytes, the Wave
// Parser reads its format and delivers its sound in tenths of a second paced like a live source,
// and the ACM Wrapper passes PCM on. A file shorter than the stream plays again from its start,
// so the chain stands in for a microphone as long as the graph runs.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/dshow/baseclasses.h"
#include "platform/dshow/capture_pin.h"
#include "platform/dshow/formats.h"
#include "platform/dshow/system_filters.h"
#include "platform/dshow/video_window.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/files.h"

namespace tx::dshow {
namespace {

// Sound travels from disk to the graph in three steps. Load reads the file into memory. Connecting
// the parser's input pin copies those bytes over through IFileBytes and splits them into a format
// and raw sound. The parser's output pin then cuts that sound into buffers on its streaming
// thread. Load must therefore come before the source shows a pin, and the parser's input must be
// connected before its output can name a type. Each of the two filters guards its file data with a
// mutex of its own, since connecting and streaming may happen on different threads.
TX_GUID(MEDIASUBTYPE_WAVE, 0xE436EB8B, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);

// What the file source's pin offers the parser: the whole file.
struct IFileBytes : IUnknown {
  virtual HRESULT GetBytes(std::vector<BYTE>* bytes) = 0;
};
// CAsyncOutputPin answers this id and CWaveInputPin asks for it while connecting. A stream pin
// that doesn't answer it is turned away with VFW_E_NO_TRANSPORT.
TX_GUID(IID_IFileBytes, 0x2F0C6A51, 0x8E3D, 0x4B7A, 0x91, 0x0E, 0x5C, 0x47, 0xD2, 0x18, 0x6B, 0x3F);

// Wave files larger than this are refused; the silent stand-in is a few seconds.
constexpr size_t kMaxWaveFile = 64u << 20;
// The literal has its top bit set, so the cast makes a negative HRESULT, which FAILED recognises.
constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = static_cast<HRESULT>(0x8004022FL);

// ---- Async File Source

class CAsyncSource;

class CAsyncOutputPin : public CBasePin, public IFileBytes {
 public:
  CAsyncOutputPin(CAsyncSource* filter, CCritSec* lock, HRESULT* phr);
  // CBasePin and IFileBytes each bring the IUnknown methods. These overrides send a call made
  // through either base to CBasePin, so the pin keeps one identity and one way of counting
  // references.
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return CBasePin::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return CBasePin::AddRef(); }
  ULONG Release() override { return CBasePin::Release(); }
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IFileBytes) return GetInterface(static_cast<IFileBytes*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
  }
  HRESULT CheckMediaType(const CMediaType* mt) override {
    // Only the major type is compared, so a stream type with another subtype is accepted too.
    return mt && mt->majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  HRESULT GetBytes(std::vector<BYTE>* bytes) override;
  // Flushes travel downstream and arrive at input pins, so a call on this output pin is an error.
  HRESULT BeginFlush() override { return E_UNEXPECTED; }
  HRESULT EndFlush() override { return E_UNEXPECTED; }

 private:
  // Not counted. The pin is a member of the filter it points to, so the pointer is good for the
  // pin's whole life.
  CAsyncSource* m_pSource;
};

class CAsyncSource : public CBaseFilter, public IFileSourceFilter {
 public:
  CAsyncSource(LPUNKNOWN outer, HRESULT* phr)
      : CBaseFilter(u"Async File Source", outer, &m_lock, CLSID_AsyncReader, phr), m_pin(this, &m_lock, phr) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IFileSourceFilter) return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  // No pin until a file is loaded.
  int GetPinCount() override { return Loaded() ? 1 : 0; }
  CBasePin* GetPin(int n) override { return n == 0 && Loaded() ? &m_pin : nullptr; }

  HRESULT Load(LPCOLESTR fileName, const AM_MEDIA_TYPE*) override {
    if (!fileName) return E_POINTER;
    // std::mutex isn't recursive and Loaded() takes this same lock, so a method that holds it has
    // to test m_name directly.
    std::lock_guard<std::mutex> hold(m_bytesLock);
    // A filter takes one file in its life; a second Load after a successful one is refused.
    if (!m_name.empty()) return E_UNEXPECTED;
    const DWORD attributes = GetFileAttributesW(fileName);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    std::ifstream in(tx::NativePath(fileName), std::ios::binary);
    if (!in) return E_ACCESSDENIED;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure, so the sign is tested before the cast to size_t would turn it
    // into a huge number. A file of exactly kMaxWaveFile bytes still passes.
    if (size < 0 || static_cast<size_t>(size) > kMaxWaveFile) return VFW_E_INVALID_FILE_FORMAT;
    in.seekg(0);
    m_bytes.resize(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(m_bytes.data()), size)) return E_FAIL;
    // The name is set last because it marks the file as loaded. If the read above fails, the
    // filter still shows no pin and Load can be tried again.
    m_name = fileName;
    // The pin count has just gone from zero to one, so pin enumerators handed out earlier must
    // learn that they are stale.
    IncrementPinVersion();
    return S_OK;
  }
  HRESULT GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* mt) override {
    if (!fileName) return E_POINTER;
    std::lock_guard<std::mutex> hold(m_bytesLock);
    *fileName = nullptr;
    if (m_name.empty()) return E_FAIL;
    // Room for the closing null as well: a name of 5 characters takes 12 bytes. The block comes
    // from CoTaskMemAlloc, so the caller frees it with CoTaskMemFree.
    const size_t cb = (m_name.size() + 1) * sizeof(char16_t);
    *fileName = static_cast<LPOLESTR>(CoTaskMemAlloc(cb));
    if (!*fileName) return E_OUTOFMEMORY;
    std::memcpy(*fileName, m_name.c_str(), cb);
    if (mt) std::memset(mt, 0, sizeof(*mt));
    return S_OK;
  }
  // Hands out a copy made under the lock, so the caller can parse it without holding anything of
  // this filter.
  HRESULT Bytes(std::vector<BYTE>* bytes) {
    std::lock_guard<std::mutex> hold(m_bytesLock);
    if (m_name.empty()) return VFW_E_NOT_CONNECTED;
    *bytes = m_bytes;
    return S_OK;
  }

 private:
  bool Loaded() {
    std::lock_guard<std::mutex> hold(m_bytesLock);
    return !m_name.empty();
  }
  CCritSec m_lock;
  // Guards m_name and m_bytes. It is separate from m_lock, which the base classes and the pin
  // share.
  std::mutex m_bytesLock;
  std::u16string m_name;
  std::vector<BYTE> m_bytes;
  // Declared after m_lock, whose address its constructor receives, so the lock is built before the
  // pin and outlives it.
  CAsyncOutputPin m_pin;
};

CAsyncOutputPin::CAsyncOutputPin(CAsyncSource* filter, CCritSec* lock, HRESULT* phr)
    : CBasePin(u"Async output pin", filter, lock, phr, u"Output", PINDIR_OUTPUT), m_pSource(filter) {}

HRESULT CAsyncOutputPin::GetMediaType(int position, CMediaType* mt) {
  if (position < 0) return E_INVALIDARG;
  // Exactly one type is on offer, at position 0. The success code ends the enumeration without
  // reporting an error.
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  mt->InitMediaType();
  mt->SetType(&MEDIATYPE_Stream);
  mt->SetSubtype(&MEDIASUBTYPE_WAVE);
  return S_OK;
}

HRESULT CAsyncOutputPin::GetBytes(std::vector<BYTE>* bytes) {
  if (!bytes) return E_POINTER;
  return m_pSource->Bytes(bytes);
}

// ---- Wave Parser

uint32_t Le32(const BYTE* p) {
  // Little-endian: the bytes 24 08 00 00 (hex) give 0x824, or 2084. The last byte is cast before
  // its shift because a value of 0x80 or more would otherwise run into the sign bit of an int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The PCM format and the sound of a RIFF WAVE file; false for anything else.
bool ParseWave(const std::vector<BYTE>& file, WAVEFORMATEX* format, std::vector<BYTE>* data) {
  if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0)
    return false;
  bool haveFormat = false, haveData = false;
  size_t at = 12;
  // Walks the chunks after the 12-byte file header until both wanted ones are found, in either
  // order. A kind that repeats before then replaces the earlier one, and other chunks are stepped
  // over.
  while (at + 8 <= file.size() && !(haveFormat && haveData)) {
    const uint32_t size = Le32(file.data() + at + 4);
    const size_t body = at + 8;
    // The loop condition guarantees body <= file.size(), so the subtraction can't wrap. A chunk
    // that claims more bytes than are left makes the whole file invalid.
    if (size > file.size() - body) return false;
    if (std::memcmp(file.data() + at, "fmt ", 4) == 0) {
      if (size < 16) return false;
      WAVEFORMATEX w = {};
      // Copies the 16 bytes a PCM format chunk is sure to have; cbSize lies beyond them and any
      // extension is ignored.
      std::memcpy(&w, file.data() + body, 16);
      // The derived fields must agree with the basic ones, because later code divides by
      // nBlockAlign and sizes buffers from nAvgBytesPerSec. 16-bit stereo at 44100 needs a block
      // of 4 and 176400 bytes a second.
      if (w.wFormatTag != WAVE_FORMAT_PCM || w.nChannels < 1 || w.nChannels > 8 || w.nSamplesPerSec < 1000 ||
          w.nSamplesPerSec > 384000 || (w.wBitsPerSample != 8 && w.wBitsPerSample != 16) ||
          w.nBlockAlign != w.nChannels * w.wBitsPerSample / 8 || w.nAvgBytesPerSec != w.nSamplesPerSec * w.nBlockAlign)
        return false;
      w.cbSize = 0;
      *format = w;
      haveFormat = true;
    } else if (std::memcmp(file.data() + at, "data", 4) == 0) {
      data->assign(file.begin() + static_cast<std::ptrdiff_t>(body),
                   file.begin() + static_cast<std::ptrdiff_t>(body + size));
      haveData = true;
    }
    // Chunks start on even offsets, so an odd size is followed by a padding byte. A 5-byte chunk
    // at 12 puts the next one at 12 + 8 + 5 + 1 = 26.
    at = body + size + (size & 1);
  }
  // Trimming waits until here because the data chunk may come before the format that gives the
  // block size. With blocks of 4, 10 bytes of sound become 8.
  if (!haveFormat || !haveData) return false;
  // Whole sample frames only; a file without one cannot stand in for a stream.
  data->resize(data->size() - data->size() % format->nBlockAlign);
  return !data->empty();
}

class CWaveParser;

class CWaveInputPin : public CBasePin {
 public:
  CWaveInputPin(CWaveParser* filter, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* mt) override {
    return mt && mt->majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  // Fetches and parses the file while the pins connect, so a file that isn't usable PCM makes the
  // connection fail rather than the stream.
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT BreakConnect() override;
  HRESULT BeginFlush() override { return S_OK; }
  HRESULT EndFlush() override { return S_OK; }

 private:
  CWaveParser* m_pParser;
};

class CWaveOutputPin : public CSourceStream {
 public:
  CWaveOutputPin(HRESULT* phr, CWaveParser* filter);
  HRESULT GetMediaType(CMediaType* mt) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  // Runs whenever the streaming thread starts, so each run plays the file from its beginning with
  // fresh pacing and time stamps.
  HRESULT OnThreadCreate() override {
    m_position = 0;
    m_pace.Reset();
    m_times.Reset();
    return S_OK;
  }
  HRESULT FillBuffer(IMediaSample* sample) override;

 private:
  CWaveParser* m_pParser;
  int64_t m_position = 0;  // sample frames delivered since the stream started
  SoundPace m_pace;
  SoundTimes m_times;
};

class CWaveParser : public CSource {
 public:
  CWaveParser(LPUNKNOWN outer, HRESULT* phr)
      : CSource(u"Wave Parser", outer, CLSID_WAVEParser, phr), m_input(this, pStateLock(), phr) {
    // Not leaked: the CSourceStream constructor adds the pin to the CSource it is given, which
    // deletes its pins when it is destroyed.
    new CWaveOutputPin(phr, this);
  }
  int GetPinCount() override { return CSource::GetPinCount() + 1; }
  // The input is pin 0 and the pins held by CSource follow from 1, hence the shift by one here and
  // the extra one in GetPinCount.
  CBasePin* GetPin(int n) override { return n == 0 ? static_cast<CBasePin*>(&m_input) : CSource::GetPin(n - 1); }

  HRESULT SetFile(const std::vector<BYTE>& file) {
    WAVEFORMATEX format = {};
    std::vector<BYTE> data;
    // Parsing works on locals and outside the lock, so a bad file changes nothing and the
    // streaming thread isn't held up.
    if (!ParseWave(file, &format, &data)) return VFW_E_INVALID_FILE_FORMAT;
    std::lock_guard<std::mutex> hold(m_lock);
    m_format = format;
    m_data = std::move(data);
    m_bHaveFile = true;
    return S_OK;
  }
  void ForgetFile() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_bHaveFile = false;
    m_data.clear();
  }
  // The format is written out even when the answer is false, and may then be left over from a
  // forgotten file. Callers must test the result before using it.
  bool Format(WAVEFORMATEX* format) {
    std::lock_guard<std::mutex> hold(m_lock);
    *format = m_format;
    return m_bHaveFile;
  }
  // Copies bytes of the sound from offset on, from the start again past its end.
  void Read(size_t offset, BYTE* out, size_t length) {
    std::lock_guard<std::mutex> hold(m_lock);
    // FillBuffer takes the lock once for the format and again here, so the file may be forgotten
    // in between. Silence is given then, and the modulo below never divides by zero.
    if (m_data.empty()) {
      std::memset(out, 0, length);
      return;
    }
    // With 10 bytes of sound, offset 8 and length 5, the first pass copies bytes 8 and 9 and the
    // second copies bytes 0 to 2.
    size_t at = offset % m_data.size();
    while (length > 0) {
      const size_t n = std::min(length, m_data.size() - at);
      std::memcpy(out, m_data.data() + at, n);
      out += n;
      length -= n;
      at = 0;
    }
  }

 private:
  CWaveInputPin m_input;
  // Guards the three fields below, which the connecting side changes and the streaming thread
  // reads.
  std::mutex m_lock;
  bool m_bHaveFile = false;
  WAVEFORMATEX m_format = {};
  std::vector<BYTE> m_data;
};

CWaveInputPin::CWaveInputPin(CWaveParser* filter, CCritSec* lock, HRESULT* phr)
    : CBasePin(u"Wave input pin", filter, lock, phr, u"input pin", PINDIR_INPUT), m_pParser(filter) {}

HRESULT CWaveInputPin::CompleteConnect(IPin* receivePin) {
  IFileBytes* source = nullptr;
  if (FAILED(receivePin->QueryInterface(IID_IFileBytes, reinterpret_cast<void**>(&source))) || !source)
    return VFW_E_NO_TRANSPORT;
  std::vector<BYTE> file;
  HRESULT hr = source->GetBytes(&file);
  // Released before the result is looked at, so the failure path gives up its reference too.
  source->Release();
  if (FAILED(hr)) return hr;
  return m_pParser->SetFile(file);
}

HRESULT CWaveInputPin::BreakConnect() {
  // From here on Format answers false, so the output pin offers no type and FillBuffer fails.
  m_pParser->ForgetFile();
  return S_OK;
}

CWaveOutputPin::CWaveOutputPin(HRESULT* phr, CWaveParser* filter)
    : CSourceStream(u"Wave output pin", phr, filter, u"output"), m_pParser(filter) {}

HRESULT CWaveOutputPin::GetMediaType(CMediaType* mt) {
  WAVEFORMATEX format = {};
  if (!m_pParser->Format(&format)) return E_UNEXPECTED;
  mt->InitMediaType();
  mt->SetType(&MEDIATYPE_Audio);
  mt->SetSubtype(&MEDIASUBTYPE_PCM);
  mt->SetFormatType(&FORMAT_WaveFormatEx);
  mt->SetSampleSize(format.nBlockAlign);
  auto* w = reinterpret_cast<WAVEFORMATEX*>(mt->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  if (!w) return E_OUTOFMEMORY;
  *w = format;
  return S_OK;
}

HRESULT CWaveOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  WAVEFORMATEX format = {};
  if (!m_pParser->Format(&format)) return E_UNEXPECTED;
  // A downstream request for more or larger buffers is kept. Otherwise there are four of a tenth
  // of a second each, 17640 bytes for 16-bit stereo at 44100.
  request->cBuffers = std::max<LONG>(request->cBuffers, 4);
  request->cbBuffer = std::max<LONG>(request->cbBuffer, static_cast<LONG>(format.nAvgBytesPerSec / 10));
  ALLOCATOR_PROPERTIES actual = {};
  HRESULT hr = allocator->SetProperties(request, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may grant less than it was asked for; a smaller buffer couldn't hold the agreed
  // length.
  return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT CWaveOutputPin::FillBuffer(IMediaSample* sample) {
  WAVEFORMATEX format = {};
  if (!m_pParser->Format(&format)) return E_UNEXPECTED;
  BYTE* buffer = nullptr;
  sample->GetPointer(&buffer);
  // Whole frames only: 4410 at 44100, and 1102 at 11025, where the half frame is dropped. A
  // smaller sample buffer lowers the count.
  const LONG frames = std::min<LONG>(static_cast<LONG>(format.nSamplesPerSec / 10), sample->GetSize() / format.nBlockAlign);
  m_pParser->Read(static_cast<size_t>(m_position) * format.nBlockAlign, buffer,
                  static_cast<size_t>(frames) * format.nBlockAlign);
  sample->SetActualDataLength(frames * format.nBlockAlign);
  // Times come from the running frame total, so rounding never adds up. At 11025 the 1102-frame
  // buffers start at 0, 999546 and 1999092 units, and the third lasts 999547 to catch up.
  const REFERENCE_TIME counted = m_position * UNITS / format.nSamplesPerSec;
  m_position += frames;
  const REFERENCE_TIME length = m_position * UNITS / format.nSamplesPerSec - counted;
  // Delivered as fast as it plays and timed as a microphone's buffers are, so that it stands in
  // for one in a recording.
  const REFERENCE_TIME held = m_pace.Wait(length);
  REFERENCE_TIME start = 0, stop = 0;
  m_times.Stamp(m_pFilter, counted, length, held, &start, &stop);
  sample->SetTime(&start, &stop);
  // PCM needs no earlier data to be understood, so playback can begin at any buffer.
  sample->SetSyncPoint(TRUE);
  return S_OK;
}

// ---- ACM Wrapper: PCM in, the same PCM out.

class CAcmWrapper : public CTransInPlaceFilter {
 public:
  // The last argument tells the base class that samples aren't modified, which fits the empty
  // Transform.
  CAcmWrapper(LPUNKNOWN outer, HRESULT* phr) : CTransInPlaceFilter(u"ACM Wrapper", outer, CLSID_ACMWrapper, phr, false) {}
  HRESULT CheckInputType(const CMediaType* mt) override {
    if (!mt || mt->majortype != MEDIATYPE_Audio || mt->subtype != MEDIASUBTYPE_PCM ||
        mt->formattype != FORMAT_WaveFormatEx || mt->cbFormat < sizeof(WAVEFORMATEX) || !mt->pbFormat)
      return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }
  HRESULT Transform(IMediaSample*) override { return S_OK; }
};

}  // namespace

// The creators return null when memory runs out; errors met during construction are reported
// through phr.
CUnknown* CreateAsyncReader(LPUNKNOWN outer, HRESULT* phr) {
  return new (std::nothrow) CAsyncSource(outer, phr);
}
CUnknown* CreateWaveParser(LPUNKNOWN outer, HRESULT* phr) {
  return new (std::nothrow) CWaveParser(outer, phr);
}
CUnknown* CreateAcmWrapper(LPUNKNOWN outer, HRESULT* phr) {
  return new (std::nothrow) CAcmWrapper(outer, phr);
}

}  // namespace tx::dshow
