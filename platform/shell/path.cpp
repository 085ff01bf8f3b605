#include "platform/shell/path.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/kernel/files.h"

namespace {

bool Store(LPWSTR dest, const std::u16string& s) {
  if (s.size() + 1 > static_cast<size_t>(MAX_PATH)) return false;
  lstrcpyW(dest, s.c_str());
  return true;
}

std::u16string Join(std::u16string base, std::u16string_view more) {
  while (!more.empty() && more.front() == kPathSeparator) more.remove_prefix(1);
  if (more.empty()) return base;
  if (!base.empty() && base.back() != kPathSeparator) base += kPathSeparator;
  base += more;
  return base;
}

}  // namespace

BOOL PathAppendW(LPWSTR path, LPCWSTR more) {
  if (!path) return FALSE;
  return Store(path, Join(path, more ? more : u"")) ? TRUE : FALSE;
}

LPWSTR PathCombineW(LPWSTR dest, LPCWSTR dir, LPCWSTR file) {
  if (!dest) return nullptr;
  std::u16string result;
  if (file && *file == kPathSeparator) {
    result = file;
  } else {
    result = Join(dir ? dir : u"", file ? file : u"");
  }
  WCHAR canon[MAX_PATH];
  if (result.size() + 1 > static_cast<size_t>(MAX_PATH) || !PathCanonicalizeW(canon, result.c_str())) {
    dest[0] = 0;
    return nullptr;
  }
  lstrcpyW(dest, canon);
  return dest;
}

BOOL PathRemoveFileSpecW(LPWSTR path) {
  if (!path || !*path) return FALSE;
  std::u16string s(path);
  size_t slash = s.rfind(kPathSeparator);
  if (slash == std::u16string::npos) {
    path[0] = 0;
    return TRUE;
  }
  if (slash == 0) {
    if (s.size() == 1) return FALSE;
    path[1] = 0;
    return TRUE;
  }
  path[slash] = 0;
  return TRUE;
}

LPWSTR PathRemoveBackslashW(LPWSTR path) {
  if (!path) return nullptr;
  int n = lstrlenW(path);
  if (n > 1 && path[n - 1] == kPathSeparator) {
    path[n - 1] = 0;
    return path + n - 1;
  }
  return path + n;
}

LPWSTR PathAddBackslashW(LPWSTR path) {
  if (!path) return nullptr;
  int n = lstrlenW(path);
  if (n > 0 && path[n - 1] == kPathSeparator) return path + n;
  if (n + 2 > MAX_PATH) return nullptr;
  path[n] = kPathSeparator;
  path[n + 1] = 0;
  return path + n + 1;
}

BOOL PathCanonicalizeW(LPWSTR dest, LPCWSTR src) {
  if (!dest || !src) return FALSE;
  std::u16string_view s(src);
  bool absolute = !s.empty() && s.front() == kPathSeparator;
  bool trailing = s.size() > 1 && s.back() == kPathSeparator;
  std::vector<std::u16string> parts;
  size_t pos = 0;
  while (pos <= s.size()) {
    size_t end = s.find(kPathSeparator, pos);
    if (end == std::u16string_view::npos) end = s.size();
    std::u16string part(s.substr(pos, end - pos));
    pos = end + 1;
    if (part.empty() || part == u".") continue;
    if (part == u"..") {
      if (!parts.empty() && parts.back() != u"..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::u16string out = absolute ? u"/" : u"";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += kPathSeparator;
    out += parts[i];
  }
  if (trailing && !parts.empty()) out += kPathSeparator;
  return Store(dest, out) ? TRUE : FALSE;
}

BOOL PathFileExistsW(LPCWSTR path) {
  return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

BOOL PathIsDirectoryW(LPCWSTR path) {
  DWORD a = GetFileAttributesW(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

BOOL PathIsRelativeW(LPCWSTR path) {
  return !(path && *path == kPathSeparator);
}

LPCWSTR PathFindFileNameW(LPCWSTR path) {
  if (!path) return nullptr;
  LPCWSTR name = path;
  for (LPCWSTR p = path; *p; ++p) {
    if (*p == kPathSeparator && p[1]) name = p + 1;
  }
  return name;
}

LPWSTR PathFindFileNameW(LPWSTR path) {
  return const_cast<LPWSTR>(PathFindFileNameW(static_cast<LPCWSTR>(path)));
}

LPCWSTR PathFindExtensionW(LPCWSTR path) {
  if (!path) return nullptr;
  LPCWSTR dot = nullptr;
  LPCWSTR p = path;
  for (; *p; ++p) {
    if (*p == kPathSeparator || *p == u' ') {
      dot = nullptr;
    } else if (*p == u'.') {
      dot = p;
    }
  }
  return dot ? dot : p;
}

BOOL PathRenameExtensionW(LPWSTR path, LPCWSTR ext) {
  if (!path || !ext) return FALSE;
  LPWSTR dot = const_cast<LPWSTR>(PathFindExtensionW(path));
  if ((dot - path) + lstrlenW(ext) + 1 > MAX_PATH) return FALSE;
  lstrcpyW(dot, ext);
  return TRUE;
}

void PathRemoveExtensionW(LPWSTR path) {
  if (path) *const_cast<LPWSTR>(PathFindExtensionW(path)) = 0;
}

void PathStripPathW(LPWSTR path) {
  if (!path) return;
  std::u16string name(PathFindFileNameW(static_cast<LPCWSTR>(path)));
  lstrcpyW(path, name.c_str());
}

UINT PathGetCharTypeW(WCHAR ch) {
  if (ch < 0x20 || ch == u'"' || ch == u'<' || ch == u'>' || ch == u'|') return GCT_INVALID;
  if (ch == u'*' || ch == u'?') return GCT_WILD;
  if (ch == u'\\' || ch == u'/' || ch == u':') return GCT_SEPARATOR;
  // Allowed in long names only.
  if (ch == u' ' || ch == u';' || ch == u',' || ch == u'+' || ch == u'=' || ch == u'[' || ch == u']' || ch >= 0x80)
    return GCT_LFNCHAR;
  return GCT_LFNCHAR | GCT_SHORTCHAR;
}
