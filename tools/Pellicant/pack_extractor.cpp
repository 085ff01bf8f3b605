/*
 * Unpacks a zip pack in stages, each of which must succeed before the next begins. ExtractPack
 * opens the archive, ReadEntries vets the whole entry table, WriteEntry streams the files into a
 * temporary folder, CheckEffectFolders reads the effect files there, and Install renames the
 * finished folders to their targets. A stage that fails fills in the error text, and ExtractPack
 * returns with ok still false. The order matters: the writing loop joins entry names to paths on
 * the strength of the table checks, and Install picks the target by the emotion flag that
 * CheckEffectFolders set. The Staging object owns the temporary folder, which also takes the
 * replaced older folders, and deletes it when ExtractPack returns.
 */
#include "tools/Pellicant/pack_extractor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "outside/FxRuntime/effect_file.h"

namespace pellicant {

namespace {

namespace fs = std::filesystem;

// Both limits count bytes, not characters, so a letter of three UTF-8 bytes uses up three.
constexpr size_t kMaxNameBytes = 1024;
constexpr size_t kMaxComponentBytes = 255;

// The archive is only read, so it is closed with zip_discard, which never writes anything back.
struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

// One row of the entry table that passed ReadEntries. WriteEntry opens the entry by index, so the
// name is not looked up again.
struct Entry {
  zip_uint64_t index = 0;
  std::string name;  // without a trailing '/'
  bool directory = false;
  // The declared unpacked size; WriteEntry accepts exactly this many bytes.
  uint64_t size = 0;
};

// Names that differ only in ASCII case are one file where the programs compare names without case.
std::string Folded(const std::string& s) {
  std::string out = s;
  // The bytes of a multi-byte UTF-8 character lie outside 'A' to 'Z' and stay as they are, so
  // "Glow/É.FX" becomes "glow/É.fx".
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Only s is folded, so tail must be given in lower case. The length test comes first because the
// subtraction would wrap for a shorter s.
bool EndsWithNoCase(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && Folded(s.substr(s.size() - tail.size())) == tail;
}

// Keeps empty parts: "a//b" gives "a", "" and "b", which is how CheckEntryName finds doubled
// slashes. Even an empty name gives one part, so parts[0] and back() exist for every result.
std::vector<std::string> Split(const std::string& name) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t slash = name.find('/', start);
    parts.push_back(name.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

// Removes a folder tree without following links; failures are left for the caller's next try.
void RemoveTree(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

// The temporary folder and whatever was moved aside: removed on every way out.
class Staging {
 public:
  ~Staging() {
    // root_ stays empty until mkdtemp has succeeded, so a failed Make leaves nothing to remove.
    if (!root_.empty()) RemoveTree(root_);
  }
  bool Make(const fs::path& parent, std::string* error) {
    std::error_code ec;
    // The error is not looked at here: without the parent folder mkdtemp fails and reports the
    // reason.
    fs::create_directories(parent, ec);
    std::string pattern = (parent / ".pellicant-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with a
    // terminating zero.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
      *error = "cannot make a temporary folder in " + parent.string() + ": " + std::strerror(errno);
      return false;
    }
    root_ = buffer.data();
    return true;
  }
  const fs::path& Root() const { return root_; }

 private:
  fs::path root_;
};

// Streams one entry to a new file. The caller passes the same written counter for every entry, so
// the total cap covers the pack as a whole. A partly written file is left behind on failure, for
// Staging to remove with its folder.
bool WriteEntry(zip_t* zip, const Entry& entry, const fs::path& path, uint64_t* written, const Limits& limits,
                std::string* error) {
  ZipFilePtr file(zip_fopen_index(zip, entry.index, 0));
  if (!file) {
    *error = entry.name + ": cannot be read: " + zip_strerror(zip);
    return false;
  }
  // O_EXCL makes an existing file an error instead of overwriting it. That also catches two names
  // which Folded holds to be different but the file system treats as one.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = entry.name + ": cannot be written: " + std::strerror(errno);
    return false;
  }
  char buffer[64 * 1024];
  uint64_t total = 0;
  bool ok = true;
  while (ok) {
    zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
    if (n < 0) {
      *error = entry.name + ": damaged: " + zip_file_strerror(file.get());
      ok = false;
      break;
    }
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    *written += static_cast<uint64_t>(n);
    // The declared size may lie: what comes out is counted against the caps as well.
    if (total > entry.size || total > limits.maxFileBytes || *written > limits.maxTotalBytes) {
      *error = entry.name + ": holds more than it declares or than a pack may hold";
      ok = false;
      break;
    }
    // write may take only part of the buffer, so p advances by what was taken. An interrupted call
    // is repeated from the same place.
    for (char* p = buffer; p < buffer + n && ok;) {
      ssize_t w = ::write(fd, p, static_cast<size_t>(buffer + n - p));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        *error = entry.name + ": cannot be written: " + std::strerror(errno);
        ok = false;
        break;
      }
      p += w;
    }
  }
  // The loop stops entries that are too long, this one catches those too short: with 10 bytes
  // declared, the 11th fails above and an end after 8 fails here.
  if (ok && total != entry.size) {
    *error = entry.name + ": shorter than it declares";
    ok = false;
  }
  // Brings delayed write errors to light now, while the pack can still be refused.
  if (ok && ::fsync(fd) != 0) {
    *error = entry.name + ": cannot be written: " + std::strerror(errno);
    ok = false;
  }
  // The descriptor is closed after a failure too, but a close error is reported only if there was
  // no earlier one, so the first message stands.
  if (::close(fd) != 0 && ok) {
    *error = entry.name + ": cannot be written: " + std::strerror(errno);
    ok = false;
  }
  return ok;
}

// Reads the entry table and checks every name, type and declared size before anything is written.
bool ReadEntries(zip_t* zip, const Limits& limits, std::vector<Entry>* entries, std::string* error) {
  zip_int64_t count = zip_get_num_entries(zip, 0);
  if (count <= 0) {
    *error = "the pack is empty";
    return false;
  }
  if (static_cast<uint64_t>(count) > limits.maxEntries) {
    *error = "the pack holds too many entries";
    return false;
  }
  std::set<std::string> files;                  // folded names
  std::map<std::string, std::string> folders;  // folded name -> the spelling first met
  uint64_t declared = 0;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    // ZIP_FL_ENC_RAW returns the name's bytes unconverted, so the UTF-8 check judges what the pack
    // really holds. A field of st means something only if its bit in valid is set.
    if (zip_stat_index(zip, i, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
        !(st.valid & ZIP_STAT_SIZE)) {
      *error = "an entry cannot be read: " + std::string(zip_strerror(zip));
      return false;
    }
    std::string raw = st.name;
    if (!IsValidUtf8(raw)) {
      *error = "an entry's name is not UTF-8";
      return false;
    }
    Entry entry;
    entry.index = i;
    // A trailing '/' marks a folder in a zip: "a/b/" becomes the folder "a/b". A lone "/" leaves
    // an empty name, which CheckEntryName refuses.
    entry.directory = !raw.empty() && raw.back() == '/';
    entry.name = entry.directory ? raw.substr(0, raw.size() - 1) : raw;
    entry.size = st.size;
    std::string why = CheckEntryName(entry.name);
    if (!why.empty()) {
      *error = raw + ": " + why;
      return false;
    }
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip, i, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
      // For entries made on Unix the upper 16 bits hold the file mode: 0xA1FF0000 gives octal
      // 120777, a symbolic link, and is refused. A mode without type bits passes; otherwise the
      // type must agree with the trailing slash.
      mode_t mode = static_cast<mode_t>(attributes >> 16);
      mode_t type = mode & S_IFMT;
      if (type != 0 && !(type == S_IFREG && !entry.directory) && !(type == S_IFDIR && entry.directory)) {
        *error = raw + ": links and special files are not unpacked";
        return false;
      }
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
      *error = raw + ": encrypted entries are not unpacked";
      return false;
    }
    if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0)) {
      *error = raw + ": compressed in a way this program cannot read";
      return false;
    }
    if (entry.directory && entry.size != 0) {
      *error = raw + ": a folder entry with content";
      return false;
    }
    if (entry.size > limits.maxFileBytes) {
      *error = raw + ": too large";
      return false;
    }
    // Added only after the cap on a single file, so with the default limits the sum cannot wrap
    // before it is compared.
    declared += entry.size;
    if (declared > limits.maxTotalBytes) {
      *error = "the pack's files are too large in all";
      return false;
    }
    std::vector<std::string> parts = Split(entry.name);
    // "readme.txt" has one part and is refused; "Glow/readme.txt" has two and passes.
    if (!entry.directory && parts.size() < 2) {
      *error = raw + ": a file outside any effect folder";
      return false;
    }
    // Every folder above the entry; a name may not be a file and a folder at once.
    std::string prefix;
    // For "a/b/c.png" this visits "a" and then "a/b", so folders are known even if the pack has no
    // entries of their own for them.
    for (size_t k = 0; k + 1 < parts.size(); ++k) {
      prefix += (k ? "/" : "") + parts[k];
      std::string folded = Folded(prefix);
      if (files.count(folded)) {
        *error = raw + ": lies below a file of the same name";
        return false;
      }
      // emplace fails if the folded name is already known, and then the spelling must match: after
      // "Glow/a.png", "Glow/b.png" passes and "glow/b.png" is refused.
      if (!folders.emplace(folded, prefix).second && folders[folded] != prefix) {
        *error = raw + ": a folder named twice";
        return false;
      }
    }
    std::string folded = Folded(entry.name);
    if (entry.directory) {
      // A folder may already be known from the files below it or from an equal entry; only another
      // spelling or a file of that name is an error.
      if (files.count(folded) || (!folders.emplace(folded, entry.name).second && folders[folded] != entry.name)) {
        *error = raw + ": named twice";
        return false;
      }
    } else {
      // Files are stricter than folders: a second file of the same folded name is refused even in
      // the same spelling. After "a/b/c.png" a file "a/b" is refused as well.
      if (files.count(folded) || folders.count(folded)) {
        *error = raw + ": named twice";
        return false;
      }
      files.insert(folded);
    }
    entries->push_back(std::move(entry));
  }
  return true;
}

