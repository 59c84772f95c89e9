// Fuzzes the FTP control connection's reading: bytes cut into lines at any
// place, each line read into a command record that must stay within its
// bounds and carry no line ending.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "devicehost/ftp/FtpCommandTable.h"
#include "devicehost/ftp/FtpLineSplitter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FtpLineSplitter splitter;
  std::vector<std::string> lines;
  // The first byte chooses where the input is cut, as reads may cut it.
  size_t cut = size > 0 ? data[0] % (size + 1) : 0;
  const char* text = reinterpret_cast<const char*>(data);
  bool ok = splitter.feed(text, cut, lines) && splitter.feed(text + cut, size - cut, lines);
  for (const std::string& line : lines) {
    if (line.size() > FtpLineSplitter::kMaxLine || line.find('\n') != std::string::npos) __builtin_trap();
    FtpCommand command = FtpCommandTable::parse(line);
    if (command.word.size() > FtpCommandTable::kMaxWord) __builtin_trap();
    if (command.code < -1 || command.code >= FtpCommandTable::kCount) __builtin_trap();
    if (command.code >= 0 && command.word != FtpCommandTable::entry(command.code).name) __builtin_trap();
    if (command.argument.size() > line.size()) __builtin_trap();
    for (char c : command.word) {
      if (c >= 'a' && c <= 'z') __builtin_trap();
    }
  }
  if (!ok && !splitter.overflowed()) __builtin_trap();
  return 0;
}
