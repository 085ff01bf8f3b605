// Profile files (.prx): the XML text of a profile, one <streamconfig> per stream with its media
// type, and the mutual exclusions. Files come from outside, so every number and block is checked:
// a number is kept as the file says when it fits its field, odd as it may be (a rate of 0, a
// quality of 101); whoever uses it refuses what it cannot work with.
#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/base/debug.h"
#include "platform/base/guid.h"
#include "platform/base/wstr.h"
#include "platform/wm/profile_objects.h"

namespace tx::wm {
namespace {

std::string Guid(const GUID& g) {
  return ToUtf8(GuidToString(g));
}

bool ParseGuid(const char* text, GUID* out) {
  auto g = GuidFromString(FromUtf8(text ? text : ""));
  if (!g) return false;
  *out = *g;
  return true;
}

// An unsigned or signed decimal that must be all digits and fit its field.
bool ParseInt(const pugi::xml_node& node, const char* name, int64_t lo, int64_t hi, int64_t* out,
              bool required = true) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) {
    if (required) return false;
    *out = 0;
    return true;
  }
  const char* s = a.value();
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(s, &end, 10);
  if (end == s || *end != 0 || errno == ERANGE || v < lo || v > hi) return false;
  *out = v;
  return true;
}

std::string FourccText(DWORD v) {
  std::string s;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((v >> (8 * i)) & 0xFF);
    if (c < 0x20 || c > 0x7E) return std::to_string(v);
    s += c;
  }
  return s;
}

bool ParseCompression(const char* s, DWORD* out) {
  if (std::strlen(s) == 4 && !(s[0] >= '0' && s[0] <= '9')) {
    *out = MAKEFOURCC(s[0], s[1], s[2], s[3]);
    return true;
  }
  char* end = nullptr;
  const unsigned long long v = std::strtoull(s, &end, 10);
  if (end == s || *end != 0 || v > 0xFFFFFFFFull) return false;
  *out = static_cast<DWORD>(v);
  return true;
}

std::string Hex(const BYTE* p, size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

bool ParseHex(const char* s, std::vector<BYTE>* out) {
  const size_t n = std::strlen(s);
  if (n % 2 || n > 2 * 0xFFFF) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  out->clear();
  for (size_t i = 0; i < n; i += 2) {
    const int hi = nibble(s[i]), lo = nibble(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<BYTE>(hi << 4 | lo));
  }
  return true;
}

void WriteRect(pugi::xml_node parent, const char* name, const RECT& r) {
  auto n = parent.append_child(name);
  n.append_attribute("left") = r.left;
  n.append_attribute("top") = r.top;
  n.append_attribute("right") = r.right;
  n.append_attribute("bottom") = r.bottom;
}

bool ReadRect(const pugi::xml_node& n, RECT* r) {
  int64_t v[4];
  const char* names[] = {"left", "top", "right", "bottom"};
  for (int i = 0; i < 4; ++i)
    if (!ParseInt(n, names[i], INT32_MIN, INT32_MAX, &v[i], false)) return false;
  *r = RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[2]),
            static_cast<LONG>(v[3])};
  return true;
}

