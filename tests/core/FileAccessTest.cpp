/*
 * Checks the file helpers against real files in a temporary directory: whole binary contents come
 * back, failures give an empty string or a null pointer, and bare names resolve through the
 * cocos2d search paths. Buffers from readFileData belong to the caller and are freed with
 * delete[].
 */
#include "core/base/FileAccess.h"

#include <string>

#include <gtest/gtest.h>

#include "cocos2d.h"
#include "support/TempDir.h"

using std::string_literals::operator""s;

TEST(FileAccess, FilesExistReadAndRemove) {
  testsupport::TempDir dir;
  std::string path = dir.file("data.bin");
  // The s literal keeps the embedded zero byte, which a plain C string would end at.
  std::string bytes = "ab\0cd\xff"s;
  ASSERT_TRUE(testsupport::writeFile(path, bytes));
  EXPECT_TRUE(fileExists(path));
  EXPECT_TRUE(fileExists(dir.path()));
  EXPECT_EQ(readTextFile(path), bytes);

  int size = -1;
  unsigned char* data = readFileData(path, "rb", size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), static_cast<size_t>(size)), bytes);
  delete[] data;

  ASSERT_TRUE(testsupport::writeFile(dir.file("empty"), ""));
  data = readFileData(dir.file("empty"), "rb", size);
  // An empty file gives a buffer with size 0, which sets it apart from a missing file's null.
  EXPECT_NE(data, nullptr);
  EXPECT_EQ(size, 0);
  delete[] data;

  EXPECT_TRUE(removeFile(path));
  EXPECT_FALSE(fileExists(path));
  EXPECT_FALSE(removeFile(path));
  EXPECT_EQ(readTextFile(path), "");
  // Starts nonzero to show that a failed read resets the size itself.
  size = 5;
  EXPECT_EQ(readFileData(path, "rb", size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(readFileData(dir.path(), "rb", size), nullptr);
}

TEST(FileAccess, ReadFileDataResolvesSearchPaths) {
  testsupport::TempDir dir;
  ASSERT_TRUE(testsupport::writeFile(dir.file("seed.pem"), "PEM"));
  cocos2d::FileUtils::getInstance()->addSearchPath(dir.path(), true);
  int size = 0;
  unsigned char* data = readFileData("seed.pem", "rb", size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), static_cast<size_t>(size)), "PEM");
  delete[] data;
  EXPECT_EQ(readTextFile("seed.pem"), "PEM");
}