struct EffectFolder {
  std::string name;  // the pack's top-level folder
  bool emotion = false;
};

// Every top-level folder must be an effect folder: effect files right inside it that read, whose
// pictures lie inside it too.
bool CheckEffectFolders(const fs::path& staged, const std::vector<Entry>& entries,
                        std::vector<EffectFolder>* effects, std::string* error) {
  // Keeps the folders in the order first met, which the map would lose; the list of installed
  // folders follows it.
  std::vector<std::string> order;
  std::map<std::string, std::vector<std::string>> fxFiles;
  for (const Entry& entry : entries) {
    std::vector<std::string> parts = Split(entry.name);
    if (std::find(order.begin(), order.end(), parts[0]) == order.end()) {
      order.push_back(parts[0]);
      fxFiles[parts[0]];
    }
    if (!entry.directory && EndsWithNoCase(entry.name, ".fx")) {
      if (parts.size() != 2) {
        *error = entry.name + ": an effect file below its effect folder's top";
        return false;
      }
      fxFiles[parts[0]].push_back(entry.name);
    }
  }
  for (const std::string& folder : order) {
    const std::vector<std::string>& fx = fxFiles[folder];
    if (fx.empty()) {
      *error = folder + ": holds no effect file";
      return false;
    }
    fs::path root = fs::weakly_canonical(staged / folder);
    // The closing slash keeps a sibling out: "/t/Glow2/a.png" begins with "/t/Glow" but not with
    // "/t/Glow/".
    std::string rootText = root.string() + "/";
    EffectFolder effect{folder, false};
    bool anyOther = false;
    for (const std::string& name : fx) {
      std::string why;
      auto spec = fx::ReadEffectFile((staged / name).string(), &why);
      if (!spec) {
        *error = name + ": " + why;
        return false;
      }
      std::vector<std::string> pictures = spec->pictures;
      if (!spec->thumbnail.empty()) pictures.push_back(spec->thumbnail);
      for (const std::string& picture : pictures) {
        std::error_code ec;
        fs::path canonical = fs::weakly_canonical(picture, ec);
        // The rfind call is a test for the beginning of the path. Links and ".." are resolved
        // before it, so a path that climbs out of the folder does not match. The picture must also
        // exist as a regular file.
        if (ec || canonical.string().rfind(rootText, 0) != 0 || !fs::is_regular_file(canonical, ec)) {
          *error = name + ": a picture it names is not in its folder";
          return false;
        }
      }
      if (spec->classId == "CLASSID_EMOTION")
        effect.emotion = true;
      else
        anyOther = true;
    }
    // A folder is installed whole into one target, so it cannot serve both kinds.
    if (effect.emotion && anyOther) {
      *error = folder + ": emotions and other effects in one folder";
      return false;
    }
    effects->push_back(effect);
  }
  return true;
}

