// The WM ASF Writer filter (CLSID_WMAsfWriter): one input pin per audio and video stream of the
// profile it is configured with, named by the streams' connection names, writing an ASF file
// through AsfFileWriter. The file is created when the filter leaves Stopped (so a file that
// cannot be created fails the graph's Pause or Run) and finished when it is stopped again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/dshow/amfilter.h"
#include "platform/wm/asf_file_writer.h"
#include "platform/wm/wmsdk.h"

namespace tx::wm {

class AsfWriterFilter;

class AsfWriterInputPin final : public CBaseInputPin {
 public:
  AsfWriterInputPin(AsfWriterFilter* filter, CCritSec* lock, HRESULT* phr, const std::u16string& name,
                    IWMStreamConfig* stream, bool audio);

  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;

  bool IsAudio() const { return m_audio; }
  IWMStreamConfig* Stream() const { return m_stream; }

 private:
  AsfWriterFilter* m_owner;
  CComPtr<IWMStreamConfig> m_stream;
  bool m_audio;
};

class AsfWriterFilter final : public CBaseFilter,
                              public IConfigAsfWriter,
                              public IFileSinkFilter,
                              public IServiceProvider {
 public:
  static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  AsfWriterFilter(LPUNKNOWN outer, HRESULT* phr);
  ~AsfWriterFilter() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  HRESULT Stop() override;
  // A stop is waiting for the sound of the last pictures; pictures that come now are dropped.
  bool IsDraining();
  HRESULT Pause() override;

  // IConfigAsfWriter: the system profile ids and guids are not offered.
  HRESULT ConfigureFilterUsingProfileId(DWORD profileId) override;
  HRESULT GetCurrentProfileId(DWORD* profileId) override;
  HRESULT ConfigureFilterUsingProfileGuid(REFGUID profile) override;
  HRESULT GetCurrentProfileGuid(GUID* profile) override;
  HRESULT ConfigureFilterUsingProfile(IWMProfile* profile) override;
  HRESULT GetCurrentProfile(IWMProfile** profile) override;
  HRESULT SetIndexMode(BOOL index) override;
  HRESULT GetIndexMode(BOOL* index) override;

  // IFileSinkFilter: a new name takes effect at the next start.
  HRESULT SetFileName(LPCOLESTR fileName, const AM_MEDIA_TYPE* mt) override;
  HRESULT GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* mt) override;

  // IServiceProvider: IWMWriterAdvanced2 for its input settings.
  HRESULT QueryService(REFGUID service, REFIID riid, void** ppv) override;

  // Called by the pins on their streaming threads.
  HRESULT Write(AsfWriterInputPin* pin, IMediaSample* sample);
  void PinEndOfStream(AsfWriterInputPin* pin);

 private:
  class WriterAdvanced;
  HRESULT OpenFile();
  // Waits, within a limit, for the sound still on its way to reach the end of the last picture
  // written; pictures are refused meanwhile. Called before the filter stops: its sources still
  // deliver then, the graph stopping them after it.
  void DrainSound();
  // Notes how far a stream has been written.
  void Written(bool audio, REFERENCE_TIME start, REFERENCE_TIME end, LONG length);
  // Pins of an earlier profile live on with the filter: a caller may still hold one.
  void RetirePins();

  CCritSec m_stateLock;
  CCritSec m_writeLock;  // one muxer, two streaming threads
  std::vector<std::unique_ptr<AsfWriterInputPin>> m_pins;
  std::vector<std::unique_ptr<AsfWriterInputPin>> m_retired;
  CComPtr<IWMProfile> m_profile;
  std::u16string m_fileName;
  BOOL m_bIndex = TRUE;
  AsfFileWriter m_writer;
  bool m_bFailed = false;
  std::vector<AsfWriterInputPin*> m_ended;  // pins that delivered end of stream
  std::unique_ptr<WriterAdvanced> m_advanced;

  // Stream times written so far, and the end of the recording once the filter is told to stop.
  std::mutex m_drainLock;
  std::condition_variable m_drainWake;
  bool m_bDraining = false;
  bool m_bSound = false;  // an audio pin is connected to the open file
  DWORD m_nSoundBytesPerSecond = 0;
  REFERENCE_TIME m_tPictureEnd = -1;
  REFERENCE_TIME m_tPictureLength = 0;
  REFERENCE_TIME m_tSoundEnd = -1;
};

// How long a stop waits at most for the sound to reach the last picture.
inline constexpr std::chrono::milliseconds kSoundDrainLimit{1500};

// Makes CLSID_WMAsfWriter creatable in this process; runs once.
bool RegisterWmClasses();
inline const bool g_wmClassesRegistered = RegisterWmClasses();

}  // namespace tx::wm
