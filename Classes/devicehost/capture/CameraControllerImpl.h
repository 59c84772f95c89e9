// The work behind the capture controller: the webcam's frame handler, the
// H.264 encoder, the audio engine and sender, the motion and sound
// detectors, and the three joinable workers "Audio", "Video" and
// "VideoDetect". One control lock serialises start, stop and encoder
// restarts (UI, reader and upload threads); settings have their own lock;
// the frame path runs on the source's thread, the microphone path on the
// microphone's thread, both gated by the atomic capturing flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VideoSource.h"
#include "devicehost/audio/AudioController.h"
#include "devicehost/audio/AudioStreamSender.h"
#include "devicehost/audio/SoundDetector.h"
#include "devicehost/capture/CMyClas.h"
#include "devicehost/capture/H264StreamEncoder.h"
#include "devicehost/capture/MotionDetector.h"

class CameraPlayer;

class CameraControllerImpl {
 public:
  static constexpr int kInitialBitrate = 0x20000;  // 131,072 bit/s
  static constexpr int kInitialFrameRate = 25;
  static constexpr int kKeyFrameInterval = 5;
  // Lowest rate scaleBitrate reopens at: 128 kbit/s.
  static constexpr int kScaledBitrateFloor = 128'000;
  static constexpr size_t kMicChunkBytes = 2048;
  // The detect thread looks at the newest frame this often.
  static constexpr int kDetectIntervalMs = 200;

  struct Options {
    std::unique_ptr<VideoSource> source;            // empty: VideoSource::createDefault()
    H264StreamEncoder::PacketSink videoSink;        // empty: the live-stream buffers
    AudioStreamSender::FrameSink audioSink;         // empty: the live-stream buffers
    std::function<void(int width, int height)> captureSizeChanged;  // empty: AccountData
  };

  CameraControllerImpl(CameraPlayer* preview, Options options);
  ~CameraControllerImpl();

  bool start();
  void stop();
  bool isCapturing() const { return capturing_.load(); }
  bool captureFailed() const { return captureFailed_.load(); }
  // False once the webcam listed no size or the last start could not open
  // it; true again when it opens.
  bool cameraFound() const { return cameraFound_.load(); }

  void restartEncoder(int bitrate);
  void scaleBitrate(float factor);
  void requestKeyFrame();

  bool setResolution(const std::string& size, int index);
  void setBitrate(int bitrate);
  void setFrameRate(int frameRate);
  int bitrate();
  int frameRate();
  int width();
  int height();
  std::vector<std::string> resolutions();

  void setAudioEnabled(bool on) { audioEnabled_ = on; }
  bool audioEnabled() const { return audioEnabled_.load(); }

  // The microphone path (public for tests that feed PCM by hand).
  void onMicPcm(const std::string& pcm, int level);
  size_t stagedMicBytes();

  AudioController* audio() { return audio_.get(); }
  H264StreamEncoder* encoder() { return encoder_.get(); }
  AudioStreamSender* audioSender() { return sender_.get(); }
  MotionDetector* motion() { return motion_.get(); }
  SoundDetector* sound() { return sound_.get(); }
  CMyClas* frameHandler() { return &frames_; }

  // Plain settings the Windows controller kept but nothing reads here.
  std::map<std::string, std::string> cameraNames;
  std::string cameraName;
  bool optionFlag = true;
  bool torchMode = false;
  std::atomic<bool> torch{false};

 private:
  void onFrame(std::vector<uint8_t> yuv, int width, int height);
  bool openEncoderLocked(int bitrate);
  void runDetect();

  CameraPlayer* preview_;
  std::unique_ptr<H264StreamEncoder> encoder_;
  std::unique_ptr<AudioStreamSender> sender_;
  std::unique_ptr<MotionDetector> motion_;
  std::unique_ptr<SoundDetector> sound_;
  std::unique_ptr<AudioController> audio_;
  CMyClas frames_;
  std::function<void(int, int)> captureSizeChanged_;

  std::mutex controlMutex_;  // start, stop, restarts
  std::thread audioThread_;
  std::thread videoThread_;
  std::thread detectThread_;
  std::mutex detectMutex_;
  std::condition_variable detectCv_;
  bool detectRunning_ = false;  // under detectMutex_

  std::mutex settingsMutex_;
  // Under settingsMutex_:
  int width_ = 0;
  int height_ = 0;
  int resolutionIndex_ = 0;
  std::string resolutionText_;
  int bitrate_ = kInitialBitrate;
  int frameRate_ = kInitialFrameRate;
  // The size the source really captures, set at start.
  int captureWidth_ = 0;
  int captureHeight_ = 0;

  std::atomic<bool> capturing_{false};
  std::atomic<bool> captureFailed_{false};
  std::atomic<bool> cameraFound_{true};
  std::atomic<bool> audioEnabled_{true};

  std::mutex micMutex_;
  std::string micStaging_;  // under micMutex_
};
