// A clip encoded by ffmpeg goes through the live-stream buffers, the relay's
// encrypted messages and a ".fm" recording; an independent reader (openssl
// and Python's standard library) decrypts both, and ffprobe must see the same
// elementary streams as in the original clip.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "core/base/ByteOrder.h"
#include "devicehost/DeviceHostFixture.h"
#include "devicehost/stream/CameraServer.h"
#include "devicehost/ClipFeeder.h"
#include "core/media/FmFileReader.h"
#include "devicehost/cloud/FolderListing.h"
#include "devicehost/record/LocalStorage.h"
#include "gateway/PeerJson.h"
#include "rangestore/LocalStoreSink.h"
#include "devicehost/stream/MediaChunkChain.h"
#include "devicehost/serve/RelayChannelSink.h"
#include "devicehost/stream/SegmentOpener.h"
#include "support/TempDir.h"

namespace {

using testsupport::runCommand;
using testsupport::TempDir;

// Opens the recording file. The media records inside use a second key, kMediaKey, so storage and
// reader are given both.
const std::string kServerKey = "0123456789abcdef";
constexpr uint32_t kPipelineCamera = 77;

using clipfeeder::Unit;
using clipfeeder::demux;

// ffprobe's view of a stream: every packet's time, duration and flags, and
// the number of frames that decode.
std::string probe(const std::string& path) {
  std::string out;
  // The -count_frames option makes ffprobe decode the stream, without which nb_read_frames has no
  // value. The path stands in single quotes for the shell, so it must not contain one itself.
  runCommand("ffprobe -v error -count_frames -show_entries "
             "packet=pts_time,duration_time,flags:stream=nb_read_frames -of csv=p=0 '" +
                 path + "'",
             &out);
  return out;
}

TEST(MediaPipeline, FfmpegClipSurvivesBuffersMessagesAndRecordingByteForByte) {
  TempDir dir;
  // Raw H.264 and ADTS outputs carry no container timestamps, so the test sets the times itself.
  // No B-frames are allowed, which keeps decoding order equal to display order, and -g 10 bounds
  // the distance between key frames to 400 ms.
  std::string encode =
      "ffmpeg -nostdin -y -v error -t 2 -f lavfi -i testsrc=size=160x120:rate=25 "
      "-t 2 -f lavfi -i sine=frequency=440:sample_rate=8000 "
      "-map 0:v -c:v libx264 -g 10 -bf 0 -pix_fmt yuv420p -f h264 '" + dir.file("in.h264") +
      "' -map 1:a -c:a aac -ar 8000 -ac 1 -f adts '" + dir.file("in.aac") + "' </dev/null";
  ASSERT_EQ(runCommand(encode), 0);
  // The last argument is the duration of a unit in milliseconds: 1000 / 25 = 40 for video, and
  // 1024 samples at 8000 Hz = 128 for AAC.
  std::vector<Unit> video = demux(dir.file("in.h264"), false, 40);
  std::vector<Unit> audio = demux(dir.file("in.aac"), true, 128);
  ASSERT_EQ(video.size(), 50u);
  ASSERT_GT(audio.size(), 10u);
  std::vector<Unit> all;
  // Both lists must already be ordered by time. On equal times std::merge takes the first range
  // first, so at 0 ms the video key frame goes in before the audio.
  std::merge(video.begin(), video.end(), audio.begin(), audio.end(), std::back_inserter(all),
             [](const Unit& a, const Unit& b) { return a.ms < b.ms; });

  // Both readers attach 1.1 s before the first push, so the first key frame
  // already opens a relay segment (more than 1000 ms after the attach).
  int64_t nowUs = 1'000'000'000;
  CameraServer server;
  CameraServer::Hooks hooks;
  // Captured by reference: the push loop moves nowUs forward, and the server's clock follows the
  // clip instead of real time.
  hooks.nowUs = [&] { return nowUs; };
  hooks.captureSize = [](uint16_t* w, uint16_t* h) {
    *w = 160;
    *h = 120;
  };
  server.setHooks(hooks);
  server.createRecorderSlot();
  server.createRelaySlot();
  int recorder = server.attachRecorder();
  int relay = server.attachRelay();
  const int64_t startUs = nowUs + 1'100'000;

  std::string relayFile;
  RelayChannelSink::Transport transport;
  transport.sendFrame = [&](const std::string& body) {
    // Puts the size in front of each message, because the bodies vary in length and could not be
    // separated again once joined in one file.
    relayFile += byteorder::intToNetworkBytes(static_cast<uint32_t>(body.size())) + body;
    return true;
  };
  transport.isDataChannelConnected = [] { return true; };
  RelayChannelSink relaySink(kPipelineCamera, transport);
  MediaChunkChain relayChain(&relaySink, [] { return kMediaKey; }, true);
  SegmentOpener relayOpener(SegmentOpener::Rule::kCameraRelay);

  LocalStorage store(dir.path() + "/home/");
  ASSERT_TRUE(store.init(kServerKey, kMediaKey));
  LocalStoreSink storeSink(&store, kPipelineCamera);
  MediaChunkChain recordChain(&storeSink, [] { return kMediaKey; }, false);
  // An opener remembers its last opening, so the recording has its own and does not share the
  // relay's. With key frames 400 ms apart from 1100 ms on, 1100 opens a segment, 1500 and 1900 do
  // not, and 2300 does.
  SegmentOpener recordOpener(SegmentOpener::Rule::kCameraRelay);
  bool recording = false;

  std::vector<uint8_t> payload(1 << 20);
  uint8_t header[708];
  for (const Unit& u : all) {
    // The clock is set before the push, so that a unit is stamped with its own time in the clip.
    nowUs = startUs + u.ms * 1000;
    const auto* p = reinterpret_cast<const uint8_t*>(u.bytes.data());
    u.audio ? server.pushAudio(p, u.bytes.size()) : server.pushVideo(p, u.bytes.size());
    MediaPacketHeader h;
    // Each reader is drained after every push until getData returns something other than 1, so
    // neither falls behind the buffers. Slot 1 is the relay and slot 0 the recorder.
    while (server.getData(1, relay, &h, payload.data(), payload.size()) == 1) {
      // An empty relayFile doubles as the mark that no header has gone out. Sending the header
      // fills it through sendFrame, so this branch runs once, ahead of the first media message.
      if (relayFile.empty()) {
        int n = server.getStreamHeader(1, header, sizeof header);
        ASSERT_GT(n, 0);
        ASSERT_TRUE(relaySink.sendStreamHeader(std::string(reinterpret_cast<char*>(header), n)));
      }
      ASSERT_TRUE(relayChain.writeRecord(h, payload.data(), relayOpener.opens(h.isKeyFrame(), h.time)));
    }
    while (server.getData(0, recorder, &h, payload.data(), payload.size()) == 1) {
      if (!recording) {
        int n = server.getStreamHeader(0, header, sizeof header);
        t_VideoHeader description;
        std::string videoExtra, audioExtra;
        // The recorder's stream header is taken apart again, since startRecording wants the
        // description and the codec data separately. This happens before the first record is
        // written.
        ASSERT_TRUE(StreamHeader::parse(header, n, &description, &videoExtra, &audioExtra));
        ASSERT_TRUE(store.startRecording(kPipelineCamera, description, videoExtra + audioExtra));
        recording = true;
      }
      ASSERT_TRUE(recordChain.writeRecord(h, payload.data(), recordOpener.opens(h.isKeyFrame(), h.time)));
    }
  }
  // No later key frame will push out the last partial block. Without both flushes up to 15 bytes
  // would be missing at the end, and the byte-for-byte comparison would fail.
  relayChain.flush();
  recordChain.flush();
  store.finishRecording(kPipelineCamera, true);  // short: kept in storage, not reported
  FolderListing stored = scanFolder(dir.path() + "/home/storage", 0, true);
  ASSERT_EQ(stored.entries.size(), 1u);
  testsupport::writeFile(dir.file("relay.bin"), relayFile);

  std::string script = std::string(ORVENDALE_SOURCE_DIR) + "/tests/devicehost/reassemble.py";
  std::string keys = " " + gatewaypeer::toHex(kServerKey) + " " + gatewaypeer::toHex(kMediaKey) + " ";
  std::string out;
  // The script runs once per format, with the input file and an output prefix. The results are
  // read back below as that prefix plus .h264 and .aac.
  ASSERT_EQ(runCommand(testsupport::python3() + " '" + script + "' relay" + keys + "'" + dir.file("relay.bin") + "' '" +
                           dir.file("relay") + "'",
                       &out),
            0);
  ASSERT_EQ(runCommand(testsupport::python3() + " '" + script + "' fm" + keys + "'" + stored.entries[0].fullPath +
                           "' '" + dir.file("fm") + "'",
                       &out),
            0);

  std::string videoBytes;
  for (const Unit& u : video) videoBytes += u.bytes;
  const std::string videoProbe = probe(dir.file("in.h264"));
  const std::string audioProbe = probe(dir.file("in.aac"));
  // 50 packets, 50 decoded frames; key frames every 10.
  EXPECT_NE(videoProbe.find("\n50\n"), std::string::npos) << videoProbe;
  for (const std::string& name : {"relay", "fm"}) {
    SCOPED_TRACE(name);
    // Comparing with the joined units and also with the input file shows that splitting the clip
    // into units lost nothing either.
    EXPECT_EQ(testsupport::readFile(dir.file(name + ".h264")), videoBytes);
    EXPECT_EQ(testsupport::readFile(dir.file(name + ".h264")), testsupport::readFile(dir.file("in.h264")));
    EXPECT_EQ(testsupport::readFile(dir.file(name + ".aac")), testsupport::readFile(dir.file("in.aac")));
    EXPECT_EQ(probe(dir.file(name + ".h264")), videoProbe);
    EXPECT_EQ(probe(dir.file(name + ".aac")), audioProbe);
  }

  // Our own reader of the recording agrees with the independent one.
  FmFileReader reader;
  ASSERT_EQ(reader.open(testsupport::readFile(stored.entries[0].fullPath), kServerKey),
            FmFileReader::Status::kOk);
  std::string ours;
  for (const auto& r : reader.records(kMediaKey)) {
    // Key frames and other video frames both count as video here; leaving out the audio gives back
    // the elementary stream in its original order.
    if (!r.header.isAudio()) ours += r.payload;
  }
  EXPECT_EQ(ours, videoBytes);
}

}  // namespace
