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
  std::string base = root.empty() || root.back() == '/' ? root : root + "/";
  struct stat info {};
  return stat((base + kZoneInfo + name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string SystemTimeZone::nameFrom(const char* tz, const std::string& root) {
  std::string base = root.empty() || root.back() == '/' ? root : root + "/";
  // TZ=":Europe/Paris", "Europe/Paris" or a path into the database. A POSIX
  // rule ("CET-1CEST") names no zone and falls through to the system's.
  if (tz && *tz) {
    std::string value = tz[0] == ':' ? std::string(tz + 1) : std::string(tz);
    std::string name = !value.empty() && value.front() == '/' ? afterZoneInfo(value) : value;
    if (isKnownZone(name, root)) return name;
  }
  std::string name = firstLine(base + "etc/timezone");
  if (isKnownZone(name, root)) return name;
  name = afterZoneInfo(linkTarget(base + "etc/localtime"));
  if (isKnownZone(name, root)) return name;
  return "";
}

std::string SystemTimeZone::name() { return nameFrom(getenv("TZ"), "/"); }
