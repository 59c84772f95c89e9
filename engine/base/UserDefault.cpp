#include "base/UserDefault.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <tinyxml.h>

#include "base/Log.h"
#include "platform/FileUtils.h"

namespace cocos2d {

namespace {

const char kFileName[] = "UserDefault.xml";
const char kRoot[] = "userDefaultRoot";
const char kEntry[] = "entry";

std::mutex gInstanceMutex;
UserDefault* gInstance = nullptr;
std::function<void()> gBeforeRename;

bool writeAllFd(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

UserDefault* UserDefault::getInstance() {
  std::lock_guard<std::mutex> guard(gInstanceMutex);
  if (!gInstance) {
    gInstance = new UserDefault(FileUtils::getInstance()->getWritablePath() + kFileName);
    gInstance->load();
  }
  return gInstance;
}

void UserDefault::destroyInstance() {
  std::lock_guard<std::mutex> guard(gInstanceMutex);
  delete gInstance;
  gInstance = nullptr;
}

void UserDefault::setBeforeRenameHookForTest(std::function<void()> hook) {
  gBeforeRename = std::move(hook);
}

UserDefault::UserDefault(std::string path) : path_(std::move(path)) {}

// Keys are attributes, not element names: per-user keys such as "12-34"
// are not valid XML names.
void UserDefault::load() {
  // Values keep their exact spacing (user names, tokens).
  TiXmlBase::SetCondenseWhiteSpace(false);
  TiXmlDocument doc;
  if (!doc.LoadFile(path_.c_str(), TIXML_ENCODING_UTF8)) {
    if (access(path_.c_str(), F_OK) == 0) {
      log("UserDefault: %s is unreadable (%s); keeping it as %s.bad", path_.c_str(),
          doc.ErrorDesc(), path_.c_str());
      rename(path_.c_str(), (path_ + ".bad").c_str());
    }
    return;
  }
  TiXmlElement* root = doc.RootElement();
  if (!root || strcmp(root->Value(), kRoot) != 0) return;
  for (TiXmlElement* e = root->FirstChildElement(kEntry); e; e = e->NextSiblingElement(kEntry)) {
    const char* key = e->Attribute("key");
    if (!key) continue;
    const char* text = e->GetText();
    values_[key] = text ? text : "";
  }
}

bool UserDefault::find(const char* key, std::string& value) {
  if (!key) return false;
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return false;
  value = it->second;
  return true;
}

void UserDefault::store(const char* key, std::string value) {
  if (!key) return;
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = values_.find(key);
  if (it != values_.end() && it->second == value) return;
  values_[key] = std::move(value);
  writeFile(false);
}

// Writes the whole store to a temporary file and renames it over the old
// one, so a crash at any point leaves either the old or the new file whole.
// Caller holds mutex_.
bool UserDefault::writeFile(bool durable) {
  TiXmlDocument doc;
  doc.LinkEndChild(new TiXmlDeclaration("1.0", "utf-8", ""));
  TiXmlElement* root = new TiXmlElement(kRoot);
  doc.LinkEndChild(root);
  for (const auto& [key, value] : values_) {
    TiXmlElement* e = new TiXmlElement(kEntry);
    e->SetAttribute("key", key.c_str());
    e->LinkEndChild(new TiXmlText(value.c_str()));
    root->LinkEndChild(e);
  }
  TiXmlPrinter printer;
  doc.Accept(&printer);
  std::string bytes = printer.CStr();

  std::string tmp = path_ + ".tmp";
  // 0600: the store holds the device's private key.
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    log("UserDefault: cannot write %s: errno %d", tmp.c_str(), errno);
    return false;
  }
  fchmod(fd, 0600);
  bool ok = writeAllFd(fd, bytes) && (!durable || fsync(fd) == 0);
  ok = (close(fd) == 0) && ok;
  if (!ok) {
    log("UserDefault: write of %s failed: errno %d", tmp.c_str(), errno);
    unlink(tmp.c_str());
    return false;
  }
  if (gBeforeRename) gBeforeRename();
  if (rename(tmp.c_str(), path_.c_str()) != 0) {
    log("UserDefault: rename to %s failed: errno %d", path_.c_str(), errno);
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

bool UserDefault::flush() {
  std::lock_guard<std::mutex> guard(mutex_);
  return writeFile(true);
}

bool UserDefault::getBoolForKey(const char* key, bool defaultValue) {
  std::string v;
  if (!find(key, v)) return defaultValue;
  return v == "true" || v == "1";
}

int UserDefault::getIntegerForKey(const char* key, int defaultValue) {
  std::string v;
  if (!find(key, v)) return defaultValue;
  return static_cast<int>(strtol(v.c_str(), nullptr, 10));
}

float UserDefault::getFloatForKey(const char* key, float defaultValue) {
  return static_cast<float>(getDoubleForKey(key, defaultValue));
}

double UserDefault::getDoubleForKey(const char* key, double defaultValue) {
  std::string v;
  if (!find(key, v)) return defaultValue;
  return strtod(v.c_str(), nullptr);
}

std::string UserDefault::getStringForKey(const char* key, const std::string& defaultValue) {
  std::string v;
  return find(key, v) ? v : defaultValue;
}

void UserDefault::setBoolForKey(const char* key, bool value) { store(key, value ? "true" : "false"); }

void UserDefault::setIntegerForKey(const char* key, int value) { store(key, std::to_string(value)); }

void UserDefault::setFloatForKey(const char* key, float value) { setDoubleForKey(key, value); }

void UserDefault::setDoubleForKey(const char* key, double value) {
  char buf[64];
  snprintf(buf, sizeof buf, "%.17g", value);
  store(key, buf);
}

void UserDefault::setStringForKey(const char* key, const std::string& value) { store(key, value); }

void UserDefault::deleteValueForKey(const char* key) {
  if (!key) return;
  std::lock_guard<std::mutex> guard(mutex_);
  if (values_.erase(key)) writeFile(false);
}

}  // namespace cocos2d
