/*
 * Assembles zip files in memory and supplies the entries of small complete effects to fill them
 * with. MakeZip writes each entry's local header and data to one string while it collects the
 * matching directory records in another, then appends the directory and the end record. WritePack
 * stores the result as a file.
 */
#include "tests/tools/Pellicant/pack_fixture.h"

#include <fstream>

namespace txtest {

namespace {

// Low byte first, whatever the host's byte order; bits above the sixteenth are dropped.
void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    // The mask is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string MakeZip(const std::vector<PackEntry>& entries) {
  std::string out, central;
  for (const PackEntry& e : entries) {
    // Taken before the local header is appended, because the directory record must point at that
    // header.
    const uint32_t offset = static_cast<uint32_t>(out.size());
    const uint32_t crc = Crc32(e.data);
    // A declared size replaces the true one in both headers, while the data is still written in
    // full and the checksum stays that of the data.
    const uint32_t size = e.declaredSize ? *e.declaredSize : static_cast<uint32_t>(e.data.size());
    Put32(out, 0x04034b50);
    Put16(out, 10);  // version needed
    Put16(out, 0);   // flags
    Put16(out, 0);   // stored
    Put16(out, 0);
    Put16(out, 0x21);  // time, date
    Put32(out, crc);
    Put32(out, size);
    Put32(out, size);
    Put16(out, static_cast<uint32_t>(e.name.size()));
    Put16(out, 0);
    out += e.name;
    out += e.data;

    Put32(central, 0x02014b50);
    // An upper byte of 3 tells a reader that the upper half of the attributes below is a Unix
    // mode: a link with 0777 is 0xA1FF and is stored as 0xA1FF0000.
    Put16(central, e.unixMode ? (3u << 8) | 20u : 20u);  // made by: Unix or MS-DOS
    Put16(central, 10);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0x21);
    Put32(central, crc);
    Put32(central, size);
    Put32(central, size);
    Put16(central, static_cast<uint32_t>(e.name.size()));
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, e.unixMode << 16);
    Put32(central, offset);
    central += e.name;
  }
  const uint32_t centralOffset = static_cast<uint32_t>(out.size());
  out += central;
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put32(out, static_cast<uint32_t>(central.size()));
  Put32(out, centralOffset);
  Put16(out, 0);
  return out;
}

void WritePack(const std::filesystem::path& path, const std::vector<PackEntry>& entries) {
  std::ofstream(path, std::ios::binary) << MakeZip(entries);
}

std::string TinyPng() {
  // One opaque red pixel.
  static const unsigned char png[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
      0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53,
      0xDE, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0x00,
      0x00, 0x03, 0x01, 0x01, 0x00, 0xC9, 0xFE, 0x92, 0xEF, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E,
      0x44, 0xAE, 0x42, 0x60, 0x82};
  return std::string(reinterpret_cast<const char*>(png), sizeof png);
}

// Begins with an entry for the folder itself; FrameFolder has none, so packs of both kinds get
// tested.
std::vector<PackEntry> EmotionFolder(const std::string& folder) {
  return {{folder + "/", "", 0, {}},
          {folder + "/" + folder + ".fx",
           "kind = emotion\nname = " + folder + "\npictures = a.png a.png\nthumbnail = a.png\n", 0, {}},
          {folder + "/a.png", TinyPng(), 0, {}}};
}

std::vector<PackEntry> FrameFolder(const std::string& folder) {
  return {{folder + "/" + folder + ".fx", "kind = frame\nname = " + folder + "\npicture = frame.png\n", 0, {}},
          {folder + "/frame.png", TinyPng(), 0, {}}};
}

}  // namespace txtest