// One finished step of Install, with both paths that undo needs to reverse it.
struct Move {
  fs::path installed;  // where the new folder now lies
  fs::path aside;      // where an older folder of the same name was put, or empty
};

// Puts the staged folders into place; any failure moves back what was moved.
bool Install(const fs::path& staged, const fs::path& aside, const std::vector<EffectFolder>& effects,
             const Targets& targets, Result* result) {
  std::error_code ec;
  fs::create_directory(aside, ec);
  std::vector<Move> done;
  // Goes backwards through the finished moves. Each new folder returns to staging first, which
  // frees its name for the older one. Errors are ignored so that the remaining moves are still
  // tried.
  auto undo = [&] {
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
      std::error_code e;
      fs::rename(it->installed, staged / it->installed.filename(), e);
      if (!it->aside.empty()) fs::rename(it->aside, it->installed, e);
    }
  };
  for (const EffectFolder& effect : effects) {
    const fs::path& target = effect.emotion ? targets.emotionFolder : targets.frameFolder;
    fs::create_directories(target, ec);
    fs::path destination = target / effect.name;
    Move move{destination, {}};
    // symlink_status looks at a link itself, so even a dangling link counts as present and is
    // moved aside.
    if (fs::symlink_status(destination, ec).type() != fs::file_type::not_found) {
      move.aside = aside / effect.name;
      fs::rename(destination, move.aside, ec);
      if (ec) {
        result->error = destination.string() + ": cannot be replaced: " + ec.message();
        undo();
        return false;
      }
    }
    // rename does not copy between file systems, so a target on another one than the temporary
    // folder ends here as a failure.
    fs::rename(staged / effect.name, destination, ec);
    if (ec) {
      result->error = destination.string() + ": cannot be written: " + ec.message();
      // This move is not in done yet, so undo would miss it; its older folder is put back here
      // first.
      if (!move.aside.empty()) fs::rename(move.aside, destination, ec);
      undo();
      return false;
    }
    done.push_back(move);
  }
  // Filled only when every folder is in place, so a failed install lists none.
  for (const Move& move : done) result->folders.push_back(move.installed.string() + "/");
  return true;
}

}  // namespace