bool ReadMediaType(const pugi::xml_node& node, const GUID& major, OwnedMediaType* out) {
  AM_MEDIA_TYPE mt{};
  mt.majortype = major;
  int64_t fixed, temporal, sampleSize;
  if (!ParseGuid(node.attribute("subtype").value(), &mt.subtype) ||
      !ParseInt(node, "bfixedsizesamples", INT32_MIN, INT32_MAX, &fixed, false) ||
      !ParseInt(node, "btemporalcompression", INT32_MIN, INT32_MAX, &temporal, false) ||
      !ParseInt(node, "lsamplesize", 0, UINT32_MAX, &sampleSize, false))
    return false;
  mt.bFixedSizeSamples = static_cast<BOOL>(fixed);
  mt.bTemporalCompression = static_cast<BOOL>(temporal);
  mt.lSampleSize = static_cast<ULONG>(sampleSize);
  std::vector<BYTE> block;
  if (auto w = node.child("waveformatex")) {
    if (major != WMMEDIATYPE_Audio) return false;
    int64_t tag, ch, rate, avg, align, bits;
    if (!ParseInt(w, "wFormatTag", 0, UINT16_MAX, &tag) || !ParseInt(w, "nChannels", 0, UINT16_MAX, &ch) ||
        !ParseInt(w, "nSamplesPerSec", 0, UINT32_MAX, &rate) ||
        !ParseInt(w, "nAvgBytesPerSec", 0, UINT32_MAX, &avg) ||
        !ParseInt(w, "nBlockAlign", 0, UINT16_MAX, &align) ||
        !ParseInt(w, "wBitsPerSample", 0, UINT16_MAX, &bits, false))
      return false;
    std::vector<BYTE> extra;
    if (!ParseHex(w.attribute("codecdata").value(), &extra)) return false;
    WAVEFORMATEX wfx{static_cast<WORD>(tag),         static_cast<WORD>(ch),    static_cast<DWORD>(rate),
                     static_cast<DWORD>(avg),        static_cast<WORD>(align), static_cast<WORD>(bits),
                     static_cast<WORD>(extra.size())};
    block.resize(sizeof wfx + extra.size());
    std::memcpy(block.data(), &wfx, sizeof wfx);
    std::copy(extra.begin(), extra.end(), block.begin() + sizeof wfx);
    mt.formattype = WMFORMAT_WaveFormatEx;
  } else if (auto v = node.child("videoinfoheader")) {
    if (major != WMMEDIATYPE_Video) return false;
    VIDEOINFOHEADER vih{};
    int64_t bitrate, ber, frame;
    if (!ParseInt(v, "dwbitrate", 0, 0xFFFFFFFF, &bitrate, false) ||
        !ParseInt(v, "dwbiterrorrate", 0, 0xFFFFFFFF, &ber, false) ||
        !ParseInt(v, "avgtimeperframe", INT64_MIN, INT64_MAX, &frame, false) ||
        !ReadRect(v.child("rcsource"), &vih.rcSource) || !ReadRect(v.child("rctarget"), &vih.rcTarget))
      return false;
    vih.dwBitRate = static_cast<DWORD>(bitrate);
    vih.dwBitErrorRate = static_cast<DWORD>(ber);
    vih.AvgTimePerFrame = frame;
    auto b = v.child("bitmapinfoheader");
    int64_t w, h, planes, count, image;
    if (!b || !ParseInt(b, "biwidth", INT32_MIN, INT32_MAX, &w) ||
        !ParseInt(b, "biheight", INT32_MIN, INT32_MAX, &h) ||
        !ParseInt(b, "biplanes", 0, UINT16_MAX, &planes, false) ||
        !ParseInt(b, "bibitcount", 0, UINT16_MAX, &count, false) ||
        !ParseInt(b, "bisizeimage", 0, 0xFFFFFFFF, &image, false) ||
        !ParseCompression(b.attribute("bicompression").value(), &vih.bmiHeader.biCompression))
      return false;
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = static_cast<LONG>(w);
    vih.bmiHeader.biHeight = static_cast<LONG>(h);
    vih.bmiHeader.biPlanes = static_cast<WORD>(planes);
    vih.bmiHeader.biBitCount = static_cast<WORD>(count);
    vih.bmiHeader.biSizeImage = static_cast<DWORD>(image);
    block.resize(sizeof vih);
    std::memcpy(block.data(), &vih, sizeof vih);
    mt.formattype = WMFORMAT_VideoInfo;
  } else {
    if (major != WMMEDIATYPE_Script) return false;
    mt.formattype = FORMAT_None;
  }
  mt.cbFormat = static_cast<ULONG>(block.size());
  mt.pbFormat = block.empty() ? nullptr : block.data();
  out->Assign(mt);
  return true;
}

