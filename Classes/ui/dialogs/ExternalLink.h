// The one road from the program to the system browser. Addresses that come
// from the server or a peer are checked here (http or https, no blanks or
// control characters, a bounded length, a plain host) and shown with their
// host for the user to confirm before anything starts; built-in addresses
// open at once. Owns the opener (the engine's by default); UI thread only.
#pragma once

#include <functional>
#include <string>

class ExternalLink {
 public:
  enum class Kind {
    kBuiltIn,  // an address compiled into the program
    kServer,   // an address read from server or peer data
  };
  using Opener = std::function<bool(const std::string& url)>;

  // Longer addresses are refused: no browser needs more, and the text goes
  // into a dialog.
  static constexpr size_t kMaxLength = 2048;

  // True when the address may be handed to the browser at all.
  static bool isAcceptable(const std::string& url);
  // The host of an acceptable address (without user part or port), else "".
  static std::string hostOf(const std::string& url);
  // False when the address is refused (nothing opens, nothing is shown).
  // A server address opens only after the user confirms its host, under
  // `question` (a general "open in the browser?" when empty).
  static bool open(const std::string& url, Kind kind, const std::string& question = "");

  // Tests record what would open; an empty opener restores the engine's.
  static void setOpener(Opener opener);

 private:
  static bool launch(const std::string& url);
};
