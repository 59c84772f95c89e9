// This PC's capture controller as the application lifecycle sees it: start
// and stop of the webcam and microphone capture. UI thread.
#pragma once

class CameraController {
 public:
  virtual ~CameraController() = default;
  // Starting a running controller or stopping a stopped one does nothing.
  virtual bool start();
  virtual void stop();
  bool isRunning() const { return running_; }

 protected:
  bool running_ = false;
};