void WriteMediaType(pugi::xml_node parent, const OwnedMediaType& type) {
  const AM_MEDIA_TYPE& mt = type.Get();
  auto n = parent.append_child("wmmediatype");
  n.append_attribute("subtype") = Guid(mt.subtype).c_str();
  n.append_attribute("bfixedsizesamples") = mt.bFixedSizeSamples ? 1 : 0;
  n.append_attribute("btemporalcompression") = mt.bTemporalCompression ? 1 : 0;
  n.append_attribute("lsamplesize") = static_cast<unsigned>(mt.lSampleSize);
  if (mt.formattype == WMFORMAT_WaveFormatEx) {
    const auto* w = type.As<WAVEFORMATEX>();
    if (!w) return;
    auto x = n.append_child("waveformatex");
    x.append_attribute("wFormatTag") = w->wFormatTag;
    x.append_attribute("nChannels") = w->nChannels;
    x.append_attribute("nSamplesPerSec") = static_cast<unsigned>(w->nSamplesPerSec);
    x.append_attribute("nAvgBytesPerSec") = static_cast<unsigned>(w->nAvgBytesPerSec);
    x.append_attribute("nBlockAlign") = w->nBlockAlign;
    x.append_attribute("wBitsPerSample") = w->wBitsPerSample;
    const size_t extra = std::min<size_t>(w->cbSize, type.FormatSize() - sizeof(WAVEFORMATEX));
    x.append_attribute("codecdata") = Hex(type.Format() + sizeof(WAVEFORMATEX), extra).c_str();
  } else if (mt.formattype == WMFORMAT_VideoInfo) {
    const auto* v = type.As<VIDEOINFOHEADER>();
    if (!v) return;
    auto x = n.append_child("videoinfoheader");
    x.append_attribute("dwbitrate") = static_cast<unsigned>(v->dwBitRate);
    x.append_attribute("dwbiterrorrate") = static_cast<unsigned>(v->dwBitErrorRate);
    x.append_attribute("avgtimeperframe") = static_cast<long long>(v->AvgTimePerFrame);
    WriteRect(x, "rcsource", v->rcSource);
    WriteRect(x, "rctarget", v->rcTarget);
    auto b = x.append_child("bitmapinfoheader");
    b.append_attribute("biwidth") = v->bmiHeader.biWidth;
    b.append_attribute("biheight") = v->bmiHeader.biHeight;
    b.append_attribute("biplanes") = v->bmiHeader.biPlanes;
    b.append_attribute("bibitcount") = v->bmiHeader.biBitCount;
    b.append_attribute("bicompression") = FourccText(v->bmiHeader.biCompression).c_str();
    b.append_attribute("bisizeimage") = static_cast<unsigned>(v->bmiHeader.biSizeImage);
    b.append_attribute("bixpelspermeter") = 0;
    b.append_attribute("biypelspermeter") = 0;
    b.append_attribute("biclrused") = 0;
    b.append_attribute("biclrimportant") = 0;
  }
}

// One <streamconfig>, or none when any of it is missing, out of range or of the wrong kind.
StreamConfig* ReadStream(const pugi::xml_node& s, const Profile& profile) {
  GUID major{};
  int64_t number, bitrate, window;
  if (!ParseGuid(s.attribute("majortype").value(), &major) ||
      (major != WMMEDIATYPE_Audio && major != WMMEDIATYPE_Video && major != WMMEDIATYPE_Script) ||
      !ParseInt(s, "streamnumber", 1, 63, &number) ||
      !ParseInt(s, "bitrate", 0, 0xFFFFFFFF, &bitrate, false) ||
      !ParseInt(s, "bufferwindow", -1, 0xFFFFFFFF, &window, false))
    return nullptr;
  for (const auto* existing : profile.m_streams)
    if (existing->m_number == number) return nullptr;
  auto* config = new StreamConfig(major);
  auto fail = [config] {
    config->Release();
    return nullptr;
  };
  config->m_number = static_cast<WORD>(number);
  config->m_name = FromUtf8(s.attribute("streamname").value());
  config->m_connection = FromUtf8(s.attribute("inputname").value());
  config->m_bitrate = static_cast<DWORD>(bitrate);
  config->m_bufferWindow = static_cast<DWORD>(window);
  if (auto props = s.child("videomediaprops")) {
    int64_t spacing, quality;
    if (major != WMMEDIATYPE_Video ||
        !ParseInt(props, "maxkeyframespacing", INT64_MIN, INT64_MAX, &spacing, false) ||
        !ParseInt(props, "quality", 0, UINT32_MAX, &quality, false))
      return fail();
    config->m_keySpacing = spacing;
    config->m_quality = static_cast<DWORD>(quality);
  }
  auto typeNode = s.child("wmmediatype");
  if (!typeNode || !ReadMediaType(typeNode, major, &config->m_mediaType)) return fail();
  config->m_hasMediaType = true;
  return config;
}

}  // namespace

