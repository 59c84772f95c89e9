/*
 * Turns one command line into a code, an upper-cased word and an argument. parse cuts the word at
 * the first space and looks it up in the table, whose row then decides whether the rest of the
 * line is kept.
 */
#include "devicehost/ftp/FtpCommandTable.h"

namespace {

// Rows stand in the order of the Code enum, since entry and parse use a code as the index; a new
// command goes into both at the same place.
const FtpCommandTable::Entry kTable[FtpCommandTable::kCount] = {
    {0, "ABOR", 0, "Abort transfer: ABOR"},
    {1, "BYE", 0, "Logout or break the connection: BYE"},
    {2, "CDUP", 0, "Change to parent directory: CDUP"},
    {3, "CWD", 1, "Change working directory: CWD [directory-name]"},
    {4, "DELE", 1, "Delete file: DELE file-name"},
    {5, "DIR", 0, "Get directory listing: DIR [path-name]"},
    {6, "HELP", 0, "Show help: HELP [command]"},
    {7, "LIST", 0, "Get directory listing: LIST [path-name]"},
    {8, "MKD", 1, "Make directory: MKD path-name"},
    {9, "NOOP", 0, "Do nothing: NOOP"},
    {10, "PASS", 1, "Supply a user password: PASS password"},
    {11, "PASV", 0, "Set server in passive mode: PASV"},
    {12, "PORT", 1, "Specify the client port number: PORT a0,a1,a2,a3,a4,a5"},
    {13, "PWD", 0, "Get current directory: PWD"},
    {14, "QUIT", 0, "Logout or break the connection: QUIT"},
    {15, "REST", 1, "Set restart transfer marker: REST marker"},
    {16, "RETR", 1, "Get file: RETR file-name"},
    {17, "RMD", 1, "Remove directory: RMD path-name"},
    {18, "RNFR", 1, "Specify old path name of file to be renamed: RNFR file-name"},
    {19, "RNTO", 1, "Specify new path name of file to be renamed: RNTO file-name"},
    {20, "SIZE", 1, "Get filesize: SIZE file-name"},
    {21, "STOR", 1, "Store file: STOR file-name"},
    {22, "SYST", 0, "Get operating system type: SYST"},
    {23, "TYPE", 1, "Set filetype: TYPE [A | I]"},
    {24, "USER", 1, "Supply a username: USER username"},
};

}  // namespace

// code must lie from 0 to kCount - 1: the -1 of an unknown word has no row.
const FtpCommandTable::Entry& FtpCommandTable::entry(int code) { return kTable[code]; }

int FtpCommandTable::lookup(const std::string& upperWord) {
  for (const Entry& e : kTable) {
    if (upperWord == e.name) return e.code;
  }
  return -1;
}

FtpCommand FtpCommandTable::parse(const std::string& line) {
  FtpCommand command;
  size_t space = line.find(' ');
  size_t wordEnd = space == std::string::npos ? line.size() : space;
  for (size_t i = 0; i < wordEnd && i < kMaxWord; ++i) {
    char c = line[i];
    command.word += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  command.code = wordEnd > kMaxWord ? -1 : lookup(command.word);
  // The test for -1 comes first, as it keeps the table from being indexed with it. "LIST /x" loses
  // its path here, its row taking no argument.
  if (command.code < 0 || kTable[command.code].hasArgument == 0 || space == std::string::npos) {
    return command;
  }
  // Only the spaces before the argument go: "RETR   a b" gives "a b".
  size_t from = line.find_first_not_of(' ', space);
  if (from != std::string::npos) command.argument = line.substr(from);
  return command;
}
