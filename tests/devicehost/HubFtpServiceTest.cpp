// The hub's FTP service as the gateway link's worker drives it, one step at a
// time on the test thread: the first free port from the first one up, the
// address told to the service once, a server that follows the link's
// address and stops outside hub mode, and curl uploads converted for the
// camera the login's user names (or deleted when it names none).
#include "devicehost/HubFtpServiceFixture.h"

namespace {

TEST(HubFtpServiceUser, TheUserNamesACameraOfThisAccount) {
  struct Case {
    const char* user;
    int camera;
  } cases[] = {
      {"42-11", 11},   {"42-12", 12},  {"42-13", 0},   {"41-11", 0},  {"42-", 0},      {"-11", 0},
      {"42-11-1", 0},  {"42 -11", 0},  {"42-+11", 0},  {"camera", 0}, {"", 0},         {"0042-11", 11},
      {"42-0011", 11}, {"42-11x", 0},  {"4294967338-11", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HubFtpService::cameraIdFromUser(c.user, kAccount, {11, 12}), c.camera) << c.user;
  }
}

TEST_F(HubFtpServiceTest, ServesOnTheFirstFreePortAndTellsTheServiceOnce) {
  make();
  int port = serve();
  // The first port is held by someone else: the next free one above it.
  ASSERT_GT(port, taken.port);
  EXPECT_TRUE(accepts("127.0.0.1", port));
  for (int pass = 0; pass < 3; ++pass) service->step();
  std::vector<Json::Value> sent = sentUpdates();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["hubId"].asInt(), 3);
  EXPECT_EQ(sent[0]["name"].asString(), "Hall");
  Json::Value parameters = stringToJson(sent[0]["parameters"].asString());
  EXPECT_EQ(parameters["ftpUrl"].asString(), "127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(parameters["siren"].asInt(), 0);
  // The record kept for this PC carries the address from now on.
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(stringToJson(stringToJson(record)["parameters"].asString())["ftpUrl"].asString(),
            "127.0.0.1:" + std::to_string(port));
}

TEST_F(HubFtpServiceTest, NothingIsToldBeforeTheHubRecordArrives) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    record.clear();
  }
  make();
  int port = serve();
  ASSERT_GT(port, 0);
  service->step();
  EXPECT_TRUE(sentUpdates().empty());
  {
    std::lock_guard<std::mutex> lock(mutex);
    record = kHubRecord;
  }
  service->step();
  EXPECT_EQ(sentUpdates().size(), 1u);
}

TEST_F(HubFtpServiceTest, FollowsTheLinksAddressAndStopsOutsideHubMode) {
  make();
  int port = serve();
  ASSERT_GT(port, 0);
  {
    std::lock_guard<std::mutex> lock(mutex);
    address = "127.0.0.2";
  }
  // One pass lets go of the old address and serves on the new one.
  service->step();
  int moved = serve();
  ASSERT_GT(moved, 0);
  EXPECT_TRUE(accepts("127.0.0.2", moved));
  EXPECT_FALSE(accepts("127.0.0.1", port));
  std::vector<Json::Value> sent = sentUpdates();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(stringToJson(sent[1]["parameters"].asString())["ftpUrl"].asString(),
            "127.0.0.2:" + std::to_string(moved));

  hub = false;
  service->step();
  EXPECT_EQ(service->servingPort(), -1);
  EXPECT_FALSE(accepts("127.0.0.2", moved));
  // Without a connected link there is no address to serve on either.
  hub = true;
  {
    std::lock_guard<std::mutex> lock(mutex);
    address.clear();
  }
  service->step();
  EXPECT_EQ(service->servingPort(), -1);
}

TEST_F(HubFtpServiceTest, UploadsBecomeRecordingsOfTheCameraTheUserNames) {
  make();
  int port = serve();
  ASSERT_GT(port, 0);
  std::string file = clip();
  struct Case {
    const char* user;
    std::vector<int> uploaded;
  } cases[] = {
      {"42-11", {11}},
      {"42-12", {12}},
      // No camera to keep it for: refused (550), never a 226.
      {"42-99", {}},
      {"camera", {}},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      uploadedCameras.clear();
    }
    EXPECT_EQ(curlUpload(port, c.user, file) == 0, !c.uploaded.empty()) << c.user;
    // Whole, the upload is either converted and uploaded or deleted; the
    // folder is empty again either way.
    bool settled = eventually([&] {
      service->step();
      std::lock_guard<std::mutex> lock(mutex);
      return uploadedCameras.size() == c.uploaded.size() && service->conversions() == 0 && filesInFolder() == 0;
    }, 30000);
    EXPECT_TRUE(settled) << c.user;
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(uploadedCameras, c.uploaded) << c.user;
  }
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_TRUE(events.empty());
}

