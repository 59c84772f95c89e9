/*
 * Runs the program from start-up to window close and answers questions about the desktop it runs
 * on. run() lets the delegate set up the Director and its view, then repeats input, frame and wait
 * until the window is closed. The language calls derive a two-letter code from the locale
 * environment, and openURL() checks an address before starting a separate program with it.
 * getInstance() relies on the constructor and destructor keeping one static pointer.
 */
#include "platform/Application.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/Director.h"
#include "base/Log.h"
#include "base/MainLoopWake.h"
#include "platform/GLView.h"

extern char** environ;

namespace cocos2d {

Application* Application::instance_ = nullptr;

namespace {

std::string& urlOpener() {
  static std::string program = "xdg-open";
  return program;
}

std::string languageEnv() {
  // The first variable that is set and not empty wins, in the order POSIX gives them.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) return v;
  }
  return "en";
}

}  // namespace

Application::Application() { instance_ = this; }

Application::~Application() {
  // Clears only its own entry, so a newer Application that took over the pointer stays registered.
  if (instance_ == this) instance_ = nullptr;
}

Application* Application::getInstance() { return instance_; }

void Application::setUrlOpenerForTest(const std::string& program) { urlOpener() = program; }

void Application::setAnimationInterval(float interval) { Director::getInstance()->setAnimationInterval(interval); }

LanguageType Application::getCurrentLanguage() {
  std::string code = getCurrentLanguageCode();
  if (code == "zh") return LanguageType::CHINESE;
  if (code == "ja") return LanguageType::JAPANESE;
  if (code == "fr") return LanguageType::FRENCH;
  if (code == "it") return LanguageType::ITALIAN;
  if (code == "de") return LanguageType::GERMAN;
  if (code == "es") return LanguageType::SPANISH;
  if (code == "nl") return LanguageType::DUTCH;
  if (code == "ru") return LanguageType::RUSSIAN;
  if (code == "ko") return LanguageType::KOREAN;
  if (code == "hu") return LanguageType::HUNGARIAN;
  if (code == "pt") return LanguageType::PORTUGUESE;
  if (code == "ar") return LanguageType::ARABIC;
  if (code == "nb" || code == "no") return LanguageType::NORWEGIAN;
  if (code == "pl") return LanguageType::POLISH;
  if (code == "tr") return LanguageType::TURKISH;
  if (code == "uk") return LanguageType::UKRAINIAN;
  if (code == "ro") return LanguageType::ROMANIAN;
  if (code == "bg") return LanguageType::BULGARIAN;
  // A code without an entry falls back to English: sv_SE gives "sv" from getCurrentLanguageCode()
  // but ENGLISH here.
  return LanguageType::ENGLISH;
}

const char* Application::getCurrentLanguageCode() {
  // Keeps the returned pointer valid until the next call on the same thread.
  static thread_local std::string code;
  std::string env = languageEnv();
  code = env.substr(0, 2);
  for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Locale names that are no language end as "en": C is too short, C.UTF-8 is cut to "c." and
  // POSIX to "po".
  if (code.size() != 2 || !std::isalpha(static_cast<unsigned char>(code[0])) || code == "c." || code == "po") {
    code = "en";
  }
  return code.c_str();
}

bool Application::openURL(const std::string& url) {
  std::string lower = url.substr(0, 8);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) {
    log("openURL: refused (only http and https addresses are opened)");
    return false;
  }
  // The cast keeps UTF-8 bytes from 0x80 up out of the test where char is signed.
  if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
    log("openURL: refused (control characters in the address)");
    return false;
  }
  const std::string& program = urlOpener();
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
    log("openURL: cannot start %s", program.c_str());
    return false;
  }
  // The launcher hands over to the browser and exits at once; reap it so no
  // zombie stays behind.
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int Application::run() {
  initGLContextAttrs();
  if (!applicationDidFinishLaunching()) return 0;
  Director* director = Director::getInstance();
  GLView* view = director->getOpenGLView();
  if (!view) {
    log("Application: no view after start-up");
    return 1;
  }
  // The reference keeps the view usable in the loop and for the shutdown below even if the
  // Director lets go of it.
  view->retain();
  using Clock = std::chrono::steady_clock;
  while (!view->windowShouldClose()) {
    // The deadline counts from here, so work shortens the wait: at 1/60 s, 5 ms of work leaves
    // about 11.7 ms.
    auto start = Clock::now();
    view->pollEvents();
    director->mainLoop();
    // The rest of the frame interval, cut short when another thread has a
    // new picture: it is drawn now, not up to a whole interval later.
    auto budget = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<float>(director->getAnimationInterval()));
    MainLoopWake::instance().waitUntil(start + budget);
  }
  director->reset();
  director->setOpenGLView(nullptr);
  view->release();
  return 0;
}

}  // namespace cocos2d