bool IsValidUtf8(const std::string& s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char* end = p + s.size();
  // Decodes one character per round. E2 82 AC starts with cp 2, grows to 0x82 and then to 0x20AC,
  // and passes because it is not below min, 0x800.
  while (p < end) {
    unsigned c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int extra;
    uint32_t cp, min;
    if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07, min = 0x10000;
    } else {
      return false;
    }
    // The character needs extra + 1 bytes, so one cut off by the end of the string is refused
    // before p[k] is read.
    if (end - p <= extra) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((p[k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[k] & 0x3F);
    }
    // min is the smallest value that needs this length: C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    p += extra + 1;
  }
  return true;
}

std::string CheckEntryName(const std::string& name) {
  if (name.empty()) return "an empty name";
  if (name.size() > kMaxNameBytes) return "a name too long";
  if (name[0] == '/') return "an absolute name";
  // As unsigned char, the bytes of non-ASCII letters are 0x80 or more and do not fall under the
  // control character test.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return "a control character in the name";
    // A backslash is a separator to Windows tools and a drive letter's colon makes a name absolute
    // there; neither belongs in a portable pack.
    if (c == '\\') return "a backslash in the name";
    if (c == ':') return "a colon in the name";
  }
  for (const std::string& part : Split(name)) {
    if (part.empty()) return "an empty folder name";
    // Only a whole part counts: "a/../b" is refused, "a..b" is not.
    if (part == "." || part == "..") return "a '.' or '..' in the name";
    if (part.size() > kMaxComponentBytes) return "a name too long";
  }
  // Hidden top-level names would meet the extractor's own temporary folders.
  if (name[0] == '.') return "a hidden effect folder";
  return {};
}

Result ExtractPack(const fs::path& pack, const Targets& targets, const Limits& limits) {
  Result result;
  int code = 0;
  ZipPtr zip(zip_open(pack.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!zip) {
    // There is no archive object to ask after a failed open, so the message is built from the
    // returned code.
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    result.error = pack.string() + ": not an effect pack: " + zip_error_strerror(&e);
    zip_error_fini(&e);
    return result;
  }
  std::vector<Entry> entries;
  if (!ReadEntries(zip.get(), limits, &entries, &result.error)) return result;

  // Beside both targets (their common parent), where the effect lists never look.
  fs::path parent = targets.emotionFolder.parent_path();
  // With a trailing separator the first parent_path only strips it: "/d/Emotion/" gives
  // "/d/Emotion", and the second step gives "/d".
  if (targets.emotionFolder.filename().empty()) parent = targets.emotionFolder.parent_path().parent_path();
  Staging staging;
  if (!staging.Make(parent, &result.error)) return result;
  // The pack gets a subfolder of its own, so an effect folder called "replaced" does not meet the
  // folder for older versions beside it.
  fs::path staged = staging.Root() / "pack";
  std::error_code ec;
  fs::create_directory(staged, ec);

  uint64_t written = 0;
  for (const Entry* entry = entries.data(); entry != entries.data() + entries.size(); ++entry) {
    std::vector<std::string> parts = Split(entry->name);
    fs::path folder = staged;
    // For a file the last part is its own name and is not made a folder.
    size_t folderParts = entry->directory ? parts.size() : parts.size() - 1;
    for (size_t k = 0; k < folderParts; ++k) {
      folder /= parts[k];
      // Entries share folders, so one that already exists is expected here.
      if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        result.error = entry->name + ": cannot be written: " + std::strerror(errno);
        return result;
      }
    }
    if (entry->directory) continue;
    if (!WriteEntry(zip.get(), *entry, folder / parts.back(), &written, limits, &result.error)) return result;
  }

  std::vector<EffectFolder> effects;
  if (!CheckEffectFolders(staged, entries, &effects, &result.error)) return result;
  if (!Install(staged, staging.Root() / "replaced", effects, targets, &result)) return result;
  result.ok = true;
  return result;
}

}  // namespace pellicant
