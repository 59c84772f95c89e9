// How much of its disk the hub may take for the signed-in account's
// cameras, counted from what really lies there, and the log's word on it.
//
// Two rules, each on real figures read from the disk at the moment asked:
// - Recordings that wait for the service (kept because the link did not
//   take them, or set aside because the service refused them) stay within
//   their share of the disk: a quarter of the space free to them. They
//   limit a camera's uploads only while what that camera brings would wait
//   beside them, and each camera only by what is its to answer for:
//   - while the service refuses the new recordings of that camera (its
//     "no" to one, none of its taken since, kept on the disk across starts;
//     never its "no" to old ones, one by one), that camera's alone, by its own kept
//     recordings, waiting and set aside, against its part of the share:
//     the share split evenly among the refused cameras that hold some.
//     However many it refuses at once, and however often the program
//     starts, what they keep stays within the share, and none is held
//     back for another's recordings, nor the cameras it takes for theirs;
//   - while the service as a whole is not taking recordings (its last word
//     was "try later", or, while recordings wait, it has not answered since
//     the start or the sign-in; its "yes" to an upload's announcement, a
//     take or a "no" is an answer and counts at once), every other camera,
//     by what waits of the cameras it does not refuse: a refused camera's
//     recordings, set aside or waiting, never take the others' room.
//   What is under way (uploads and whole uploads not yet sent or kept, at
//   the bytes they hold) counts towards the share too. While the service
//   takes a camera's recordings they drain, and the disk rule alone lets
//   it in. A held camera's way out does not pass through its uploads: its
//   kept recordings are offered again every few minutes (SpoolAside), and
//   a take of any of them ends the hold at the camera's next STOR.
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
// counts what it has written, not what it might write. An upload under way
// whose recording would wait is cut off (452) as it grows past their share
// too, so what waits stays within it, give or take one growth step an
// upload. A cut-off teaches the room: the size the
// upload reached, with the step it asked for, stands for that camera's
// clip until one of its uploads is kept, so its retry (the same clip) is
// refused at the STOR while the room stays short, not let in to be cut off
// at the same point again.
//
// The figures of what the hub holds come from the owner's running totals
// (Held), never from a listing of the folders: the checks run at each STOR
// and at each growth step of every upload, and thousands of recordings may
// wait after an outage. Those totals follow what the hub writes and
// deletes, not a recording deleted by hand: before the share begins to
// refuse (once a refusal, or once a camera is shut, never at each STOR),
// the owner checks them against the disk (Recount) and the room judges
// again on what it says. A refusal is said once as it begins and once as
// it ends: for all cameras, or for the one camera shut.
// Another account's uploads and recordings take disk, so they lower the
// free space, but they are not this account's to send and never count
// against its share.
//
// Threads: the FTP server's command thread asks at each STOR, its poll
// thread as an upload grows, the service's worker thread before
// conversions and at each step. The refusal state and the clip sizes are
// under mutex_; the disk is read, and the owner's totals recounted,
// outside it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "devicehost/cloud/DiskSpace.h"
#include "devicehost/ftp/FtpUploadFolder.h"

class HubUploadRoom {
 public:
  // Waiting recordings stay within 1/kSpoolShare of the space free to them.
  static constexpr int64_t kSpoolShare = 4;
  // An upload asks again each time it has written this much more. What is
  // granted is not on the disk yet, so uploads under way may overrun the
  // room by twice this each: 16 of them stay within the desktop's share of
  // any disk from 160 MiB up, and past that the disk's own "full" still
  // refuses them.
  static constexpr int64_t kStepBytes = static_cast<int64_t>(FtpUploadFolder::kGrowthStep);
  // A camera's typical clip is the median of its last few kept.
  static constexpr size_t kClipsPerCamera = 5;
  static constexpr size_t kCamerasKept = 256;
  // While a refusal for the share stands, the owner's totals are checked
  // against the disk once in this many worker steps (a minute): recordings
  // deleted or moved away by a person's hand must be seen. A stat per
  // recording once a minute.
  static constexpr int kRecountSteps = 60;

  struct Hooks {
    // The most waiting recordings may hold; unset: their share above.
    std::function<int64_t()> spoolShareBytes;
    // Bytes free on the upload folder's disk; unset: asked of the disk.
    std::function<int64_t()> freeBytes;
    // The size of that disk; unset: asked of the disk.
    std::function<int64_t()> diskBytes;
  };

  // What the signed-in account holds on the disk, from the owner's running
  // totals, and whether the service takes its recordings now.
  struct Held {
    int64_t waiting = 0;    // kept recordings, sent later
    int64_t setAside = 0;   // and those the service refused, offered again later
    int64_t underWay = 0;   // uploads and whole uploads not yet sent or kept
    int64_t toWrite = 0;    // what their conversions still have to write
    int64_t written = 0;    // and what they have written
    int pieces = 0;         // uploads and whole uploads under way
    // The service as a whole is not taking recordings now (its last word
    // was "try later", or, while recordings wait, it has not answered since
    // the start or the sign-in): what is under way will wait beside what
    // waits.
    bool serviceRefusing = false;
    // Why, for the log: "try later" (or no answer in time), or nothing yet
    // since the start or the sign-in.
    enum class Said { kTryLater, kNothingYet };
    Said said = Said::kTryLater;
    // The cameras whose new recordings the service refuses (its "no" to
    // one, none of theirs taken since), with what each has kept, waiting and set
    // aside: what they bring would wait, whatever it does with the
    // others'.
    struct Refused {
      int64_t kept = 0;
      int64_t setAside = 0;
    };
    std::map<int, Refused> refused;
    // Of waiting, what those cameras' recordings hold: not the others'
    // to wait beside.
    int64_t refusedWaiting = 0;
  };
  // The same figures once the owner has checked its running totals
  // against the disk; unset where there is nothing to check.
  using Recount = std::function<Held()>;

