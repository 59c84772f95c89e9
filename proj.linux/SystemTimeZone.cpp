#include "SystemTimeZone.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace {

constexpr const char* kZoneInfo = "usr/share/zoneinfo/";
constexpr const char* kZoneInfoStep = "/zoneinfo/";
// Longer than any name of the database (the longest is some 30 bytes).
constexpr size_t kMaxName = 64;

std::string trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

// "/usr/share/zoneinfo/Europe/Paris" (or a link into any zoneinfo folder,
// "../usr/share/zoneinfo/..." included) names "Europe/Paris".
std::string afterZoneInfo(const std::string& path) {
  size_t at = path.rfind(kZoneInfoStep);
  return at == std::string::npos ? "" : path.substr(at + std::char_traits<char>::length(kZoneInfoStep));
}

std::string firstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return trimmed(line);
}

std::string linkTarget(const std::string& path) {
  char buffer[512];
  ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  return std::string(buffer, static_cast<size_t>(n));
}

// The same zone under the database's "posix/" and "right/" trees (the
// latter counting leap seconds) goes by its plain name.
std::string withoutTree(const std::string& name) {
  for (const char* tree : {"posix/", "right/"}) {
    size_t n = std::char_traits<char>::length(tree);
    if (name.compare(0, n, tree) == 0) return name.substr(n);
  }
  return name;
}

// Files of the database that are no zone a server knows by that name: the
// link back to this system's own file, the default rules for POSIX strings
// and the zone of a machine nobody has set.
bool isStandIn(const std::string& name) { return name == "localtime" || name == "posixrules" || name == "Factory"; }

bool startsAsZoneFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  return in.read(magic, sizeof magic) && std::string(magic, sizeof magic) == "TZif";
}

}  // namespace

bool SystemTimeZone::isKnownZone(const std::string& name, const std::string& root) {
  if (name.empty() || name.size() > kMaxName || name.front() == '/') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string step = name.substr(start, end - start);
    if (step.empty() || step == "." || step == "..") return false;
    start = end + 1;
  }
  for (char c : name) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                 c == '_' || c == '-' || c == '+';
    if (!plain) return false;
  }
  if (isStandIn(name)) return false;
  std::string base = root.empty() || root.back() == '/' ? root : root + "/";
  std::string path = base + kZoneInfo + name;
  struct stat info {};
  // The folder also holds tables and notes ("leapseconds", "zone.tab").
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && startsAsZoneFile(path);
}

std::string SystemTimeZone::zoneOf(const std::string& named, const std::string& root) {
  std::string name = withoutTree(named.empty() || named.front() != '/' ? named : afterZoneInfo(named));
  return isKnownZone(name, root) ? name : "";
}

std::string SystemTimeZone::nameFrom(const char* tz, const std::string& root) {
  std::string base = root.empty() || root.back() == '/' ? root : root + "/";
  // As the C library reads TZ: empty is UTC; ":" alone or "localtime" is
  // this system's own file; otherwise a zone of the database
  // (":Europe/Paris", "Europe/Paris", a path into it), else a POSIX rule
  // ("CET-1CEST,M3.5.0,M10.5.0/3"). A rule names no zone, and the system's
  // would tell a clock the program does not run on: nothing is sent.
  if (tz) {
    if (*tz == '\0') return zoneOf("UTC", root);
    std::string value = tz[0] == ':' ? std::string(tz + 1) : std::string(tz);
    if (!value.empty() && value != "localtime" && value != "/etc/localtime") {
      std::string name = zoneOf(value, root);
      // A path outside the database may still be a link into it.
      if (name.empty() && value.front() == '/') name = zoneOf(afterZoneInfo(linkTarget(base + value.substr(1))), root);
      return name;
    }
  }
  std::string name = zoneOf(firstLine(base + "etc/timezone"), root);
  if (!name.empty()) return name;
  return zoneOf(afterZoneInfo(linkTarget(base + "etc/localtime")), root);
}

std::string SystemTimeZone::name() { return nameFrom(getenv("TZ"), "/"); }
