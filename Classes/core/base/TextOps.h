// Splitting, replacing, trimming and comparing texts. No state of their own;
// any thread. Texts are byte strings and may hold any byte, zero included;
// UTF-8 and GBK characters pass through byte by byte.
#pragma once

#include <string>
#include <vector>

// Pieces between delimiters, empty ones kept; a trailing delimiter gives a
// trailing empty piece, "" gives one empty piece. An empty delimiter gives
// the text as its only piece.
std::vector<std::string> splitString(const std::string& text, const std::string& delimiter);
// Every occurrence of search replaced. Text produced by a replacement is not
// searched again, so a replacement containing the search text terminates;
// an empty search leaves the text unchanged.
std::string replaceAll(const std::string& text, const std::string& search,
                       const std::string& replacement);
// Without leading and trailing 0x20 (tabs and line ends stay).
std::string trimSpaces(const std::string& text);
// Up to, not including, the last "."; "" when there is no ".".
std::string removeFileExtension(const std::string& name);
// Case-insensitive for A-Z only: bytes of UTF-8 and GBK characters compare
// as they are.
bool startsWithIgnoreCase(const std::string& text, const std::string& prefix);
bool containsIgnoreCase(const std::string& text, const std::string& part);