  // uploadFolder: where uploads and whole uploads lie (its disk is the one
  // asked); unsentFolder: the folder of the spools, named in the log.
  HubUploadRoom(std::string uploadFolder, std::string unsentFolder, Hooks hooks);

  // Whether a new upload of camera may begin (its STOR); a change of the
  // answer is logged once, with the cause and its figures.
  bool admits(const Held& held, int camera, const Recount& recount = {});
  // Whether an upload of camera under way may grow from sizeNow to
  // sizeAfter bytes; when not, sizeAfter stands for the camera's clip.
  bool letsGrow(const Held& held, int camera, uint64_t sizeNow, uint64_t sizeAfter, const Recount& recount = {});
  // An upload of camera was kept whole.
  void noteKept(int camera, int64_t bytes);
  // The room conversions may write into: free space less the desktop's;
  // INT64_MAX when the disk cannot be asked.
  int64_t conversionRoom() const;
  // Worker thread, each step: the end of a refusal is said when room comes
  // back, not at the next STOR; recount is asked every kRecountSteps steps
  // of a refusal for the share.
  void recheck(const Held& held, const Recount& recount = {});
  bool refusing();
  // The cameras held to the share on their own now.
  std::set<int> shutCameras();

  // The median of the camera's last kept clips, or what an upload cut off
  // since had reached, if larger; 0 when neither.
  int64_t typicalClip(int camera);

 private:
  // kUntilSent shuts every camera; kCameraShut only the camera that asked
  // (its recordings refused, what waits past the share), kept apart from
  // the hub's own answer.
  enum class Refusal { kNone, kUntilSent, kCameraShut, kUnderWay, kDiskFull };
  using Disk = DiskSpace;
  // What a new upload asks for: the disk it needs beside it (the upload
  // and its recording), and the clip it will add to what waits.
  struct Ask {
    int64_t need = 0;
    int64_t clip = 0;
    int camera = 0;
  };
  // What a camera's uploads have shown of its clip.
  struct Clips {
    std::deque<int64_t> kept;  // oldest first
    int64_t cutAt = 0;         // reached by an upload cut off since the last kept
  };
  // Whether an upload that asks that may begin (see admits).
  bool decide(const Held& held, Ask ask, const Recount& recount);
  // Why such an upload would be refused now; kNone: it would not.
  Refusal judge(const Held& held, const Disk& disk, Ask ask) const;
  // What an upload of camera would wait beside, and the share that bounds
  // it: the camera's own kept recordings and its part of the share while
  // the service refuses that camera's recordings; what waits of the
  // cameras it does not refuse and the whole share while it takes none;
  // nothing otherwise (bytes -1).
  struct Pile {
    int64_t bytes = -1;
    int64_t setAside = 0;
    int64_t share = 0;
    int sharedBy = 1;  // the cameras whose recordings it refuses, holding some, that split the share
    bool ownRefused = false;
  };
  Pile pileOf(const Held& held, const Disk& disk, int camera) const;
  // Whether an upload of camera under way takes what waits past its share.
  bool pastShare(const Held& held, const Disk& disk, int camera) const;
  // What waits of the cameras whose recordings the service does not refuse.
  static int64_t othersWaiting(const Held& held) { return held.waiting - held.refusedWaiting; }
  // Whether the service as a whole takes no recordings now, with some of
  // the cameras it does not refuse waiting.
  static bool outage(const Held& held) { return held.serviceRefusing && othersWaiting(held) > 0; }
  static bool forShare(Refusal refusal) { return refusal == Refusal::kUntilSent || refusal == Refusal::kCameraShut; }
  // Whether the share may refuse on totals not checked since it last
  // began to: true at most once a refusal, or once a camera is shut (for
  // cut-offs, once a flood).
  bool recountDue(bool cutOff, int camera);
  // The log's word on why what camera brings would wait, and the figures
  // judged.
  static std::string notTaking(const Held& held, int camera);
  std::string judged(const Held& held, const Disk& disk, int camera) const;
  Disk disk() const;
  // An upload of camera was cut off on its way to reached bytes.
  void noteCutOff(int camera, uint64_t reached);
  // Under mutex_: the camera's, made when missing (the map is bounded).
  Clips& clipsLocked(int camera);
  // True for the first cut-off since an upload was kept: a flood's
  // cut-offs are said once.
  bool firstCutOff();
  // Whether the disk could not take need even once the work under way has
  // ended: "nearly full" is said only then.
  static bool fullOnceEnded(const Held& held, const Disk& disk, int64_t need);
  int64_t spoolShare(const Disk& disk, const Held& held) const;
  static int64_t freeToRecordings(const Disk& disk, const Held& held);
  // Records the answer; logs it when it changed.
  bool settle(Refusal refusal, const Held& held, const Disk& disk, Ask ask);
  // The camera's own shut begins (said once) or ends (said once).
  void shut(const Held& held, const Disk& disk, Ask ask);
  void open(int camera, const Held& held, const Disk& disk);
  // Worker step: the shut cameras whose uploads would be let in again.
  void recheckShut(const Held& held);

  const std::string uploadFolder_;
  const std::string unsentFolder_;
  const Hooks hooks_;

  std::mutex mutex_;
  Refusal refusal_ = Refusal::kNone;            // under mutex_
  Ask refused_;                                 // under mutex_: what the refused upload asked
  bool cutOffSaid_ = false;                     // under mutex_: until an upload is kept
  int stepsSinceRecount_ = 0;                   // under mutex_: of a refusal for the share
  std::map<int, Clips> clips_;                  // under mutex_: by camera
  std::set<int> shut_;                          // under mutex_: cameras held to the share on their own
};
