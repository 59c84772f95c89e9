/*
 * Connects the process's one microphone and one speaker to whichever controllers are registered
 * for them. Constructing a controller registers its internal state by mode, and destroying it
 * withdraws that. The device callbacks are static: they look up the current target under the
 * routing lock and then call it without the lock. The remaining methods pass straight to the
 * controller's own state.
 */
#include "devicehost/audio/AudioController.h"

#include <mutex>

#include "WaveIn.h"
#include "WaveOutPlayer.h"
#include "cocos2d.h"

namespace {

struct Routing {
  std::mutex mutex;
  std::shared_ptr<AudioControllerInternal> captureSink;
  std::shared_ptr<AudioControllerInternal> fallbackPlayer;
};

Routing& routing() {
  // Never deleted, so an audio callback during process exit still finds a valid mutex.
  static Routing* r = new Routing();
  return *r;
}

}  // namespace

AudioController::AudioController(int mode) : internal_(std::make_shared<AudioControllerInternal>(mode)) {
  std::lock_guard<std::mutex> guard(routing().mutex);
  // Mode 1 takes only the capture slot, mode 2 only the fallback slot, and a mode such as 0 takes
  // both. The newest controller replaces the earlier one, which does not get its slot back when
  // the newer one goes.
  if (mode != 1) routing().fallbackPlayer = internal_;
  if (mode != 2) routing().captureSink = internal_;
}

AudioController::~AudioController() {
  std::lock_guard<std::mutex> guard(routing().mutex);
  // Only this controller's own registrations go: a later one keeps its place.
  if (routing().fallbackPlayer == internal_) routing().fallbackPlayer.reset();
  if (routing().captureSink == internal_) routing().captureSink.reset();
}

void AudioController::setPcmCallback(AudioControllerInternal::PcmCallback callback) {
  internal_->setPcmCallback(std::move(callback));
}

void AudioController::setAacCallback(AudioControllerInternal::AacCallback callback) {
  internal_->setAacCallback(std::move(callback));
}

bool AudioController::pushPacket(const std::string& bytes, bool isAac) { return internal_->pushPacket(bytes, isAac); }

void AudioController::clearAudioPackets() { internal_->clearPackets(); }

int AudioController::getPacketCount() { return internal_->packetCount(); }

void AudioController::setTalkState(int state) { internal_->setTalkState(state); }

int AudioController::getTalkState() { return internal_->getTalkState(); }

// Data goes to the current capture sink, which need not be the controller that called this. The
// callback is set before the start so that it is in place for the first data.
void AudioController::startMic() {
  WaveIn* mic = WaveIn::getInstance();
  mic->setCallback(&AudioController::deliverMicData);
  mic->start();
}

void AudioController::stopMic() { WaveIn::getInstance()->stop(); }

void AudioController::deliverMicData(const uint8_t* pcm, size_t n) {
  std::shared_ptr<AudioControllerInternal> sink;
  {
    std::lock_guard<std::mutex> guard(routing().mutex);
    // The copied reference keeps the sink alive during the call below, even if its controller is
    // destroyed meanwhile.
    sink = routing().captureSink;
  }
  if (sink) sink->onMicData(pcm, n);
}

size_t AudioController::pullPlayback(uint8_t* out, size_t capacity) {
  std::shared_ptr<AudioControllerInternal> source;
  {
    std::lock_guard<std::mutex> guard(routing().mutex);
    // The capture sink also comes first for playback; with neither slot filled, no bytes are
    // returned.
    source = routing().captureSink ? routing().captureSink : routing().fallbackPlayer;
  }
  return source ? source->pull(out, capacity) : 0;
}

bool openAudioOutput(int sampleRate, int channels) {
  cocos2d::log("sampleRate:[%d],channels[%d]", sampleRate, channels);
  // The player reports success as 0, turned into true here.
  return WaveOutPlayer::getInstance()->open(sampleRate, channels, &AudioController::pullPlayback) == 0;
}

void closeAudioOutput() { WaveOutPlayer::getInstance()->close(); }
