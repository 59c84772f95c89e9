/*
 * Turns a Plan into the camera script's command line and leaves the child process to process_.
 */
#include "support/StallingCameraProcess.h"

#include <vector>

#include "support/TempDir.h"

namespace testsupport {

bool StallingCameraProcess::start(const Plan& plan) {
  std::vector<std::string> args;
  if (plan.interleaved) args.push_back("--tcp");
  if (!plan.parameterSets) args.push_back("--no-parameter-sets");
  if (!plan.requestLog.empty()) {
    args.push_back("--log");
    args.push_back(plan.requestLog);
  }
  // The script's positional arguments follow the options, so their order here matters.
  args.insert(args.end(), {"0", plan.clip, std::to_string(plan.pictures),
                           plan.quiet == Quiet::kRtcpOnly ? "rtcp" : "nothing", std::to_string(plan.resumeAt)});
  return process_.start(std::string(ORVENDALE_SOURCE_DIR) + "/tests/peers/rtsp/stalling_camera.py", args);
}

bool StallingCameraProcess::makeClip(const std::string& path) {
  // A key frame every 5 pictures at 25 a second makes five a second, and two seconds make 50
  // pictures. The path is single-quoted and so must hold no quote.
  return runCommand("ffmpeg -nostdin -y -v error -t 2 -f lavfi -i testsrc=size=160x120:rate=25 -c:v libx264 -g 5 "
                    "-bf 0 -pix_fmt yuv420p -f h264 '" + path + "' </dev/null") == 0;
}

}  // namespace testsupport
