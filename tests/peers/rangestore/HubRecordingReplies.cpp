/*
 * Builds the replies a hub gives for a stored recording, each a short JSON text followed by raw
 * bytes of the file. Playback and thumbnail both open the recording with FmFileReader and return
 * an empty list if that fails.
 */
#include "rangestore/HubRecordingReplies.h"

#include "core/media/FmFileReader.h"

namespace hubreplies {

namespace {

// extra is pasted in as it is and so must begin with a comma; the file name is not escaped.
std::string recordReply(const std::string& fileName, int command, const std::string& extra) {
  return "{\"fileName\":\"" + fileName + "\",\"command\":" + std::to_string(command) + extra + "}";
}

}  // namespace

// The length prefix is a single byte, so the JSON may be at most 255 bytes long.
std::string body(const std::string& json, const std::string& payload) {
  return std::string(1, static_cast<char>(json.size())) + json + payload;
}

std::vector<std::string> playback(const std::string& file, const std::string& headerKey,
                                  const std::string& fileName, int from, int step,
                                  size_t chunkSize) {
  std::vector<std::string> out;
  FmFileReader reader;
  if (reader.open(file, headerKey) != FmFileReader::Status::kOk) return out;
  out.push_back(body(recordReply(fileName, 5, ""), file.substr(0, 708)));
  std::vector<std::string> units;
  std::vector<bool> keys;
  for (const auto& s : reader.segments()) {
    // With from 10 and step 5, segments at seconds 10, 15 and 20 pass and 12 does not. step must
    // not be 0.
    if (static_cast<int>(s.second) < from || (static_cast<int>(s.second) - from) % step != 0) continue;
    units.push_back(reader.keyUnit(s));
    keys.push_back(true);
    // Only step 1 sends the chains; larger steps send key units alone.
    if (step != 1) continue;
    std::string chain = reader.chain(s);
    // A chain of 2500 bytes in chunks of 1000 gives 1000, 1000 and 500. chunkSize must be above 0,
    // or the loop never ends.
    for (size_t at = 0; at < chain.size(); at += chunkSize) {
      units.push_back(chain.substr(at, chunkSize));
      keys.push_back(false);
    }
  }
  for (size_t i = 0; i < units.size(); ++i) {
    std::string extra = std::string(",\"iskey\":") + (keys[i] ? "true" : "false");
    // Only the last unit carries the end mark, so all are collected first. If no segment matched,
    // the header reply stands alone.
    if (i + 1 == units.size()) extra += ",\"playend\":1";
    out.push_back(body(recordReply(fileName, 4, extra), units[i]));
  }
  return out;
}

std::vector<std::string> thumbnail(const std::string& file, const std::string& headerKey,
                                   const std::string& fileName, int second) {
  std::vector<std::string> out;
  FmFileReader reader;
  if (reader.open(file, headerKey) != FmFileReader::Status::kOk) return out;
  // Takes the first listed segment at or after the second; past the last one the list stays empty.
  for (const auto& s : reader.segments())
    if (static_cast<int>(s.second) >= second) {
      out.push_back(body(recordReply(fileName, 6, ",\"iskey\":true"), reader.keyUnit(s)));
      break;
    }
  return out;
}

}  // namespace hubreplies
