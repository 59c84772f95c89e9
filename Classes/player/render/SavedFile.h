// A file being saved: written under a hidden temporary name in its folder
// and given its own name only by a clean commit, so nobody finds half a
// file under that name; a failed or abandoned one is removed. The first
// failure sticks: later writes fail at once and error() keeps its errno.
// One thread at a time.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

class SavedFile {
 public:
  SavedFile() = default;
  SavedFile(const SavedFile&) = delete;
  SavedFile& operator=(const SavedFile&) = delete;
  // Removes the temporary file unless it was committed.
  virtual ~SavedFile();

  // Creates the folder when it is missing, then a temporary file in it
  // that no other writer shares, locked from before it has a name until
  // that name is gone. False with error() set.
  bool open(const std::string& folder);
  // Removes the temporary files of saves that never ended (the program
  // crashed or was killed while saving) from folder: only files of this
  // class's own naming whose lock no live writer holds. Returns how many.
  static int removeStale(const std::string& folder);
  // Whether a file name is of this class's temporary naming.
  static bool isTemporaryName(const std::string& name);
  bool write(const uint8_t* data, size_t size);
  // As lseek; -1 with error() set.
  int64_t seek(int64_t offset, int whence);
  int64_t size() const { return size_; }
  // Flushes to the disk, names the file name (an extension included) in
  // the folder, or "name (2)" and on when that is taken, and closes it.
  bool commit(const std::string& name);
  void discard();

  bool failed() const { return error_ != 0; }
  int error() const { return error_; }
  const std::string& folder() const { return folder_; }
  // The committed file's path; empty before.
  const std::string& path() const { return path_; }
  // While open: the temporary file's path.
  const std::string& temporaryPath() const { return temporary_; }

 protected:
  // The one call that puts bytes on the disk: as write(2) (tests make it
  // fail as a full disk does).
  virtual ssize_t writeSome(int fd, const uint8_t* data, size_t size);
  // As open(2) with O_TMPFILE: a file in the folder that has no name yet;
  // -1 with errno set where the file system has none (tests make it so).
  virtual int openUnnamed(const std::string& folder);
  // Runs where another process may act on the folder between two steps
  // of a save (tests run a starting copy's sweep there).
  virtual void betweenSteps() {}

 private:
  bool fail(int error);
  // The two ways to a locked temporary file: the descriptor, or -1 with
  // errno set.
  int createUnnamed(const std::string& folder, std::string* path);
  int createNamed(const std::string& folder, std::string* path);
  bool nameFile(const std::string& name);

  int fd_ = -1;
  int error_ = 0;
  int64_t size_ = 0;
  std::string folder_;
  std::string temporary_;
  std::string path_;
};
