// The capture controller of this platform: the interface's operations on a
// CameraControllerImpl. Threads as the interface says.
#pragma once

#include <memory>

#include "devicehost/capture/CameraController.h"
#include "devicehost/capture/CameraControllerImpl.h"

// Owns the implementation and borrows the preview. The methods add no locking of their own, so the
// thread rules of the interface and of the implementation apply to callers unchanged.
class CameraControllerInternal : public CameraController {
 public:
  CameraControllerInternal(CameraPlayer* preview, CameraControllerImpl::Options options);
  ~CameraControllerInternal() override;

  bool start() override;
  void stop() override;
  void playAudioPacket(const std::string& packet, bool isAac) override;
  // Deliberately does nothing, so calling it at any time changes no state.
  void checkAudio() override {}
  void clearAudioPackets() override;
  AudioController* getAudioController() override;
  void enableMotionDetection() override;
  void disableMotionDetection() override;
  void setMotionSensitivity(int sensitivity) override;
  void setMotionScale(int scale) override;
  void setMotionHoldSeconds(int seconds) override;
  void enableSoundDetection() override;
  void disableSoundDetection() override;
  void setSoundSensitivity(int sensitivity) override;
  void setSoundStep(int step) override;
  void setSoundHoldSeconds(int seconds) override;
  std::vector<std::string> getCameraNames() override;
  std::vector<std::string> getResolutions(const std::string& cameraName) override;
  void setCameraName(const std::string& name) override;
  bool setResolution(const std::string& size, int index) override;
  void setBitrate(int bitsPerSecond) override;
  void setFrameRate(int framesPerSecond) override;
  void clearOptionFlag() override;
  void setOptionFlag() override;
  void enableAudio() override;
  void disableAudio() override;
  void setTorch(bool on) override;
  void torchOff() override;
  void torchOn() override;
  // A constant answer, independent of the values stored by setTorch(), torchOn() and torchOff().
  bool hasTorch() override { return false; }
  void restartEncoder(int bitsPerSecond) override;
  void scaleBitrate(float factor) override;
  void requestKeyFrame() override;
  bool isRunning() const override;
  bool hasCamera() const override;

  // Ownership stays with the controller: the pointer dangles once the controller is destroyed, and
  // callers must not delete it.
  CameraControllerImpl* impl() { return impl_.get(); }

 private:
  // Not owned: the destructor leaves the player alone. The same pointer is given to the
  // implementation.
  CameraPlayer* preview_;
  // Set in the constructor and not replaced in this class, which is why the forwarding methods use
  // it without a check.
  std::unique_ptr<CameraControllerImpl> impl_;
};