// Cameras, played by Python's ftplib, reset their data connection (an
// abortive close: RST, not FIN) right after writing half of a clip at once,
// hundreds of times from several connections at a time, so the reset meets
// the server's read at every moment: before its poll, between its poll and
// its read, after its last read. None is told 226, none is converted or
// offered to the service, and nothing of them waits in the folder or the
// spool. Sessions that close cleanly in the same run, among the resets, are
// told 226 and offered, one offer each: the run sees what it looks for.
TEST_F(HubFtpServiceTest, AClipCutByAResetIsNeverAnswered226NorSentOn) {
  constexpr int kResets = 300;
  constexpr int kCleans = 10;
  constexpr int kCameras = 8;  // sessions at once
  make();
  const int port = serve();
  ASSERT_GT(port, 0);
  // About a megabyte, its index first: the half a camera sends before its
  // reset holds pictures a conversion would read, were it taken as whole.
  const std::string file = dir.file("camera.mp4");
  ASSERT_EQ(testsupport::runCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=640x480:rate=10 -t 6 "
                                    "-c:v libx264 -preset ultrafast -g 10 -movflags +faststart '" + file + "'"),
            0);
  const std::string script = dir.file("cameras.py");
  ASSERT_TRUE(testsupport::writeFile(
      script,
      "import ftplib, queue, socket, struct, sys, threading\n"
      "port, user, password, path, out = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]\n"
      "resets, cleans, cameras = int(sys.argv[6]), int(sys.argv[7]), int(sys.argv[8])\n"
      "clip = open(path, 'rb').read()\n"
      "kinds = ['reset'] * resets\n"
      "for i in range(cleans):\n"
      "    kinds.insert((i + 1) * len(kinds) // (cleans + 1), 'clean')\n"
      "jobs = queue.Queue()\n"
      "for kind in kinds:\n"
      "    jobs.put(kind)\n"
      "results, lock = [], threading.Lock()\n"
      "def session(kind):\n"
      "    f = ftplib.FTP()\n"
      "    try:\n"
      "        f.connect('127.0.0.1', port, timeout=30)\n"
      "        f.login(user, password)\n"
      "        data = f.transfercmd('STOR alarm.mp4')\n"
      "        if kind == 'reset':\n"
      "            data.sendall(clip[:len(clip) // 2])\n"
      "            data.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))\n"
      "        else:\n"
      "            data.sendall(clip)\n"
      "        data.close()\n"
      "        return f.getresp()[:3]\n"
      "    except ftplib.Error as e:\n"
      "        return str(e)[:3]\n"
      "    except (OSError, EOFError) as e:\n"
      "        return type(e).__name__\n"
      "    finally:\n"
      "        f.close()\n"
      "def camera():\n"
      "    while True:\n"
      "        try:\n"
      "            kind = jobs.get_nowait()\n"
      "        except queue.Empty:\n"
      "            return\n"
      "        reply = session(kind)\n"
      "        with lock:\n"
      "            results.append(kind + ' ' + reply)\n"
      "threads = [threading.Thread(target=camera) for _ in range(cameras)]\n"
      "for t in threads:\n"
      "    t.start()\n"
      "for t in threads:\n"
      "    t.join()\n"
      "open(out, 'w').write('\\n'.join(results) + '\\n')\n"));
  const std::string replies = dir.file("replies.txt");
  testsupport::ChildProcess cameras;
  ASSERT_TRUE(cameras.spawn({testsupport::python3(), script, std::to_string(port), "42-11", kServicePassword, file,
                             replies, std::to_string(kResets), std::to_string(kCleans), std::to_string(kCameras)},
                            testsupport::environmentWithout({}), dir.file("cameras.log")));
  // Stepped as the link's worker steps it while the cameras upload.
  ASSERT_TRUE(stepUntil([&] { return !cameras.running(); }, 120000)) << readLocalFile(dir.file("cameras.log"));
  std::map<std::string, int> resetReplies, cleanReplies;
  int sessions = 0;
  std::istringstream lines(readLocalFile(replies));
  for (std::string line; std::getline(lines, line);) {
    ++sessions;
    if (line.rfind("reset ", 0) == 0) ++resetReplies[line.substr(6)];
    if (line.rfind("clean ", 0) == 0) ++cleanReplies[line.substr(6)];
  }
  ASSERT_EQ(sessions, kResets + kCleans) << readLocalFile(dir.file("cameras.log"));
  // Every one is refused so the camera keeps its clip: the break (426), or
  // a refusal of the STOR itself; never a 226.
  for (const auto& [reply, count] : resetReplies) {
    EXPECT_TRUE(reply[0] == '4' || reply[0] == '5') << count << " of " << kResets << " resets were told " << reply;
  }
  EXPECT_EQ(cleanReplies["226"], kCleans);
  // Every 226 came before the cameras ended, and a whole upload is renamed
  // before its 226: once the clean ones are offered and the folder is
  // empty, anything taken for whole has been converted too.
  ASSERT_TRUE(stepUntil([&] {
    return offered.size() >= static_cast<size_t>(kCleans) && service->conversions() == 0 && filesInFolder() == 0;
  }));
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(offered.size(), static_cast<size_t>(kCleans));
  for (const Offer& o : offered) EXPECT_TRUE(o.bytes == offered[0].bytes) << o.bytes.size() << " bytes offered";
  EXPECT_EQ(uploadedCameras, std::vector<int>(kCleans, 11));
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(named(service->unsentFolder(kAccount), "").empty());
}

// A conversion that finds no free descriptor leaves the upload for another
// try after a pause, reporting no event; it becomes a recording once
// descriptors are back. The hub has converted a clip before, as one that
// runs out of descriptors has: the sanitizer's first look at a class's
// type needs descriptors of its own, and without any it reports the
// object as broken, whichever test ran first in the process.
TEST_F(HubFtpServiceTest, AConversionShortOfDescriptorsIsTriedAgainLater) {
  make();
  int port = serve();
  ASSERT_GT(port, 0);
  const std::string file = clip();
  ASSERT_EQ(curlUpload(port, "42-12", file), 0);
  ASSERT_TRUE(stepUntil([&] { return uploadedCameras == std::vector<int>{12} && service->conversions() == 0; }));
  ASSERT_EQ(curlUpload(port, "42-11", file), 0);
  {
    testsupport::LogCapture log;
    testsupport::NoFreeDescriptors none;
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(eventually([&] {
      service->step();
      return !log.matching({"ftp:", "short of something that passes", "trying again"}).empty();
    }));
  }
  EXPECT_TRUE(stepUntil([&] { return uploadedCameras == (std::vector<int>{12, 11}) && service->conversions() == 0; }));
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_TRUE(events.empty());
}

