/*
 * Reads whole files by two routes: readTextFile and readFileData resolve the path through
 * cocos2d's FileUtils, while the other functions hand it to the C library as it stands.
 */
#include "core/base/FileAccess.h"

#include <unistd.h>

#include <climits>
#include <cstdio>

#include "cocos2d.h"

bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool removeFile(const std::string& path) { return remove(path.c_str()) == 0; }

std::string readTextFile(const std::string& path) {
  return cocos2d::FileUtils::getInstance()->getStringFromFile(path);
}

unsigned char* readFileData(const std::string& path, const std::string& mode, int& size) {
  size = 0;
  std::string full = cocos2d::FileUtils::getInstance()->fullPathForFilename(path);
  FILE* f = fopen(full.c_str(), mode.c_str());
  if (!f) return nullptr;
  // Stays -1 when the seek fails, so the one test below covers a failed seek and a failed ftell
  // alike.
  long length = -1;
  if (fseek(f, 0, SEEK_END) == 0) length = ftell(f);
  if (length < 0 || length > INT_MAX || fseek(f, 0, SEEK_SET) != 0) {
    // A pipe, a folder or a file larger than an int can count.
    fclose(f);
    return nullptr;
  }
  unsigned char* data = new unsigned char[static_cast<size_t>(length)];
  size_t got = fread(data, 1, static_cast<size_t>(length), f);
  fclose(f);
  size = static_cast<int>(got);
  return data;
}

std::string readLocalFile(const std::string& path, bool* ok) {
  std::string bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (ok) *ok = f != nullptr;
  if (!f) return bytes;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  // fread returns 0 at the end of the file and on an error; ferror tells them apart and must run
  // before fclose.
  if (ok) *ok = !ferror(f);
  fclose(f);
  return bytes;
}
