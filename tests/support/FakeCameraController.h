// A capture controller that only remembers whether it runs: for tests of
// the lifecycle around the camera, where real capture would add nothing.
#pragma once

#include "devicehost/capture/CameraController.h"

namespace testsupport {

// Stands in for a camera with one flag: start sets it and reports success, stop clears it, and
// isRunning returns it. Settings for motion, sound, video and torch are accepted and dropped, so
// they change nothing a test can read back.
class FakeCameraController : public CameraController {
 public:
  bool start() override {
    running_ = true;
    return true;
  }
  void stop() override { running_ = false; }
  bool isRunning() const override { return running_; }

  void playAudioPacket(const std::string&, bool) override {}
  void checkAudio() override {}
  void clearAudioPackets() override {}
  // Null here, so a caller has to check the result before using it.
  AudioController* getAudioController() override { return nullptr; }
  void enableMotionDetection() override {}
  void disableMotionDetection() override {}
  void setMotionSensitivity(int) override {}
  void setMotionScale(int) override {}
  void setMotionHoldSeconds(int) override {}
  void enableSoundDetection() override {}
  void disableSoundDetection() override {}
  void setSoundSensitivity(int) override {}
  void setSoundStep(int) override {}
  void setSoundHoldSeconds(int) override {}
  // One fixed name keeps the camera list from being empty, while the resolution list is empty for
  // every camera.
  std::vector<std::string> getCameraNames() override { return {"Back Camera"}; }
  std::vector<std::string> getResolutions(const std::string&) override { return {}; }
  void setCameraName(const std::string&) override {}
  // Succeeds for any name and index, even though no resolution is listed.
  bool setResolution(const std::string&, int) override { return true; }
  void setBitrate(int) override {}
  void setFrameRate(int) override {}
  void clearOptionFlag() override {}
  void setOptionFlag() override {}
  void enableAudio() override {}
  void disableAudio() override {}
  void setTorch(bool) override {}
  void torchOff() override {}
  void torchOn() override {}
  bool hasTorch() override { return false; }
  void restartEncoder(int) override {}
  void scaleBitrate(float) override {}

 private:
  // False until the first start; a repeated start or stop leaves it unchanged.
  bool running_ = false;
};

}  // namespace testsupport
