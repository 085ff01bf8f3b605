// Making a cut-short ASF file consistent again: the muxer writes a provisional header first and
// the real sizes only at the end, so a recording stopped by a full disk needs its header redone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/wm/asf_file_writer.h"
#include "platform/wm/ffmpeg_log.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace tx::wm {
namespace {

// Object GUIDs as they are stored in the file (first three fields little-endian).
constexpr uint8_t kHeaderObject[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                       0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr uint8_t kFilePropertiesObject[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                               0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr uint8_t kDataObject[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                     0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
// Covers the 16-byte GUID, the 8-byte size and 6 more bytes. The child objects follow directly, so
// the walk in RepairTruncatedAsf starts here.
constexpr size_t kHeaderObjectFixed = 30;
constexpr size_t kDataObjectFixed = 50;
constexpr size_t kFilePropertiesSize = 104;
// Offsets inside the File Properties object.
constexpr size_t kFpFileSize = 40, kFpPackets = 56, kFpPlayDuration = 64, kFpSendDuration = 72,
                 kFpPreroll = 80, kFpMinPacket = 92;
// Offsets inside the Data object.
constexpr size_t kDoSize = 16, kDoPackets = 40;
// Every data packet the muxer writes starts with its error-correction flags.
constexpr uint8_t kPacketLead = 0x82;

// Little-endian, so the loop starts at the highest byte: 32 00 00 00 00 00 00 00 gives 0x32 = 50.
uint64_t Get64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
uint32_t Get32(const uint8_t* p) {
  // The top byte is cast before its shift because a value of 0x80 or more moved up 24 bits would
  // not fit a signed int.
  return static_cast<uint32_t>(p[0]) | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool Put64(int fd, uint64_t offset, uint64_t v) {
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  return ::pwrite(fd, b, 8, static_cast<off_t>(offset)) == 8;
}

// A short read counts as failure, so a structure running past the end of the file is refused, not
// half used.
bool ReadAt(int fd, uint64_t offset, void* buf, size_t n) {
  return ::pread(fd, buf, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
}

// End of the last payload in 100 ns, read back through the demuxer.
int64_t PlayedUntil(const std::string& path) {
  RouteFfmpegLog();  // the demuxer says what it thinks of a cut file
  AVFormatContext* in = nullptr;
  // A file the demuxer cannot open yields 0, and the repair then goes on with a send duration of
  // 0.
  if (avformat_open_input(&in, path.c_str(), av_find_input_format("asf"), nullptr) < 0) return 0;
  int64_t end = 0;
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(in, pkt) >= 0) {
    const AVStream* st = in->streams[pkt->stream_index];
    if (pkt->pts != AV_NOPTS_VALUE) {
      // At a time base of 1/1000, pts 1000 with duration 40 gives 10,400,000. The maximum is kept
      // because streams interleave and the packet read last need not end last.
      const int64_t e = av_rescale_q(pkt->pts + std::max<int64_t>(pkt->duration, 0), st->time_base,
                                     AVRational{1, 10000000});
      end = std::max(end, e);
    }
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&in);
  return end;
}

}  // namespace

HRESULT RepairTruncatedAsf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return E_FAIL;
  // Closes the descriptor on every return below. It stays open while PlayedUntil opens the same
  // path a second time.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (fstat(fd, &st) != 0) return E_FAIL;
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);

  uint8_t head[kHeaderObjectFixed];
  if (!ReadAt(fd, 0, head, sizeof head) || std::memcmp(head, kHeaderObject, 16) != 0) return E_FAIL;
  const uint64_t headerSize = Get64(head + 16);
  if (headerSize < kHeaderObjectFixed || headerSize + kDataObjectFixed > fileSize) return E_FAIL;

  uint64_t fileProps = 0;
  // Each child starts with a 16-byte GUID and an 8-byte size that counts those 24 bytes too. A
  // smaller size is refused: with 0 the walk would stay in place forever.
  for (uint64_t at = kHeaderObjectFixed; at + 24 <= headerSize;) {
    uint8_t obj[24];
    if (!ReadAt(fd, at, obj, sizeof obj)) return E_FAIL;
    const uint64_t size = Get64(obj + 16);
    if (size < 24 || at + size > headerSize) return E_FAIL;
    if (std::memcmp(obj, kFilePropertiesObject, 16) == 0 && size >= kFilePropertiesSize) fileProps = at;
    at += size;
  }
  // Offset 0 is the header object itself, so 0 can stand for "not found".
  if (!fileProps) return E_FAIL;
  uint8_t fp[kFilePropertiesSize];
  uint8_t data[kDataObjectFixed];
  if (!ReadAt(fd, fileProps, fp, sizeof fp) || !ReadAt(fd, headerSize, data, sizeof data) ||
      std::memcmp(data, kDataObject, 16) != 0)
    return E_FAIL;
  // Used as the length of every packet. With 0 the counting loop below would not advance through
  // the file.
  const uint32_t packetSize = Get32(fp + kFpMinPacket);
  if (packetSize == 0) return E_FAIL;

  const uint64_t dataStart = headerSize + kDataObjectFixed;
  uint64_t packets = 0;
  // With dataStart 1050, packets of 3200 bytes and a file of 10000, two fit (the second ends at
  // 7450, a third would end at 10650). The lead byte also ends the count at anything after the
  // packets that does not start like one.
  while (dataStart + (packets + 1) * packetSize <= fileSize) {
    uint8_t lead = 0;
    if (!ReadAt(fd, dataStart + packets * packetSize, &lead, 1) || lead != kPacketLead) break;
    ++packets;
  }
  const uint64_t newSize = dataStart + packets * packetSize;
  if (::ftruncate(fd, static_cast<off_t>(newSize)) != 0) return E_FAIL;
  // The data object's size includes its own fixed 50 bytes: two packets of 3200 make 6450.
  if (!Put64(fd, fileProps + kFpFileSize, newSize) || !Put64(fd, fileProps + kFpPackets, packets) ||
      !Put64(fd, headerSize + kDoSize, kDataObjectFixed + packets * packetSize) ||
      !Put64(fd, headerSize + kDoPackets, packets))
    return E_FAIL;
  ::fsync(fd);

  // The preroll is in milliseconds, the durations in 100 ns. The play duration includes it, the
  // send duration does not: 5 s played with a preroll of 3100 ms gives 50,000,000 + 31,000,000 =
  // 81,000,000.
  const uint64_t prerollMs = Get64(fp + kFpPreroll);
  // Comes after the cut and the new sizes, because the demuxer reads the file by path and should
  // meet the corrected header.
  const int64_t played = PlayedUntil(path);
  if (!Put64(fd, fileProps + kFpSendDuration, static_cast<uint64_t>(played)) ||
      !Put64(fd, fileProps + kFpPlayDuration, static_cast<uint64_t>(played) + prerollMs * 10000))
    return E_FAIL;
  return S_OK;
}

}  // namespace tx::wm
