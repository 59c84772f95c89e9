#include "gateway/UploadRefusals.h"

#include <cstdio>

#include "gateway/PeerJson.h"

namespace gatewaypeer {

UploadRefusals::UploadRefusals(Rules rules) : rules_(std::move(rules)), random_(rules_.seed) {}

bool UploadRefusals::refuseLocked(int cameraId, int64_t start, std::chrono::steady_clock::time_point now) {
  ++announced_;
  if (rules_.refuseMs > 0) {
    if (until_ == std::chrono::steady_clock::time_point{}) until_ = now + std::chrono::milliseconds(rules_.refuseMs);
    if (now < until_) return true;
  }
  if (rules_.refuseStarts.count(start) || (rules_.refuseCamera != 0 && cameraId == rules_.refuseCamera)) return true;
  if (start < rules_.refuseBefore) return true;
  if (rules_.everyNth > 0 && announced_ % rules_.everyNth == 0) return true;
  // Drawn for every announcement, so that the same seed gives the same
  // answers to the same order of announcements.
  return rules_.percent > 0 && static_cast<int>(random_() % 100) < rules_.percent;
}

void UploadRefusals::attach(GatewayPeer& peer) {
  GatewayPeer::Handler taking = peer.handler(67);
  peer.setHandler(67, [this, taking](GatewayPeer& p, const PeerFrame& f) {
    if (f.payload.size() < 4) return;
    if (f.payload[2] != 0 || f.payload[3] != 0) {
      taking(p, f);
      return;
    }
    const Json::Value header = parse(f.payload.substr(4));
    const int cameraId = number(header, "cameraId");
    const int64_t start = header.isObject() && header["startTime"].isInt64() ? header["startTime"].asInt64() : 0;
    const auto now = std::chrono::steady_clock::now();
    bool refuse = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      refuse = refuseLocked(cameraId, start, now);
      ++(refuse ? counts_.refused : counts_.taken);
      (refuse ? counts_.refusedStarts : counts_.takenStarts).insert(start);
      if (rules_.say && (now - said_ >= std::chrono::seconds(1) || (!refuse && counts_.taken % 100 == 0))) {
        said_ = now;
        fprintf(stderr, "gateway: uploads refused %d, taken %d\n", counts_.refused, counts_.taken);
      }
    }
    if (!refuse) {
      taking(p, f);
      return;
    }
    Json::Value answer;
    answer["sequence"] = 0;
    answer["fileId"] = (static_cast<uint8_t>(f.payload[0]) << 8) | static_cast<uint8_t>(f.payload[1]);
    answer["status"] = 0;
    p.reply(f, compact(answer));
  });
}

UploadRefusals::Counts UploadRefusals::counts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_;
}

}  // namespace gatewaypeer
