// A source filter for tests whose one stream delivers exactly the samples the test pushes, on the
// test's own thread, with the times it gives: a camera (RGB24 bottom-up) or a microphone (16-bit
// PCM) without a clock of its own.
#pragma once

#include <vector>

#include "platform/dshow/source.h"

namespace wmtest {

class PushSource;

class PushStream : public CSourceStream {
 public:
  PushStream(HRESULT* phr, PushSource* filter, const CMediaType& type);
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT FillBuffer(IMediaSample*) override { return E_NOTIMPL; }
  HRESULT DoBufferProcessingLoop() override { return S_OK; }

  // Delivers one sample of these bytes stamped [start, end); the downstream Receive's result.
  HRESULT Push(const std::vector<unsigned char>& data, REFERENCE_TIME start, REFERENCE_TIME end);

 private:
  CMediaType m_type;
};

class PushSource : public CSource {
 public:
  // Made with one reference held by the caller.
  static PushSource* Video(int width, int height, REFERENCE_TIME timePerFrame = 333333);
  static PushSource* Audio(int sampleRate = 44100, int channels = 2);
  PushStream* Stream() { return m_stream; }
  IBaseFilter* Filter() { return this; }

 private:
  PushSource(const CMediaType& type, HRESULT* phr);
  PushStream* m_stream = nullptr;
};

CMediaType VideoType(int width, int height, REFERENCE_TIME timePerFrame);
CMediaType AudioType(int sampleRate, int channels);

}  // namespace wmtest