// A recording the gateway link does not take is kept and offered again,
// the same bytes and times, until it is taken; also after a restart.
TEST_F(HubFtpServiceTest, ARecordingTheLinkRefusesIsKeptAndSentAgain) {
  tryLater = 3;
  make();
  int port = serve();
  ASSERT_GT(port, 0);
  ASSERT_EQ(curlUpload(port, "42-11", clip()), 0);
  ASSERT_TRUE(eventually([&] {
    service->step();
    std::lock_guard<std::mutex> lock(mutex);
    return offered.size() == 2 && service->conversions() == 0;
  }, 30000));
  // A restart in between: what is kept is on disk.
  service.reset();
  make();
  ASSERT_TRUE(stepUntil([&] { return !uploadedCameras.empty(); }, 120000));
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(uploadedCameras, std::vector<int>{11});
  ASSERT_EQ(offered.size(), 4u);
  EXPECT_GT(offered[0].bytes.size(), 708u);
  for (const Offer& o : offered) {
    EXPECT_EQ(o.bytes, offered[0].bytes);
    EXPECT_EQ(o.camera, 11);
    EXPECT_EQ(o.start, offered[0].start);
    EXPECT_EQ(o.end, offered[0].end);
  }
  EXPECT_EQ(filesInFolder(), 0u);
  EXPECT_TRUE(events.empty());
}

// Closed with an upload whole but not converted yet: the next start
// converts it.
TEST_F(HubFtpServiceTest, AnUploadWholeAtShutdownIsConvertedAtTheNextStart) {
  make();
  int port = serve();
  ASSERT_GT(port, 0);
  // No step after the upload: nothing converts it in this run.
  ASSERT_EQ(curlUpload(port, "42-11", clip()), 0);
  ASSERT_TRUE(eventually([&] { return named(folder, "whole-").size() == 1; }, 30000));
  service.reset();
  EXPECT_EQ(named(folder, "whole-").size(), 1u);
  make();
  EXPECT_TRUE(stepUntil([&] { return uploadedCameras.size() == 1 && service->conversions() == 0; }));
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(uploadedCameras, std::vector<int>{11});
  EXPECT_EQ(filesInFolder(), 0u);
  EXPECT_TRUE(events.empty());
}

// Closed while a conversion runs: the conversion is stopped part way and
// leaves the upload, which the next start converts; the recording arrives
// exactly once. The conversion is held inside its packet loop until the
// shutdown has asked it to stop (the service says so in its log), so the
// stop always meets a conversion under way.
TEST_F(HubFtpServiceTest, AConversionUnderWayAtShutdownLosesNothing) {
  testsupport::LogCapture log;
  std::atomic<bool> converting{false}, stopAsked{false};
  HubFtpService::Hooks h = hooks();
  h.converter.bodyKey = [&] {
    if (!converting.exchange(true)) {
      stopAsked = eventually([&] { return !log.matching({"conversions stopped"}).empty(); }, 30000);
    }
    return std::string("camera-key-16byt");
  };
  service = std::make_unique<HubFtpService>(folder, h, taken.port);
  int port = serve();
  ASSERT_GT(port, 0);
  ASSERT_EQ(curlUpload(port, "42-11", clip()), 0);
  ASSERT_TRUE(stepUntil([&] { return converting.load(); }));
  service.reset();
  ASSERT_TRUE(stopAsked.load()) << "the shutdown never asked the conversion under way to stop";
  {
    // Stopped, not finished: nothing was offered, and the upload waits
    // without a half-made output beside it.
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(offered.empty());
    std::vector<std::string> left = named(folder, "whole-");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(left[0].back(), '1');
  }
  make();
  EXPECT_TRUE(stepUntil([&] { return uploadedCameras.size() == 1 && service->conversions() == 0; }));
  for (int i = 0; i < 5; ++i) service->step();
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(uploadedCameras, std::vector<int>{11});
  EXPECT_EQ(filesInFolder(), 0u);
  EXPECT_TRUE(events.empty());
}

// A recording the service refuses, while it takes the next, is offered
// once more and then set aside, kept on disk; the recordings behind it go
// on. Once none waits it is offered again, and refused again it waits a
// minute for its next try, which the service takes.
TEST_F(HubFtpServiceTest, ARecordingRefusedIsSetAsideTheNextGoesOnAndItIsOfferedAgainLater) {
  linkDown = true;
  make();
  int port = serve();
  ASSERT_GT(port, 0);
  ASSERT_EQ(curlUpload(port, "42-11", clip()), 0);
  const std::string unsent = service->unsentFolder(kAccount);
  ASSERT_TRUE(stepUntil([&] { return service->conversions() == 0 && named(unsent, "").size() == 2; }));
  ASSERT_EQ(curlUpload(port, "42-12", clip()), 0);
  ASSERT_TRUE(stepUntil([&] { return service->conversions() == 0 && named(unsent, "").size() == 4; }));
  size_t before = 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    linkDown = false;
    refusedCamera = 11;
    before = offered.size();
  }
  // Kept until the service's answer is in: the sender lets the last one
  // go from the spool a moment after the service took it.
  ASSERT_TRUE(stepUntil([&] { return uploadedCameras == std::vector<int>{12} && named(unsent, "").empty(); }, 120000));
  ASSERT_TRUE(eventually([&] { return !service->sendingKept(); }));
  for (int i = 0; i < 100; ++i) service->step();
  ASSERT_TRUE(eventually([&] { return !service->sendingKept(); }));
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(uploadedCameras, std::vector<int>{12});
    int refusedOffers = 0;
    for (size_t i = before; i < offered.size(); ++i) refusedOffers += offered[i].camera == 11;
    EXPECT_EQ(refusedOffers, 3) << "offered after the next was taken, and once none waited; then not for a minute";
    EXPECT_TRUE(named(unsent, "").empty());
    // Kept, the bytes and their facts.
    EXPECT_EQ(named(unsent + "/aside", "").size(), 2u);
    refusedCamera = 0;
  }
  clockAheadMs += SpoolAside::kFirstRetryPauseMs;
  ASSERT_TRUE(stepUntil([&] { return uploadedCameras == std::vector<int>{12, 11}; }));
  ASSERT_TRUE(stepUntil([&] { return !service->sendingKept() && named(unsent + "/aside", "").empty(); }));
}

