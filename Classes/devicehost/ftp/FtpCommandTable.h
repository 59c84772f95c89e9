// The commands the FTP server knows, and the reading of one command line
// into a command record. Lines come from FtpLineSplitter, so they carry no
// line ending.
#pragma once

#include <cstddef>
#include <string>

struct FtpCommand {
  int code = -1;  // the table entry, -1 when the word is not in the table
  std::string word;  // upper-cased
  std::string argument;
};

class FtpCommandTable {
 public:
  struct Entry {
    int code;
    const char* name;
    int hasArgument;
    const char* help;
  };
  enum Code {
    kAbor, kBye, kCdup, kCwd, kDele, kDir, kHelp, kList, kMkd, kNoop, kPass, kPasv, kPort,
    kPwd, kQuit, kRest, kRetr, kRmd, kRnfr, kRnto, kSize, kStor, kSyst, kType, kUser,
    kCount
  };
  // Longer words are no FTP command; what is kept of them is cut here.
  static constexpr size_t kMaxWord = 16;

  static const Entry& entry(int code);
  static int lookup(const std::string& upperWord);
  static FtpCommand parse(const std::string& line);
};
