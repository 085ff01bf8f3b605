// The player component: one file at a time, played on a thread of its own against the wall
// clock, its pictures put into the window's rectangle and its sound into a wave sink.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "Interfaces/IKVPlayerEngine.h"
#include "outside/KVPlayer/media_source.h"
#include "platform/dshow/baseclasses.h"
#include "platform/mm/mci.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"

namespace player {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t kTicksPerSecond = 10000000;

// The picture fitted into the target with its aspect kept, centred on black; each target pixel
// is the mean of the source pixels it covers.
void Fit(const media::Picture& source, media::Picture& target) {
  std::fill(target.pixels.begin(), target.pixels.end(), 0xFF000000u);
  if (source.width <= 0 || source.height <= 0) return;
  double scale = std::min(static_cast<double>(target.width) / source.width,
                          static_cast<double>(target.height) / source.height);
  int w = std::max(1, static_cast<int>(source.width * scale)),
      h = std::max(1, static_cast<int>(source.height * scale));
  int x0 = (target.width - w) / 2, y0 = (target.height - h) / 2;
  for (int y = 0; y < h; ++y) {
    int sy0 = y * source.height / h, sy1 = std::max(sy0 + 1, (y + 1) * source.height / h);
    for (int x = 0; x < w; ++x) {
      int sx0 = x * source.width / w, sx1 = std::max(sx0 + 1, (x + 1) * source.width / w);
      uint64_t sum[3] = {0, 0, 0};
      for (int sy = sy0; sy < sy1; ++sy) {
        const uint32_t* row = &source.pixels[static_cast<size_t>(sy) * source.width];
        for (int sx = sx0; sx < sx1; ++sx)
          for (int c = 0; c < 3; ++c) sum[c] += (row[sx] >> (8 * c)) & 255;
      }
      uint64_t n = static_cast<uint64_t>(sy1 - sy0) * (sx1 - sx0);
      target.pixels[static_cast<size_t>(y0 + y) * target.width + x0 + x] =
          0xFF000000u | static_cast<uint32_t>(sum[2] / n) << 16 | static_cast<uint32_t>(sum[1] / n) << 8 |
          static_cast<uint32_t>(sum[0] / n);
    }
  }
}

class CPlayerEngine final : public CUnknown, public IKVPlayerEngine, public IKVPlayerProperties {
 public:
  DECLARE_IUNKNOWN

  static CUnknown* CreateInstance(LPUNKNOWN pOuter, HRESULT* phr) { return new CPlayerEngine(pOuter, phr); }