// With the link down, uploads past the share of the disk recordings that
// wait for the service may hold (told here, to count in recordings):
// each one answered 226 is kept, however many follow, and reaches the
// service once the link is back, once; the first whose clip would take
// what waits past the limit is refused at its STOR (452), before any of its
// bytes, and so is every one after it until room comes back. The log says how many wait, and when refusing
// begins and ends, once each; the recordings kept while the service did
// not take any are said at the first and counted at the take that ends it.
TEST_F(HubFtpServiceTest, UploadsPastTheRoomAreRefusedBeforeTheirBytesAndNoneAnsweredIsLost) {
  testsupport::LogCapture log;
  linkDown = true;
  spoolShare = INT64_MAX;
  make();
  const int port = serve();
  ASSERT_GT(port, 0);
  const std::string file = clip();
  const std::string unsent = service->unsentFolder(kAccount);
  // One recording's room, as the spool keeps it: the limit is three and a
  // half of them, so a fourth clip would take what waits past it.
  ASSERT_EQ(curlReply(port, "42-11", file), 226);
  ASSERT_TRUE(stepUntil([&] { return service->conversions() == 0 && named(unsent, "").size() == 2; }));
  const int64_t one = scanFolder(unsent, 0, true).totalSize;
  ASSERT_GT(one, 0);
  spoolShare = 3 * one + one / 2;
  int answered = 1;
  int firstRefusal = 0;
  for (int i = 0; i < 8 && firstRefusal == 0; ++i) {
    const int code = curlReply(port, "42-11", file);
    if (code != 226) {
      firstRefusal = code;
      break;
    }
    ++answered;
    ASSERT_TRUE(stepUntil([&] {
      return service->conversions() == 0 && named(unsent, "").size() == 2u * static_cast<size_t>(answered);
    }));
  }
  EXPECT_EQ(answered, 3);
  EXPECT_EQ(firstRefusal, 452);
  // Refused before the transfer: no upload file was begun for it.
  EXPECT_TRUE(named(folder, FtpUploadFolder::kNamePrefix).empty());
  // A camera with no clip kept since the start adds nothing known to what
  // waits, which is still short of the limit: let in, and the limit is
  // passed by less than the one growth step it was granted. Its next clip
  // is known, and would take what waits further past the limit.
  EXPECT_EQ(curlReply(port, "42-12", file), 226);
  ++answered;
  EXPECT_EQ(curlReply(port, "42-12", file), 452);
  // Said with what the service last said ("try later": the link down),
  // never a "no" it did not say.
  const std::vector<std::string> refusals =
      log.matching({"ftp:", "recordings waiting for the service hold", "refused (452) until some are sent"});
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_NE(refusals[0].find("its last answer was \"try later\""), std::string::npos) << refusals[0];
  EXPECT_EQ(refusals[0].find("\"no\""), std::string::npos) << refusals[0];
  // The first kept is said; the ones after it only counted.
  EXPECT_EQ(log.matching({"ftp:", "did not take a recording"}).size(), 1u);
  EXPECT_EQ(log.matching({"ftp:", "did not take a recording of camera 11; recordings waiting for it: 1"}).size(), 1u);

  {
    std::lock_guard<std::mutex> lock(mutex);
    linkDown = false;
  }
  ASSERT_TRUE(stepUntil(
      [&] { return uploadedCameras.size() == static_cast<size_t>(answered) && named(unsent, "").empty(); }, 120000));
  for (int i = 0; i < 100; ++i) service->step();
  {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<int> sent = uploadedCameras;
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<int>{11, 11, 11, 12}));
  }
  EXPECT_TRUE(named(unsent, "").empty());
  EXPECT_EQ(log.matching({"ftp:", "uploads are taken again"}).size(), 1u);
  EXPECT_EQ(log.matching({"ftp:", "recordings waiting for the service hold"}).size(), 1u);
  // The outage's count, once, when the service took again: the three
  // kept before the link came back, and the last one too unless its
  // conversion ended after that.
  const std::vector<std::string> ended = log.matching({"ftp:", "takes recordings again"});
  ASSERT_EQ(ended.size(), 1u);
  const bool counted = ended[0].find("again; 3 recordings it did not take were kept meanwhile") != std::string::npos ||
                       ended[0].find("again; 4 recordings it did not take were kept meanwhile") != std::string::npos;
  EXPECT_TRUE(counted) << ended[0];
  EXPECT_EQ(log.matching({"ftp:", "did not take a recording"}).size(), 1u);
  EXPECT_EQ(curlReply(port, "42-12", file), 226);
}

