// What the owner of an upload made of it once its data connection closed:
// kept (the server then answers 226 and the camera may delete its copy), or
// why not, so that the camera is told with the standard refusal and keeps
// its file for another try.
#pragma once

enum class FtpStoreResult {
  kKept,        // written, closed and handed on: 226
  kNoSpace,     // the disk is full: 452, the camera tries again later
  kLocalError,  // no descriptor, no memory, a failed write: 451, likewise
  kTooLarge,    // over the size cap: 552, no later try can fit
  kRefused,     // nobody to keep it for (the user names no camera): 550
};