  ~CPlayerEngine() override { Close(); }

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_PlayerEngine || riid == IID_PlayerEngineCreate)
      return GetInterface(static_cast<IKVPlayerEngine*>(this), ppv);
    if (riid == IID_PlayerEngineProperties) return GetInterface(static_cast<IKVPlayerProperties*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT SetVideoRect(HWND hWnd, LONG nLeft, LONG nTop, LONG nRight, LONG nBottom) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_hWnd && m_hWnd != hWnd) tx::ClearWindowFrame(m_hWnd);
    m_hWnd = hWnd;
    m_rect = RECT{nLeft, nTop, nRight, nBottom};
    PresentLocked();
    return S_OK;
  }

  HRESULT SetMode(INT nMode) override {
    m_nMode = nMode;
    return S_OK;
  }

  HRESULT Close() override {
    Halt();
    std::lock_guard<std::mutex> hold(m_lock);
    m_source.reset();
    m_current = media::Picture{};
    m_position = 0;
    if (m_hWnd) tx::ClearWindowFrame(m_hWnd);
    return S_OK;
  }

  HRESULT ShowPicture(BOOL bShow) override {
    std::lock_guard<std::mutex> hold(m_lock);
    m_bShow = bShow != FALSE;
    if (m_bShow) {
      PresentLocked();
    } else if (m_hWnd) {
      tx::ClearWindowFrame(m_hWnd);
    }
    return S_OK;
  }

  HRESULT GetDuration(LONGLONG* pllDuration) override {
    if (!pllDuration) return E_POINTER;
    if (!m_source) return E_FAIL;
    *pllDuration = m_source->Duration();
    return S_OK;
  }

  HRESULT GetNativeSize(LONG* pnWidth, LONG* pnHeight) override {
    if (!pnWidth || !pnHeight) return E_POINTER;
    if (!m_source) return E_FAIL;
    *pnWidth = m_source->Width();
    *pnHeight = m_source->Height();
    return S_OK;
  }

  HRESULT Play(FLOAT fRate) override {
    if (!m_source) return E_FAIL;
    if (!(fRate > 0) || fRate > 1000) return E_INVALIDARG;
    if (m_thread.joinable()) {
      if (m_playing) return S_FALSE;
      m_thread.join();  // played to its end
    }
    if (m_source->IsPicture()) return S_OK;  // shown, nothing to play
    m_rate = fRate;
    m_stop = false;
    m_startPosition = m_position.load();
    m_startClock = Clock::now();
    m_playing = true;
    m_thread = std::thread([this] { Run(); });
    return S_OK;
  }

  HRESULT Pause() override {
    Halt();
    return m_source ? S_OK : E_FAIL;
  }

  HRESULT Stop() override {
    Halt();
    if (!m_source) return E_FAIL;
    return Seek(0, 0, 0);
  }

  HRESULT GetPosition(LONGLONG* pllPosition) override {
    if (!pllPosition) return E_POINTER;
    if (!m_source) return E_FAIL;
    *pllPosition = Position();
    return S_OK;
  }

  HRESULT Seek(LONGLONG llPosition, DWORD, DWORD) override {
    if (!m_source) return E_FAIL;
    bool resume = m_playing;
    Halt();
    llPosition = std::max<LONGLONG>(llPosition, 0);
    if (m_source->Duration() > 0) llPosition = std::min(llPosition, m_source->Duration());
    m_source->Seek(llPosition);
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_current = m_source->Picture();
      m_position = llPosition;
      PresentLocked();
    }
    if (resume) Play(m_rate);
    return S_OK;
  }

  HRESULT Open(LPCWSTR szPath, DWORD, DWORD, DWORD, DWORD, DWORD) override {
    Close();
    if (!szPath || !*szPath) return E_INVALIDARG;
    auto source = std::make_unique<MediaSource>();
    if (!source->Open(tx::ToNativePath(szPath))) return E_FAIL;
    std::lock_guard<std::mutex> hold(m_lock);
    m_current = source->Picture();
    m_source = std::move(source);
    PresentLocked();
    return S_OK;
  }

  HRESULT DrawCurrentPicture(HBITMAP hBitmap, INT, INT, INT) override {
    media::Picture target;
    if (!media::BitmapSize(hBitmap, &target.width, &target.height)) return E_INVALIDARG;
    target.pixels.resize(static_cast<size_t>(target.width) * target.height);
    {
      std::lock_guard<std::mutex> hold(m_lock);
      if (m_current.pixels.empty()) return E_FAIL;
      Fit(m_current, target);
    }
    return media::WriteBitmap(hBitmap, target) ? S_OK : E_FAIL;
  }

  HRESULT SetProperty(INT, const void*) override { return S_OK; }

#define TX_UNUSED(n)             \
  HRESULT Unused##n() override { \
    return E_NOTIMPL;            \
  }
  TX_UNUSED(3)
  TX_UNUSED(6)
  TX_UNUSED(9) TX_UNUSED(10) TX_UNUSED(11) TX_UNUSED(12) TX_UNUSED(13) TX_UNUSED(14) TX_UNUSED(15)
      TX_UNUSED(17) TX_UNUSED(18) TX_UNUSED(19) TX_UNUSED(20) TX_UNUSED(21) TX_UNUSED(22) TX_UNUSED(23)
          TX_UNUSED(24) TX_UNUSED(25) TX_UNUSED(26) TX_UNUSED(27) TX_UNUSED(28) TX_UNUSED(29) TX_UNUSED(30)
              TX_UNUSED(31) TX_UNUSED(32) TX_UNUSED(33) TX_UNUSED(34) TX_UNUSED(36) TX_UNUSED(37)
                  TX_UNUSED(38) TX_UNUSED(39) TX_UNUSED(40) TX_UNUSED(41) TX_UNUSED(47) TX_UNUSED(48)
                      TX_UNUSED(49) TX_UNUSED(50) TX_UNUSED(51) TX_UNUSED(52) TX_UNUSED(53) TX_UNUSED(54)
                          TX_UNUSED(55) TX_UNUSED(56) TX_UNUSED(57) TX_UNUSED(58) TX_UNUSED(59) TX_UNUSED(60)
                              TX_UNUSED(61) TX_UNUSED(62) TX_UNUSED(63) TX_UNUSED(64)