// A camera whose recordings the service refuses ("no" to each of its fresh
// ones) is held to the share of the disk alone, its set-aside recordings
// counted, while the service takes the other camera's: that one is never
// refused, and the hub's refusal of every camera is never said. Refusals of
// recordings that waited are verdicts on those, not on a camera. Once the
// service takes the refused camera's recordings again, it is let in.
TEST_F(HubFtpServiceTest, ACameraTheServiceRefusesIsHeldToTheShareAloneAndTheOthersGoOn) {
  testsupport::LogCapture log;
  const std::string file = clip();
  refusedCamera = 11;
  spoolShare = INT64_MAX;
  make();
  const std::string unsent = service->unsentFolder(kAccount);
  const int port = serve();
  ASSERT_GT(port, 0);
  // Both answered 226 and kept: the service's "no" to each.
  for (size_t kept = 1; kept <= 2; ++kept) {
    ASSERT_EQ(curlReply(port, "42-11", file), 226);
    ASSERT_TRUE(stepUntil([&] { return offered.size() >= kept && named(unsent, "").size() == 2 * kept; }));
  }
  // The drain meets the two as well, and is told "no" to each.
  ASSERT_TRUE(stepUntil([&] { return offered.size() >= 4; }, 60000));
  spoolShare = scanFolder(unsent, 0, true).totalSize / 2;
  EXPECT_EQ(curlReply(port, "42-11", file), 452);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(curlReply(port, "42-12", file), 226) << i;
    EXPECT_TRUE(stepUntil([&] { return uploadedCameras.size() == static_cast<size_t>(i + 1); })) << i;
  }
  EXPECT_EQ(curlReply(port, "42-11", file), 452);
  const std::vector<std::string> shut = log.matching({"ftp:", "new uploads of camera 11 are refused (452)"});
  ASSERT_EQ(shut.size(), 1u);
  EXPECT_NE(shut[0].find("the service refuses the recordings of camera 11"), std::string::npos) << shut[0];
  EXPECT_TRUE(log.matching({"ftp:", "refused (452) until some are sent"}).empty());

  // A quarter of an hour of refusals later the two are set aside, kept,
  // and still hold that camera to the share.
  clockAheadMs += UnsentDrain::kRefusedForGoodMs;
  ASSERT_TRUE(stepUntil([&] { return named(unsent + "/aside", "").size() == 4 && named(unsent, "").empty(); }));
  EXPECT_EQ(curlReply(port, "42-11", file), 452);
  EXPECT_EQ(log.matching({"ftp:", "new uploads of camera 11 are refused (452)"}).size(), 1u);

  // The service takes that camera's recordings again. Its uploads are
  // refused at their STOR, the share as it is, so its way out is its kept
  // recordings: offered again within a few minutes of the service's clock
  // while it is held (not at its next try an hour on), the first taken
  // brings the other at once, and its next upload is let in.
  {
    std::lock_guard<std::mutex> lock(mutex);
    refusedCamera = 0;
  }
  EXPECT_EQ(curlReply(port, "42-11", file), 452);
  clockAheadMs += SpoolAside::kHeldRetryPauseMs;
  EXPECT_TRUE(stepUntil([&] {
    return std::count(uploadedCameras.begin(), uploadedCameras.end(), 11) == 2 && named(unsent + "/aside", "").empty();
  })) << "the recordings set aside waited for the camera's next try";
  EXPECT_EQ(curlReply(port, "42-11", file), 226);
  EXPECT_TRUE(stepUntil([&] { return std::count(uploadedCameras.begin(), uploadedCameras.end(), 11) == 3; }));
  EXPECT_EQ(log.matching({"ftp:", "uploads of camera 11 are taken again"}).size(), 1u);
  // Its refusals said as what they are, once, and counted at the take that
  // ends them; never as the service taking nothing.
  EXPECT_EQ(log.matching({"ftp:", "the service refused a recording of camera 11 (\"no\")"}).size(), 1u);
  EXPECT_EQ(log.matching({"ftp:", "takes the recordings of camera 11 again; 2 of them it refused"}).size(), 1u);
  EXPECT_TRUE(log.matching({"ftp:", "did not take a recording"}).empty());
  EXPECT_TRUE(log.matching({"ftp:", "takes recordings again"}).empty());
}

// Recordings set aside past the share of the disk kept for recordings
// never close the hub: they are offered again and leave when taken (or,
// after days of refusals, given up), and a share they filled would stay
// shut to cameras whose recordings the service takes.
TEST_F(HubFtpServiceTest, RecordingsSetAsideNeverCloseTheHub) {
  testsupport::LogCapture log;
  ASSERT_TRUE(setAsideOf(11, 4 * 1024 * 1024));
  // 4 MiB the service refused, against a share of 1 MiB.
  spoolShare = 1024 * 1024;
  refusedCamera = 11;
  make();
  const int port = serve();
  ASSERT_GT(port, 0);
  const std::string file = clip();
  EXPECT_EQ(curlReply(port, "42-12", file), 226);
  ASSERT_TRUE(stepUntil([&] { return uploadedCameras == std::vector<int>{12}; }));
  EXPECT_TRUE(log.matching({"ftp:", "refused (452)"}).empty());
  {
    std::lock_guard<std::mutex> lock(mutex);
    refusedCamera = 0;
  }
  clockAheadMs += SpoolAside::kRetryPauseMs;
  ASSERT_TRUE(stepUntil([&] { return uploadedCameras == std::vector<int>{12, 11}; }));
  EXPECT_EQ(curlReply(port, "42-12", file), 226);
}