HRESULT ProfileFromXml(std::u16string_view text, Profile** out) {
  *out = nullptr;
  if (!text.empty() && text.front() == 0xFEFF) text.remove_prefix(1);
  const std::string utf8 = ToUtf8(text);
  pugi::xml_document doc;
  if (!doc.load_buffer(utf8.data(), utf8.size())) return NS_E_INVALID_PROFILE;
  pugi::xml_node root = doc.child("profile");
  if (!root) return NS_E_INVALID_PROFILE;
  int64_t version;
  if (!ParseInt(root, "version", 0, 0xFFFFFFFF, &version, false)) return NS_E_INVALID_PROFILE;
  const WMT_VERSION v = version == 0 ? WMT_VER_9_0 : static_cast<WMT_VERSION>(version);
  auto* profile = new Profile(v);
  auto fail = [&] {
    profile->Release();
    return NS_E_INVALID_PROFILE;
  };
  profile->m_name = FromUtf8(root.attribute("name").value());
  profile->m_description = FromUtf8(root.attribute("description").value());
  // A stream that cannot be read ends the list: the profile keeps the streams before it.
  for (pugi::xml_node s : root.children("streamconfig")) {
    StreamConfig* config = ReadStream(s, *profile);
    if (!config) {
      OutputDebugStringA(("prx: profile \"" + std::string(root.attribute("name").value()) + "\": stream " +
                          std::to_string(profile->m_streams.size() + 1) +
                          " cannot be read, streams end there\n")
                             .c_str());
      break;
    }
    profile->m_streams.push_back(config);
  }
  for (pugi::xml_node m : root.children("mutualexclusion")) {
    auto* mutex = new MutualExclusion();
    profile->m_mutexes.push_back(mutex);
    if (!ParseGuid(m.attribute("type").value(), &mutex->m_type)) return fail();
    for (pugi::xml_node n : m.children("stream")) {
      int64_t number;
      if (!ParseInt(n, "number", 1, 63, &number) || FAILED(mutex->AddStream(static_cast<WORD>(number))))
        return fail();
    }
  }
  *out = profile;
  return S_OK;
}

std::u16string ProfileToXml(const Profile& p) {
  pugi::xml_document doc;
  auto root = doc.append_child("profile");
  root.append_attribute("version") = static_cast<unsigned>(p.m_version);
  root.append_attribute("storageformat") = 1;
  root.append_attribute("name") = ToUtf8(p.m_name).c_str();
  root.append_attribute("description") = ToUtf8(p.m_description).c_str();
  for (const auto* s : p.m_streams) {
    auto n = root.append_child("streamconfig");
    n.append_attribute("majortype") = Guid(s->m_type).c_str();
    n.append_attribute("streamnumber") = s->m_number;
    n.append_attribute("streamname") = ToUtf8(s->m_name).c_str();
    n.append_attribute("inputname") = ToUtf8(s->m_connection).c_str();
    n.append_attribute("bitrate") = static_cast<unsigned>(s->m_bitrate);
    n.append_attribute("bufferwindow") = static_cast<unsigned>(s->m_bufferWindow);
    if (s->m_type == WMMEDIATYPE_Video) {
      auto props = n.append_child("videomediaprops");
      props.append_attribute("maxkeyframespacing") = static_cast<long long>(s->m_keySpacing);
      props.append_attribute("quality") = static_cast<unsigned>(s->m_quality);
    }
    if (s->m_hasMediaType) WriteMediaType(n, s->m_mediaType);
  }
  for (const auto* m : p.m_mutexes) {
    auto n = root.append_child("mutualexclusion");
    n.append_attribute("type") = Guid(m->m_type).c_str();
    for (WORD number : m->m_streams) n.append_child("stream").append_attribute("number") = number;
  }
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_indent | pugi::format_no_declaration);
  return FromUtf8(out.str());
}

}  // namespace tx::wm
