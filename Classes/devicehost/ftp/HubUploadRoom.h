// How much of its disk the hub may take for the signed-in account's
// cameras, counted from what really lies there, and the log's word on it.
//
// Two rules, each on real figures read from the disk at the moment asked:
// - Recordings that wait for the service (kept because the link did not
//   take them, or set aside because the service refused them for good)
//   stay within their share of the disk: a quarter of the space free to
//   them. While some wait, the service is not taking them, so what is
//   under way (uploads and whole uploads not yet sent or kept, at the
//   bytes they hold) counts towards that share too.
// - The disk keeps free what the desktop needs (a twentieth of it, at most
//   1 GiB): the hub's uploads and conversions never take that. Each byte
//   of an upload needs a byte of recording beside it while it is
//   converted, so an upload holds twice what it has written, and a whole
//   upload what its conversion still has to write. A new upload is let in
//   when the rest of the disk takes twice the camera's typical clip (the
//   median of its last few kept), or twice one growth step for a camera
//   with none kept since the start; an upload under way asks again at each
//   step, and one the disk cannot take is cut off (452) and deleted.
// Nothing is counted at a guess: an upload admitted together with others
// counts what it has written, not what it might write.
//
// Another account's uploads and recordings take disk, so they lower the
// free space, but they are not this account's to send and never count
// against its share.
//
// Threads: the FTP server's command thread asks at each STOR, its poll
// thread as an upload grows, the service's worker thread before
// conversions and at each step. The refusal state and the clip sizes are
// under mutex_; the disk is read outside it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "devicehost/ftp/FtpUploadFolder.h"

class HubUploadRoom {
 public:
  // Waiting recordings stay within 1/kSpoolShare of the space free to them.
  static constexpr int64_t kSpoolShare = 4;
  // The desktop keeps 1/kReserveShare of the disk free (5%, as file systems
  // keep for their own owner), at most kMaxReserveBytes.
  static constexpr int64_t kReserveShare = 20;
  static constexpr int64_t kMaxReserveBytes = 1LL << 30;
  // An upload asks again each time it has written this much more. What is
  // granted is not on the disk yet, so uploads under way may overrun the
  // room by twice this each: 16 of them stay within the desktop's share of
  // any disk from 160 MiB up, and past that the disk's own "full" still
  // refuses them.
  static constexpr int64_t kStepBytes = static_cast<int64_t>(FtpUploadFolder::kGrowthStep);
  // A camera's typical clip is the median of its last few kept.
  static constexpr size_t kClipsPerCamera = 5;
  static constexpr size_t kCamerasKept = 256;

  struct Hooks {
    // The most waiting recordings may hold; unset: their share above.
    std::function<int64_t()> spoolShareBytes;
    // Bytes free on the upload folder's disk; unset: asked of the disk.
    std::function<int64_t()> freeBytes;
    // The size of that disk; unset: asked of the disk.
    std::function<int64_t()> diskBytes;
  };

  // What lies in the upload folder and the spools, by whose it is.
  struct Held {
    int64_t waiting = 0;    // the account's kept recordings, sent later
    int64_t setAside = 0;   // and those the service refused for good
    int64_t underWay = 0;   // its uploads and whole uploads not yet sent or kept
    int64_t toWrite = 0;    // what their conversions still have to write
    int64_t written = 0;    // and what they have written
    int pieces = 0;         // uploads and whole uploads under way
    std::map<int, int64_t> others;  // by account: what waits for it to sign in
  };

  // uploadFolder: where uploads and whole uploads lie; unsentFolder: the
  // folder of the spools, one sub-folder per account.
  HubUploadRoom(std::string uploadFolder, std::string unsentFolder, Hooks hooks);

  // Whether a new upload of camera may begin (its STOR); a change of the
  // answer is logged once, with the cause and its figures.
  bool admits(int account, int camera);
  // Whether an upload under way may grow from sizeNow to sizeAfter bytes.
  bool letsGrow(int account, uint64_t sizeNow, uint64_t sizeAfter);
  // An upload of camera was kept whole.
  void noteKept(int camera, int64_t bytes);
  // The room conversions may write into: free space less the desktop's;
  // INT64_MAX when the disk cannot be asked.
  int64_t conversionRoom();
  // Worker thread, each step: the end of a refusal is said when room comes
  // back, not at the next STOR.
  void recheck(int account);
  bool refusing();

  Held held(int account) const;
  // The median of the camera's last kept clips; 0 when none since the start.
  int64_t typicalClip(int camera);

 private:
  enum class Refusal { kNone, kUntilSent, kSetAside, kUnderWay, kDiskFull };
  struct Disk {
    int64_t free = -1;  // -1: the disk cannot be asked
    int64_t reserve = 0;
  };
  // Whether an upload that needs that much may begin (see admits).
  bool decide(int account, int64_t need);
  Disk disk() const;
  // Whether the disk could not take need even once the work under way has
  // ended: "nearly full" is said only then.
  static bool fullOnceEnded(const Held& held, const Disk& disk, int64_t need);
  int64_t spoolShare(const Disk& disk, int64_t spool) const;
  // Records the answer; logs it when it changed.
  bool settle(Refusal refusal, const Held& held, const Disk& disk, int64_t need);

  const std::string uploadFolder_;
  const std::string unsentFolder_;
  const Hooks hooks_;

  std::mutex mutex_;
  Refusal refusal_ = Refusal::kNone;            // under mutex_
  int64_t refusedNeed_ = 0;                     // under mutex_: what the refused upload needed
  bool cutOffSaid_ = false;                     // under mutex_: until an upload is kept
  std::map<int, std::deque<int64_t>> clips_;    // under mutex_: by camera, oldest first
};