// In an outage every camera is held to the share of what waits, and a
// refused camera's recordings set aside are no part of it: the working
// camera is let in as often as with none set aside, and the refusal says
// the figures it judged.
TEST_F(HubFtpServiceTest, InAnOutageARefusedCamerasSetAsideRecordingsTakeNoOtherCamerasRoom) {
  const std::string file = clip();
  const int64_t clipBytes = static_cast<int64_t>(readLocalFile(file).size());
  ASSERT_GT(clipBytes, 0);
  std::map<bool, int> admitted;
  for (bool refusedSetAside : {false, true}) {
    SCOPED_TRACE(refusedSetAside ? "camera 11's refused recordings set aside" : "none set aside");
    testsupport::LogCapture log;
    folder = dir.file(refusedSetAside ? "uploads-aside" : "uploads-none");
    // Twenty of the working camera's clips' worth, set aside, against a
    // share of four and a half.
    if (refusedSetAside) ASSERT_TRUE(setAsideOf(11, 20 * clipBytes));
    spoolShare = 4 * clipBytes + clipBytes / 2;
    {
      std::lock_guard<std::mutex> lock(mutex);
      linkDown = true;
      uploadedCameras.clear();
    }
    make();
    const int port = serve();
    ASSERT_GT(port, 0);
    const std::string unsent = service->unsentFolder(kAccount);
    int code = 226;
    for (int i = 0; i < 12 && code == 226; ++i) {
      code = curlReply(port, "42-12", file);
      if (code != 226) break;
      ++admitted[refusedSetAside];
      ASSERT_TRUE(stepUntil([&] {
        return service->conversions() == 0 && named(unsent, "").size() == 2u * admitted[refusedSetAside];
      }));
    }
    EXPECT_EQ(code, 452) << "never held to the share";
    const std::vector<std::string> refusals =
        log.matching({"ftp:", "recordings waiting for the service hold", "refused (452) until some are sent"});
    ASSERT_EQ(refusals.size(), 1u);
    // Its figures: what waits of camera 12, and nothing of camera 11's.
    EXPECT_NE(refusals[0].find("(0.0 MB kept of cameras whose recordings it refuses not counted"), std::string::npos)
        << refusals[0];
    EXPECT_TRUE(log.matching({"ftp:", "camera 12 are refused"}).empty());
    service.reset();
  }
  EXPECT_GE(admitted[false], 3);
  EXPECT_EQ(admitted[true], admitted[false]);
}

// A camera the service refuses starts held after a restart: what holds it
// back lies with its refused recordings on the disk, not in memory. Over
// three starts its kept recordings stay within the share, give or take the
// one clip its first upload after a start brings before its size is known
// again, and the camera whose recordings the service takes is never
// refused.
TEST_F(HubFtpServiceTest, ARefusedCameraStaysWithinItsShareAcrossRestarts) {
  testsupport::LogCapture log;
  const std::string file = clip();
  refusedCamera = 11;
  spoolShare = INT64_MAX;
  make();
  std::string unsent = service->unsentFolder(kAccount);
  int port = serve();
  ASSERT_GT(port, 0);
  ASSERT_EQ(curlReply(port, "42-11", file), 226);
  ASSERT_TRUE(stepUntil([&] { return service->conversions() == 0 && keptRecordings(unsent) == 1; }));
  const int64_t one = keptBytes(unsent);
  const int64_t share = 3 * one + one / 2;
  spoolShare = share;
  std::vector<int> admittedAtStart;
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    if (start > 1) {
      service.reset();
      make();
      port = serve();
      ASSERT_GT(port, 0);
    }
    int admitted = 0;
    int code = 226;
    for (int i = 0; i < 8; ++i) {
      const size_t before = keptRecordings(unsent);
      code = curlReply(port, "42-11", file);
      if (code != 226) break;
      ++admitted;
      ASSERT_TRUE(stepUntil([&] { return service->conversions() == 0 && keptRecordings(unsent) == before + 1; }));
    }
    EXPECT_EQ(code, 452) << "camera 11 was never held";
    admittedAtStart.push_back(admitted);
    EXPECT_EQ(curlReply(port, "42-12", file), 226) << "refused for camera 11's recordings";
    ASSERT_TRUE(stepUntil([&] { return uploadedCameras.size() == static_cast<size_t>(start); }));
    EXPECT_LE(keptBytes(unsent), share + one);
  }
  // Held from the start: at most the one clip after the first restart, and
  // none after the next.
  EXPECT_LE(admittedAtStart[1], 1);
  EXPECT_EQ(admittedAtStart[2], 0);
  EXPECT_EQ(uploadedCameras, (std::vector<int>{12, 12, 12}));
  EXPECT_TRUE(log.matching({"ftp:", "refused (452) until some are sent"}).empty());

  // Started once more, the service now taking camera 11: let in within a
  // held camera's pause of the service's clock, its kept recordings sent.
  service.reset();
  {
    std::lock_guard<std::mutex> lock(mutex);
    refusedCamera = 0;
  }
  make();
  port = serve();
  ASSERT_GT(port, 0);
  clockAheadMs += SpoolAside::kHeldRetryPauseMs;
  EXPECT_TRUE(stepUntil([&] { return keptRecordings(unsent) == 0 && !service->sendingKept(); }, 60000));
  EXPECT_EQ(curlReply(port, "42-11", file), 226);
}

