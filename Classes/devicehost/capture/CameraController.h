// This PC as a camera: capture, encoding, audio and detection started and
// stopped together. The interface the camera screen, the application's
// background handlers, the live-stream buffers, the siren overlay and the
// segment cache use; its one implementation is CameraControllerInternal.
// start/stop and the setters on the UI thread; restartEncoder and
// scaleBitrate also from reader and upload threads.
#pragma once

#include <string>
#include <vector>

class AudioController;
class CameraPlayer;

class CameraController {
 public:
  // The controller of this PC's webcam (the synthetic picture only when the
  // capture device setting names it) and microphone; the preview may be
  // null. Null when it cannot be built.
  static CameraController* create(CameraPlayer* preview);

  virtual ~CameraController() = default;
  // Starting a running controller or stopping a stopped one does nothing.
  // False when the webcam cannot capture: nothing then runs.
  virtual bool start() = 0;
  virtual void stop() = 0;
  virtual void playAudioPacket(const std::string& packet, bool isAac) = 0;
  virtual void checkAudio() = 0;
  virtual void clearAudioPackets() = 0;
  virtual AudioController* getAudioController() = 0;
  virtual void enableMotionDetection() = 0;
  virtual void disableMotionDetection() = 0;
  virtual void setMotionSensitivity(int sensitivity) = 0;
  virtual void setMotionScale(int scale) = 0;
  virtual void setMotionHoldSeconds(int seconds) = 0;
  virtual void enableSoundDetection() = 0;
  virtual void disableSoundDetection() = 0;
  virtual void setSoundSensitivity(int sensitivity) = 0;
  virtual void setSoundStep(int step) = 0;
  virtual void setSoundHoldSeconds(int seconds) = 0;
  virtual std::vector<std::string> getCameraNames() = 0;
  // Sizes as "width:height"; every camera name yields the one webcam's list.
  virtual std::vector<std::string> getResolutions(const std::string& cameraName) = 0;
  virtual void setCameraName(const std::string& name) = 0;
  // "w:h" stores the size (used at the next start and in the stream header).
  virtual bool setResolution(const std::string& size, int index) = 0;
  virtual void setBitrate(int bitsPerSecond) = 0;
  virtual void setFrameRate(int framesPerSecond) = 0;
  virtual void clearOptionFlag() = 0;
  virtual void setOptionFlag() = 0;
  virtual void enableAudio() = 0;
  virtual void disableAudio() = 0;
  virtual void setTorch(bool on) = 0;
  virtual void torchOff() = 0;
  virtual void torchOn() = 0;
  virtual bool hasTorch() = 0;
  // bits per second, 0 = the configured rate; the configured rate stays.
  virtual void restartEncoder(int bitsPerSecond) = 0;
  virtual void scaleBitrate(float factor) = 0;
  // The next encoded picture is a key frame (a viewer joined); any thread.
  virtual void requestKeyFrame() {}

  virtual bool isRunning() const = 0;
  // False while this PC has no camera to capture from: the webcam listed no
  // size, or the last start could not open it (the log says which and why).
  virtual bool hasCamera() const { return true; }
};
