// Whole-file reads through the engine's resource look-up, and the existence
// test and removal of a path. No state of their own; any thread.
#pragma once

#include <string>

bool fileExists(const std::string& path);
bool removeFile(const std::string& path);
// The whole file at exactly this path (no resource look-up); *ok, when
// given, says whether it could be opened and read to its end.
std::string readLocalFile(const std::string& path, bool* ok = nullptr);
// The whole file through the engine's resource look-up; "" when unreadable.
std::string readTextFile(const std::string& path);
// The whole file (resolved through the engine's look-up) opened with the
// given fopen mode, as a new[]-allocated array the caller delete[]s; size is
// the number of bytes read. Null (size 0) when the file cannot be opened or
// measured. An empty file gives a zero-length array.
unsigned char* readFileData(const std::string& path, const std::string& mode, int& size);