// Uploads and recordings that wait for another account, not signed in,
// take disk and so lower the free space, but they are not this account's
// to send: on a 64 MiB disk where 20 MiB wait for account 41, wherever
// they lie, this account's camera is answered 226 (counted as this
// account's they would reach the quarter of the disk free to it), and the
// log says once how much waits for which account.
TEST_F(HubFtpServiceTest, AnotherAccountsWaitingBytesNeverCloseTheHubToThisOne) {
  constexpr int64_t kMiB = 1024 * 1024;
  constexpr int64_t kWaiting = 20 * kMiB;
  struct Case {
    const char* where;
    const char* under;  // after the upload folder's path
    const char* name;
  } cases[] = {
      {"its spool", "-unsent/41/", "0000001700000000_000000.fm"},
      {"set aside", "-unsent/41/aside/", "0000001700000000_000000.fm"},
      {"its upload not converted yet", "/", "whole-41-11-1700000000-ftp-1-1-alarm.mp4"},
  };
  const std::string file = clip();
  freeSpace = 64 * kMiB - kWaiting;
  diskSize = 64 * kMiB;
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    folder = dir.file("uploads-" + std::to_string(++round));
    ASSERT_TRUE(placeFile(folder + c.under + c.name, kWaiting));
    testsupport::LogCapture log;
    // Started before the sign-in, as the program starts: nothing is said
    // of any account's until one is signed in.
    account = 0;
    make();
    for (int i = 0; i < 3; ++i) service->step();
    EXPECT_TRUE(log.matching({"ftp:", "not signed in"}).empty());
    account = kAccount;
    const int port = serve();
    ASSERT_GT(port, 0);
    EXPECT_EQ(curlReply(port, "42-11", file), 226);
    EXPECT_TRUE(stepUntil([&] { return uploadedCameras.size() == static_cast<size_t>(round); }));
    for (int i = 0; i < 5; ++i) service->step();
    EXPECT_EQ(log.matching({"ftp:", std::to_string(kWaiting) + " bytes", "wait for account 41", "not signed in"}).size(),
              1u);
    EXPECT_TRUE(log.matching({"ftp:", "refused (452)"}).empty());
    service.reset();
    // Still there, for account 41.
    EXPECT_TRUE(fileExists(folder + c.under + c.name));
  }
}

// Conversions started in one pass that all meet one shortage (here: the
// link does not take their recordings and no spool can keep them) are put
// back in one pass, and the pause before the next try grows once for that
// pass, not once for each of them: 1, 2, then 4 steps, each said once.
TEST_F(HubFtpServiceTest, ConversionsPutBackTogetherPauseOnceForThePass) {
  constexpr int kUploads = 3;
  linkDown = true;
  // No spool can be made where a file stands.
  ASSERT_TRUE(testsupport::writeFile(folder + "-unsent", "not a folder"));
  // Each conversion waits at the link until the test lets the pass's go,
  // so all of them end before one step looks. Read by the conversions'
  // threads: theirs as long as they need it.
  struct Gate {
    std::atomic<int> arrived{0}, released{0};
  };
  auto gate = std::make_shared<Gate>();
  std::atomic<int>& arrived = gate->arrived;
  std::atomic<int>& released = gate->released;
  HubFtpService::Hooks h = hooks();
  auto link = h.converter.upload;
  h.converter.upload = [gate, link](const std::string& path, int camera, int64_t start, int64_t end) {
    const int me = ++gate->arrived;
    eventually([&] { return gate->released.load() >= me; });
    return link(path, camera, start, end);
  };
  service = std::make_unique<HubFtpService>(folder, h, taken.port);
  const int port = serve();
  ASSERT_GT(port, 0);
  const std::string file = clip();
  for (int i = 0; i < kUploads; ++i) ASSERT_EQ(curlReply(port, "42-11", file), 226);
  testsupport::LogCapture log;
  std::vector<int> stepsToRetry;
  for (int pass = 1; pass <= 3; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    // Started together, by one step.
    int steps = 0;
    while (service->conversions() == 0 && steps < 200) {
      service->step();
      ++steps;
    }
    if (pass > 1) stepsToRetry.push_back(steps);
    ASSERT_EQ(service->conversions(), static_cast<size_t>(kUploads));
    ASSERT_TRUE(eventually([&] { return arrived.load() == pass * kUploads; }));
    released = pass * kUploads;
    ASSERT_TRUE(eventually([&] { return service->conversionsRunning() == 0; }));
    service->step();
    ASSERT_EQ(service->conversions(), 0u);
  }
  // Tried again the step after a pause of 1, then of 2.
  EXPECT_EQ(stepsToRetry, (std::vector<int>{1 + 1, 2 + 1}));
  std::vector<std::string> said = log.matching({"ftp:", "conversions were short", "trying again in"});
  ASSERT_EQ(said.size(), 3u);
  for (size_t i = 0; i < said.size(); ++i) {
    EXPECT_NE(said[i].find(std::to_string(kUploads) + " conversions"), std::string::npos) << said[i];
    EXPECT_NE(said[i].find("trying again in " + std::to_string(1 << i) + " s"), std::string::npos) << said[i];
  }
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_TRUE(events.empty());
}

// Each kept recording belongs to the account whose camera made it: it is
// offered only while that account is signed in.
TEST_F(HubFtpServiceTest, KeptRecordingsAreOfferedOnlyToTheirOwnAccount) {
  linkDown = true;
  make();
  int port = serve();
  ASSERT_GT(port, 0);
  ASSERT_EQ(curlUpload(port, "42-11", clip()), 0);
  ASSERT_TRUE(stepUntil(
      [&] { return service->conversions() == 0 && named(service->unsentFolder(kAccount), "").size() == 2; }));
  // Another account signs in while the link is still down, and a send of
  // the first account's recordings that was under way has ended.
  account = kAccount + 1;
  ASSERT_TRUE(stepUntil([&] { return !service->sendingKept(); }));
  size_t offers = 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    linkDown = false;
    offers = offered.size();
  }
  for (int i = 0; i < 200; ++i) service->step();
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(offered.size(), offers) << "offered under another account's session";
  }
  // Also after a restart under the other account.
  service.reset();
  make();
  for (int i = 0; i < 200; ++i) service->step();
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(offered.size(), offers);
  }
  account = kAccount;
  EXPECT_TRUE(stepUntil([&] { return uploadedCameras == std::vector<int>{11}; }, 120000));
}

