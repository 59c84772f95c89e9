// The name a whole upload is renamed to once its camera is known, so that
// neither a restart nor a sign-in of another account loses whose it is:
//
//   whole-<account>-<camera>-<seconds>-<the upload folder's own name>
//
// account and camera in decimal (at most 9 digits, above 0), seconds since
// the epoch (at most 18 digits, above 0). A conversion writes its output
// beside it under the same name and a "1".
#pragma once

#include <cstdint>
#include <string>

struct WholeUploadName {
  static constexpr const char* kPrefix = "whole-";

  int accountId = 0;
  int cameraId = 0;
  int64_t time = 0;

  // The whole name for an upload's file name (no folder).
  std::string of(const std::string& uploadName) const;
  // False when fileName is no whole upload's name.
  static bool parse(const std::string& fileName, WholeUploadName* out);
  // A conversion's output for a whole upload's name.
  static std::string outputOf(const std::string& wholeName) { return wholeName + "1"; }
};
