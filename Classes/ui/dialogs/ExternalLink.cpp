/*
 * Vets a web address and passes it to the system browser, either at once or after the user agrees
 * in a dialog. open asks isAcceptable first, which leans on hostOf to parse scheme, host and port;
 * a refused address leaves just a log line with its length. Built-in addresses then go straight to
 * launch, while others reach it from the confirm button's callback.
 */
#include "ui/dialogs/ExternalLink.h"

#include <algorithm>
#include <cctype>

#include "cocos2d.h"
#include "ui/dialogs/PopListView.h"
#include "ui/texts/ExtraTexts.h"

namespace {

// Built on first use and shared by setOpener and launch; an empty function here means the engine's
// openURL.
ExternalLink::Opener& opener() {
  static ExternalLink::Opener installed;
  return installed;
}

std::string lowerPrefix(const std::string& text, size_t n) {
  std::string out = text.substr(0, n);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Length of "http://" or "https://" at the start, 0 for any other scheme.
size_t schemeLength(const std::string& url) {
  if (lowerPrefix(url, 7) == "http://") return 7;
  if (lowerPrefix(url, 8) == "https://") return 8;
  return 0;
}

bool isHostChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
}

}  // namespace

std::string ExternalLink::hostOf(const std::string& url) {
  size_t start = schemeLength(url);
  if (start == 0) return "";
  size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // A user part ("name@") is not where the browser goes; the host after it is.
  size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  size_t colon = authority.find(':');
  std::string host = authority.substr(0, colon);
  if (colon != std::string::npos) {
    std::string port = authority.substr(colon + 1);
    // The limit of five digits also keeps stol within range, so it cannot throw; "host:" with
    // nothing after the colon is refused.
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit)) return "";
    long value = std::stol(port);
    if (value < 1 || value > 65535) return "";
  }
  if (host.empty() || !std::all_of(host.begin(), host.end(), isHostChar)) return "";
  return host;
}

bool ExternalLink::isAcceptable(const std::string& url) {
  if (url.empty() || url.size() > kMaxLength) return false;
  // Blanks and control characters never belong in an address; on the way to
  // a launcher they could split it into further arguments.
  bool clean = std::none_of(url.begin(), url.end(), [](char c) {
    // As a signed char a byte from 0x80 up would be negative and count as a control character.
    unsigned char u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
  });
  return clean && !hostOf(url).empty();
}

bool ExternalLink::open(const std::string& url, Kind kind, const std::string& question) {
  if (!isAcceptable(url)) {
    cocos2d::log("ExternalLink: address refused (%zu bytes)", url.size());
    return false;
  }
  if (kind == Kind::kBuiltIn) return launch(url);
  std::string asked = question.empty() ? ExtraTexts::get(ExtraTexts::kOpenInBrowser) : question;
  // The address is captured by value because the dialog outlives this call.
  PopListView::showConfirm(asked + "\n" + hostOf(url), "", nullptr,
                           [url](cocos2d::Ref*, PopListView::ButtonType) { launch(url); }, nullptr);
  return true;
}

void ExternalLink::setOpener(Opener replacement) { opener() = std::move(replacement); }

bool ExternalLink::launch(const std::string& url) {
  if (opener()) return opener()(url);
  cocos2d::Application* app = cocos2d::Application::getInstance();
  return app && app->openURL(url);
}