// The service's process killed with SIGKILL while one recording is being
// uploaded and another upload is half way in: the next start converts the
// whole one again, deletes the half-done output and the upload cut short,
// and the recording arrives.
const char* kKilledFolder = "ORVENDALE_HUB_FTP_KILLED_FOLDER";
// The child lives until the parent kills it (or dies: the child goes with
// it); this bounds it should neither happen. CTest gives up on the parent
// after the same time.
constexpr auto kKilledChildLife = std::chrono::minutes(10);

class HubFtpKilledChild : public HubFtpServiceTest {};

// The child: serves the folder named in the environment and writes its
// port to "<folder>.port"; an offered recording is held (the link hangs)
// until the kill, after "<folder>.offered" is written.
TEST_F(HubFtpKilledChild, ServesUntilKilled) {
  const char* killedFolder = getenv(kKilledFolder);
  if (!killedFolder) GTEST_SKIP() << "the child of HubFtpServiceTest.KilledWithSignal9 only";
  folder = killedFolder;
  HubFtpService::Hooks h = hooks();
  h.converter.upload = [](const std::string&, int, int64_t, int64_t) {
    std::ofstream(std::string(getenv(kKilledFolder)) + ".offered") << "1";
    std::this_thread::sleep_for(kKilledChildLife);
    return FileUploadReply::kTryLater;
  };
  service = std::make_unique<HubFtpService>(folder, h, taken.port);
  int port = serve();
  ASSERT_GT(port, 0);
  {
    // Whole or not at all: the parent reads it as soon as it is there.
    std::ofstream(folder + ".port.part") << port;
    ASSERT_EQ(rename((folder + ".port.part").c_str(), (folder + ".port").c_str()), 0);
  }
  const auto end = std::chrono::steady_clock::now() + kKilledChildLife;
  while (std::chrono::steady_clock::now() < end) {
    service->step();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

TEST_F(HubFtpServiceTest, KilledWithSignal9) {
  testsupport::ChildProcess hub;
  std::vector<std::string> env = testsupport::environmentWithout({kKilledFolder, "GTEST_*"});
  env.push_back(std::string(kKilledFolder) + "=" + folder);
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  ASSERT_TRUE(hub.spawn({self, "--gtest_filter=HubFtpKilledChild.*"}, env, dir.file("hub.log")));
  std::string portText;
  ASSERT_TRUE(eventually([&] { return !(portText = readLocalFile(folder + ".port")).empty(); }, 60000))
      << readLocalFile(dir.file("hub.log"));
  const int port = std::stoi(portText);
  const std::string file = clip();
  ASSERT_EQ(curlUpload(port, "42-11", file), 0);
  ASSERT_TRUE(eventually([&] { return fileExists(folder + ".offered"); }, 60000)) << readLocalFile(dir.file("hub.log"));
  // A second camera's upload stops half way, its connections open, and the
  // kill cuts it short. (A client that only limits its rate is no such
  // camera: curl sends a clip this small in its first burst.)
  const std::string script = dir.file("half.py");
  ASSERT_TRUE(testsupport::writeFile(script,
                                     "import ftplib, sys, time\n"
                                     "data = open(sys.argv[3], 'rb').read()\n"
                                     "f = ftplib.FTP()\n"
                                     "f.connect('127.0.0.1', int(sys.argv[1]), timeout=30)\n"
                                     "f.login('42-12', sys.argv[2])\n"
                                     "f.voidcmd('TYPE I')\n"
                                     "data_connection = f.transfercmd('STOR alarm.mp4')\n"
                                     "data_connection.sendall(data[:len(data) // 2])\n"
                                     "time.sleep(600)\n"));
  const size_t half = readLocalFile(file).size() / 2;
  ASSERT_GT(half, 0u);
  testsupport::ChildProcess camera;
  ASSERT_TRUE(camera.spawn({testsupport::python3(), script, std::to_string(port), kServicePassword, file},
                           testsupport::environmentWithout({}), dir.file("camera.log")));
  // Every byte sent has reached the file before the kill.
  ASSERT_TRUE(eventually([&] {
    std::vector<FolderEntry> entries = scanFolder(folder, 0, true).entries;
    return std::count_if(entries.begin(), entries.end(), [&](const FolderEntry& e) {
             return e.fileName.rfind("ftp-", 0) == 0 && static_cast<size_t>(e.status.st_size) == half;
           }) == 1;
  }, 60000)) << readLocalFile(dir.file("hub.log")) << readLocalFile(dir.file("camera.log"));
  hub.kill(9);
  camera.kill(9);
  ASSERT_EQ(named(folder, "ftp-").size(), 1u);
  ASSERT_EQ(named(folder, "whole-").size(), 2u);  // the upload and its output

  make();
  EXPECT_TRUE(stepUntil([&] { return uploadedCameras.size() == 1 && service->conversions() == 0; }));
  for (int i = 0; i < 5; ++i) service->step();
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(uploadedCameras, std::vector<int>{11});
  EXPECT_EQ(filesInFolder(), 0u);
  EXPECT_TRUE(events.empty());
}

}  // namespace
