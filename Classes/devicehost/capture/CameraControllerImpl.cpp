/*
 * Runs capture, encoding, sound and detection as one unit. start opens the source first, then the
 * encoder, the microphone and three worker threads; stop shuts the inputs, signals the workers and
 * joins them. In between, frames pass through onFrame to the motion detector and the encoder, and
 * microphone PCM passes through onMicPcm to the sound detector and, in fixed chunks, to the
 * sender. Where both locks are held, controlMutex_ is taken before settingsMutex_, and new code
 * must keep that order. A changed bitrate or frame rate reaches the encoder when it is next
 * opened, a changed size at the next start.
 */
#include "devicehost/capture/CameraControllerImpl.h"

#include <algorithm>
#include <chrono>

#include "cocos2d.h"
#include "core/session/AccountData.h"

namespace {

constexpr int kCaptureSampleRate = 8000;

// "640:480" -> 640, 480; false without two parts.
bool splitWidthHeight(const std::string& text, int* width, int* height) {
  // Exactly one colon is accepted, so "640:480:1" is refused.
  size_t colon = text.find(':');
  if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) return false;
  // stoi throws on text without a number and on overflow. The width may already be written when
  // the second part fails, so the outputs count only after true.
  try {
    *width = std::stoi(text.substr(0, colon));
    *height = std::stoi(text.substr(colon + 1));
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace

CameraControllerImpl::CameraControllerImpl(CameraPlayer* preview, Options options)
    : preview_(preview),
      frames_(options.source ? std::move(options.source) : VideoSource::createDefault()),
      captureSizeChanged_(std::move(options.captureSizeChanged)) {
  if (!captureSizeChanged_) {
    captureSizeChanged_ = [](int w, int h) {
      AccountData::getInstance()->setVideoWidth(static_cast<uint16_t>(w));
      AccountData::getInstance()->setVideoHeight(static_cast<uint16_t>(h));
    };
  }
  encoder_ = std::make_unique<H264StreamEncoder>(std::move(options.videoSink));
  sender_ = std::make_unique<AudioStreamSender>(std::move(options.audioSink));
  // Without an AAC encoder the controller is still built, and video and detection go on working.
  if (!sender_->openEncoder(kCaptureSampleRate, 1)) {
    cocos2d::log("CameraController: no AAC encoder, audio is not streamed");
  }
  AccountData::getInstance()->setLocalStreamPassword(AccountData::getInstance()->getLocalCameraInfo().password);
  motion_ = std::make_unique<MotionDetector>(5);
  sound_ = std::make_unique<SoundDetector>(1);
  audio_ = std::make_unique<AudioController>(1);
  // This callback and the frame path below capture this, so neither may be called once the object
  // is gone. The destructor stops capture and then clears this one.
  audio_->setPcmCallback([this](const std::string& pcm, int level) { onMicPcm(pcm, level); });
  frames_.setFramePath([this](std::vector<uint8_t> yuv, int w, int h) { onFrame(std::move(yuv), w, h); });
  cameraNames["Back Camera"] = "Back Camera";
}

CameraControllerImpl::~CameraControllerImpl() {
  // The owner stops first; this makes sure no worker outlives what it uses.
  stop();
  audio_->setPcmCallback(nullptr);
}

bool CameraControllerImpl::start() {
  std::lock_guard<std::mutex> control(controlMutex_);
  if (capturing_) return true;
  int w, h, rate;
  {
    std::lock_guard<std::mutex> guard(settingsMutex_);
    w = width_;
    h = height_;
    rate = frameRate_;
  }
  // Video first: a camera that cannot capture leaves everything stopped
  // rather than streaming sound under a frozen picture.
  frames_.setEnabled(true);
  if (!frames_.open(w, h, rate)) {
    captureFailed_ = true;
    cameraFound_ = false;
    cocos2d::log("CameraController: capture did not start from %s; camera stopped, nothing streamed or recorded",
                 frames_.source() ? frames_.source()->name().c_str() : "no source");
    return false;
  }
  captureFailed_ = false;
  cameraFound_ = true;
  {
    // The captured size is kept apart from the requested one: the encoder needs what really
    // arrives, while width_ and height_ stay as the wish for the next start.
    std::lock_guard<std::mutex> guard(settingsMutex_);
    captureWidth_ = frames_.source()->width();
    captureHeight_ = frames_.source()->height();
  }
  // The stream header must describe the pictures actually encoded.
  captureSizeChanged_(frames_.source()->width(), frames_.source()->height());
  torch = false;
  {
    // Drops the partial chunk of an earlier run, which would otherwise be joined to the first new
    // sound.
    std::lock_guard<std::mutex> guard(micMutex_);
    micStaging_.clear();
  }
  // Must come before the audio thread starts, because an earlier stop left the flag cleared and
  // the loop would end at once.
  sender_->setRunning();
  encoder_->setRunning();
  openEncoderLocked(0);
  // Set once the encoder is open, so onFrame drops pictures that arrive earlier, and before the
  // microphone starts, so onMicPcm accepts its first data.
  capturing_ = true;
  openAudioOutput(kCaptureSampleRate, 1);
  audio_->startMic();
  audioThread_ = std::thread([this] {
    sender_->run();
    cocos2d::log("Audio end");
  });
  videoThread_ = std::thread([this] {
    encoder_->run();
    cocos2d::log("Video end");
  });
  {
    // Set before the thread exists, or runDetect could see false and finish immediately.
    std::lock_guard<std::mutex> guard(detectMutex_);
    detectRunning_ = true;
  }
  detectThread_ = std::thread([this] {
    runDetect();
    cocos2d::log("VideoDetect end");
  });
  return true;
}

void CameraControllerImpl::stop() {
  std::lock_guard<std::mutex> control(controlMutex_);
  if (!capturing_) return;
  // Cleared first, so frames and PCM that still arrive during the shutdown are dropped at the top
  // of their handlers.
  capturing_ = false;
  audio_->stopMic();
  closeAudioOutput();
  frames_.setEnabled(false);
  frames_.close();
  {
    // Changed under the lock, so the detect thread cannot check the flag, miss the notification
    // and then sleep through it.
    std::lock_guard<std::mutex> guard(detectMutex_);
    detectRunning_ = false;
  }
  detectCv_.notify_all();
  sender_->stop();
  encoder_->stop();
  // All three workers have been told to end before the first join, so they wind down side by side.
  // controlMutex_ is held while waiting, so a worker must not call start, stop, restartEncoder or
  // scaleBitrate: it would deadlock.
  if (audioThread_.joinable()) audioThread_.join();
  cocos2d::log("join Audio end");
  if (videoThread_.joinable()) videoThread_.join();
  cocos2d::log("join Video end");
  if (detectThread_.joinable()) detectThread_.join();
  cocos2d::log("join VideoDetect end");
}

void CameraControllerImpl::runDetect() {
  std::unique_lock<std::mutex> lock(detectMutex_);
  while (detectRunning_) {
    // Unlocked during the analysis, so stop can clear the flag without waiting for it.
    lock.unlock();
    motion_->analyse();
    lock.lock();
    // A pause between analyses, not a fixed rate, since the analysis time comes on top. stop cuts
    // it short through the condition.
    detectCv_.wait_for(lock, std::chrono::milliseconds(kDetectIntervalMs), [this] { return !detectRunning_; });
  }
}

// The caller holds controlMutex_, so two threads cannot close and open the encoder at once. A
// bitrate of 0 or less selects the configured one.
bool CameraControllerImpl::openEncoderLocked(int bitrate) {
  int w, h, rate, configured;
  {
    std::lock_guard<std::mutex> guard(settingsMutex_);
    w = captureWidth_;
    h = captureHeight_;
    rate = frameRate_;
    configured = bitrate_;
  }
  encoder_->close();
  return encoder_->open("", w, h, rate, kKeyFrameInterval, bitrate > 0 ? bitrate : configured);
}

void CameraControllerImpl::restartEncoder(int bitrate) {
  std::lock_guard<std::mutex> control(controlMutex_);
  // A stopped camera opens its encoder at the next start.
  if (!capturing_) return;
  // The given rate is not stored, so a later call with 0 returns to the configured one.
  openEncoderLocked(bitrate);
}

// No control lock: the encoder lives as long as this object, and a reader
// thread asks this while the UI thread may hold the lock to stop it.
void CameraControllerImpl::requestKeyFrame() {
  if (encoder_) encoder_->requestKeyFrame();
}

void CameraControllerImpl::scaleBitrate(float factor) {
  // Written as a negated range so that NaN is refused too.
  if (!(factor > 0.2f && factor <= 1.0f)) return;
  std::lock_guard<std::mutex> control(controlMutex_);
  if (!capturing_) return;
  int configured = bitrate();
  // Scales the configured rate, not the current one, so repeated calls do not add up: 1,000,000 at
  // 0.5 gives 500,000 each time. The initial 131,072 at 0.5 would be 65,536 and is raised to
  // 128,000.
  openEncoderLocked(std::max(kScaledBitrateFloor, static_cast<int>(configured * factor)));
}

void CameraControllerImpl::onFrame(std::vector<uint8_t> yuv, int width, int height) {
  if (!capturing_) return;
  // Motion detection reads the buffer first, because the next call moves it away.
  motion_->pushFrame(yuv.data(), yuv.size(), width, height, preview_);
  encoder_->pushFrame(std::move(yuv));
}

// Minimised, the camera goes on capturing: the sound goes on too, for the
// stream, the recordings and the sound alarm.
void CameraControllerImpl::onMicPcm(const std::string& pcm, int level) {
  if (!capturing_ || !audioEnabled_) return;
  sound_->feed(level);
  // stop resets the length to -1, so the first PCM of each run sets it again.
  if (sender_->chunkLength() < 0) sender_->setChunkLength(static_cast<int>(kMicChunkBytes));
  std::vector<std::string> chunks;
  {
    std::lock_guard<std::mutex> guard(micMutex_);
    micStaging_ += pcm;
    size_t off = 0;
    // With 500 bytes staged and 4000 arriving, two chunks of 2048 leave and 404 bytes wait for the
    // next call.
    while (micStaging_.size() - off >= kMicChunkBytes) {
      chunks.push_back(micStaging_.substr(off, kMicChunkBytes));
      off += kMicChunkBytes;
    }
    micStaging_.erase(0, off);
  }
  // Pushed after micMutex_ is released, so it is not held while the sender takes its own lock.
  for (std::string& chunk : chunks) sender_->push(std::move(chunk));
}

size_t CameraControllerImpl::stagedMicBytes() {
  std::lock_guard<std::mutex> guard(micMutex_);
  return micStaging_.size();
}

bool CameraControllerImpl::setResolution(const std::string& size, int index) {
  int w = 0, h = 0;
  {
    std::lock_guard<std::mutex> guard(settingsMutex_);
    // The index is stored even when the text is refused; size and text then keep their old values.
    resolutionIndex_ = index;
    if (!splitWidthHeight(size, &w, &h)) return false;
    width_ = w;
    height_ = h;
    resolutionText_ = size;
  }
  // Called without the settings lock, so the callback may use width() or height(). It reports the
  // requested size, which start replaces with the captured one.
  captureSizeChanged_(w, h);
  return true;
}

void CameraControllerImpl::setBitrate(int bitrate) {
  std::lock_guard<std::mutex> guard(settingsMutex_);
  bitrate_ = bitrate;
}

void CameraControllerImpl::setFrameRate(int frameRate) {
  std::lock_guard<std::mutex> guard(settingsMutex_);
  frameRate_ = frameRate;
}

int CameraControllerImpl::bitrate() {
  std::lock_guard<std::mutex> guard(settingsMutex_);
  return bitrate_;
}

int CameraControllerImpl::frameRate() {
  std::lock_guard<std::mutex> guard(settingsMutex_);
  return frameRate_;
}

int CameraControllerImpl::width() {
  std::lock_guard<std::mutex> guard(settingsMutex_);
  return width_;
}

int CameraControllerImpl::height() {
  std::lock_guard<std::mutex> guard(settingsMutex_);
  return height_;
}

std::vector<std::string> CameraControllerImpl::resolutions() {
  std::vector<std::string> list;
  // Without a source the list is empty and cameraFound_ keeps its value.
  if (!frames_.source()) return list;
  // Each entry has the form setResolution accepts, such as "640:480".
  for (const VideoSize& s : frames_.source()->sizes()) {
    list.push_back(std::to_string(s.width) + ":" + std::to_string(s.height));
  }
  // A running capture has its camera, whatever a second look finds.
  if (!capturing_) cameraFound_ = !list.empty();
  return list;
}
