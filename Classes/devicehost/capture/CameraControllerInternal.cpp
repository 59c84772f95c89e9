/*
 * Forwards the capture interface's calls to a single CameraControllerImpl, which the constructor
 * creates and the destructor frees. Capture and encoder calls go straight to it; packet, motion
 * and sound calls go through its audio(), motion() and sound() parts, so those must exist whenever
 * such a call is made. Several setters just write a field of the implementation and trigger no
 * work by themselves. Nothing is cached here, so queries such as isRunning() ask the
 * implementation afresh.
 */
#include "devicehost/capture/CameraControllerInternal.h"

// Gives null when the controller object itself cannot be allocated, so callers check the result.
// The nothrow form does not reach into the constructor: make_unique there can still throw. The
// object comes from a plain new with default options.
CameraController* CameraController::create(CameraPlayer* preview) {
  return new (std::nothrow) CameraControllerInternal(preview, CameraControllerImpl::Options{});
}

CameraControllerInternal::CameraControllerInternal(CameraPlayer* preview, CameraControllerImpl::Options options)
    : preview_(preview), impl_(std::make_unique<CameraControllerImpl>(preview, std::move(options))) {}

CameraControllerInternal::~CameraControllerInternal() = default;

bool CameraControllerInternal::start() { return impl_->start(); }
void CameraControllerInternal::stop() { impl_->stop(); }
bool CameraControllerInternal::isRunning() const { return impl_->isCapturing(); }

bool CameraControllerInternal::hasCamera() const { return impl_->cameraFound(); }

void CameraControllerInternal::playAudioPacket(const std::string& packet, bool isAac) {
  impl_->audio()->pushPacket(packet, isAac);
}

void CameraControllerInternal::clearAudioPackets() { impl_->audio()->clearAudioPackets(); }
AudioController* CameraControllerInternal::getAudioController() { return impl_->audio(); }

void CameraControllerInternal::enableMotionDetection() { impl_->motion()->enable(); }
void CameraControllerInternal::disableMotionDetection() { impl_->motion()->disable(); }
void CameraControllerInternal::setMotionSensitivity(int sensitivity) { impl_->motion()->setSensitivity(sensitivity); }
void CameraControllerInternal::setMotionScale(int scale) { impl_->motion()->setScale(scale); }
void CameraControllerInternal::setMotionHoldSeconds(int seconds) { impl_->motion()->setHold(seconds); }
void CameraControllerInternal::enableSoundDetection() { impl_->sound()->enable(); }
void CameraControllerInternal::disableSoundDetection() { impl_->sound()->disable(); }
void CameraControllerInternal::setSoundSensitivity(int sensitivity) { impl_->sound()->setSensitivity(sensitivity); }
void CameraControllerInternal::setSoundStep(int step) { impl_->sound()->setStep(step); }
void CameraControllerInternal::setSoundHoldSeconds(int seconds) { impl_->sound()->setHold(seconds); }

// Copies the keys of cameraNames in that container's own order, so the caller's list is
// independent of later changes to it. An empty container gives an empty list.
std::vector<std::string> CameraControllerInternal::getCameraNames() {
  std::vector<std::string> names;
  for (const auto& entry : impl_->cameraNames) names.push_back(entry.first);
  return names;
}

// Both "Back Camera" and "Front Camera" mean the one webcam of this PC.
std::vector<std::string> CameraControllerInternal::getResolutions(const std::string&) { return impl_->resolutions(); }
// A plain store: nothing is reopened or restarted by this call.
void CameraControllerInternal::setCameraName(const std::string& name) { impl_->cameraName = name; }

bool CameraControllerInternal::setResolution(const std::string& size, int index) {
  return impl_->setResolution(size, index);
}

void CameraControllerInternal::setBitrate(int bitsPerSecond) { impl_->setBitrate(bitsPerSecond); }
void CameraControllerInternal::setFrameRate(int framesPerSecond) { impl_->setFrameRate(framesPerSecond); }
void CameraControllerInternal::clearOptionFlag() { impl_->optionFlag = false; }
void CameraControllerInternal::setOptionFlag() { impl_->optionFlag = true; }
void CameraControllerInternal::enableAudio() { impl_->setAudioEnabled(true); }
void CameraControllerInternal::disableAudio() { impl_->setAudioEnabled(false); }
// Writes torchMode, whereas torchOff() and torchOn() write torch. The two fields are separate, so
// setting one leaves the other as it was.
void CameraControllerInternal::setTorch(bool on) { impl_->torchMode = on; }
void CameraControllerInternal::torchOff() { impl_->torch = false; }
void CameraControllerInternal::torchOn() { impl_->torch = true; }
void CameraControllerInternal::restartEncoder(int bitsPerSecond) { impl_->restartEncoder(bitsPerSecond); }

void CameraControllerInternal::requestKeyFrame() { impl_->requestKeyFrame(); }
void CameraControllerInternal::scaleBitrate(float factor) { impl_->scaleBitrate(factor); }