#undef TX_UNUSED

                                  private : CPlayerEngine(LPUNKNOWN pOuter, HRESULT* phr)
      : CUnknown(u"Korvane Player", pOuter, phr) {
  }

  int64_t Position() const {
    if (!m_playing) return m_position;
    double elapsed = std::chrono::duration<double>(Clock::now() - m_startClock).count() * m_rate;
    int64_t position = m_startPosition + static_cast<int64_t>(elapsed * kTicksPerSecond);
    int64_t duration = m_source ? m_source->Duration() : 0;
    return duration > 0 ? std::min(position, duration) : position;
  }

  // Stops the playing thread where it is.
  void Halt() {
    if (!m_thread.joinable()) return;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    m_position = Position();
    m_playing = false;
  }

  void PresentLocked() {
    if (!m_bShow || !m_hWnd || m_current.pixels.empty()) return;
    tx::PresentWindowFrame(m_hWnd, m_rect, m_current.pixels.data(), m_current.width, m_current.height,
                           m_current.width * 4);
  }

  void Run() {
    std::unique_ptr<tx::IWaveSink> sink;
    if (m_source->HasSound() && m_rate == 1.0f) {
      int rate = m_source->SampleRate();
      sink = tx::OpenWaveSink(tx::WaveFormat{1, 2, static_cast<DWORD>(rate), 16, 4});
    }
    int64_t last = m_startPosition;
    for (;;) {
      Decoded d = m_source->Next();
      if (d.kind == Decoded::kEnd) break;
      last = std::max(last, d.time);
      if (d.kind == Decoded::kSound) {
        if (sink && d.time >= m_startPosition)
          sink->Write(reinterpret_cast<const BYTE*>(d.samples.data()), d.samples.size() / 2);
      } else if (d.time >= m_startPosition) {
        auto due =
            m_startClock + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                               static_cast<double>(d.time - m_startPosition) / kTicksPerSecond / m_rate));
        std::unique_lock<std::mutex> hold(m_lock);
        if (m_wake.wait_until(hold, due, [this] { return m_stop; })) break;
        m_current = m_source->Picture();
        PresentLocked();
      }
      std::lock_guard<std::mutex> hold(m_lock);
      if (m_stop) break;
    }
    if (sink && m_stop) sink->Drop();
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_stop) {
      // Played to the end: the position rests there until a seek.
      m_position = m_source->Duration() > 0 ? m_source->Duration() : last;
      m_playing = false;
      if (m_hWnd) PostMessageW(m_hWnd, WM_PLAYER_ENDED, 0, 0);
    }
  }

  std::mutex m_lock;
  std::condition_variable m_wake;
  std::thread m_thread;
  bool m_stop = false;
  std::unique_ptr<MediaSource> m_source;
  media::Picture m_current;  // the picture shown last, for the window and for thumbnails
  HWND m_hWnd = nullptr;
  RECT m_rect = {};
  bool m_bShow = true;
  INT m_nMode = 0;
  float m_rate = 1.0f;
  std::atomic<int64_t> m_position{0};
  std::atomic<bool> m_playing{false};
  int64_t m_startPosition = 0;
  Clock::time_point m_startClock;
};

}  // namespace

}  // namespace player

CFactoryTemplate g_Templates[] = {
    {u"Korvane Player", &CLSID_PlayerEngine, player::CPlayerEngine::CreateInstance, nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

STDAPI DllRegisterServer() {
  return AMovieDllRegisterServer2(TRUE);
}

STDAPI DllUnregisterServer() {
  return AMovieDllRegisterServer2(FALSE);
}
