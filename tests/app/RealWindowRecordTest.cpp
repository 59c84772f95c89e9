// The video screen's record button in the running program: a newcomer signs
// in, opens a live camera, agrees to save it, lets it run and taps again;
// the file is in the videos folder of the program's own home, and ffprobe
// reads it for as long as it was saved.
#include <dirent.h>

#include <thread>

#include "RealWindowFixture.h"
#include "player/render/SavedFile.h"

class RealWindowRecordTest : public RealWindowFixture {};

namespace {

// The finished files of a folder (a saving one has a hidden temporary name).
std::vector<std::string> savedFiles(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  }
  closedir(dir);
  return names;
}

}  // namespace

TEST_F(RealWindowRecordTest, TheRecordButtonSavesTheLiveVideoIntoTheUsersVideosFolder) {
  if (!hasTool("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  // A fresh home of the program's own, whose desktop names no videos folder.
  const std::string userHome = home.file("user");
  ASSERT_EQ(testsupport::runCommand("mkdir -p '" + userHome + "'"), 0);
  programEnv = {"HOME=" + userHome, "XDG_CONFIG_HOME=" + userHome + "/.config"};
  const std::string videos = userHome + "/Videos";
  // What a save cut short by a crash left behind, beside a file of the
  // same look that is not the program's.
  ASSERT_EQ(testsupport::runCommand("mkdir -p '" + videos + "'"), 0);
  const std::string stale = videos + "/.orvendale-Xy12Zq.part", foreign = videos + "/.other-Xy12Zq.part";
  ASSERT_TRUE(testsupport::writeFile(stale, "unfinished"));
  ASSERT_TRUE(testsupport::writeFile(foreign, "someone else's"));

  ASSERT_NO_FATAL_FAILURE(reachLoginAsNewcomer());
  EXPECT_NE(access(stale.c_str(), F_OK), 0) << "the unfinished save is still there";
  EXPECT_EQ(access(foreign.c_str(), F_OK), 0) << "a file not the program's was removed";
  ASSERT_NO_FATAL_FAILURE(typeCredentialsAndLogIn());
  ASSERT_NO_FATAL_FAILURE(closeNewsToHome());

  ASSERT_NO_FATAL_FAILURE(click(expected.cameraTile));
  ASSERT_TRUE(eventually([this] { return windowIs(expected.videoWindow); }, kSlowStep, kPoll))
      << "the window did not turn landscape; log:\n" << programLog();
  ASSERT_TRUE(waitForScreen(expected.video, "video", &expected.videoNameBand)) << "difference " << lastDifference;
  ASSERT_TRUE(pictureMoves("video-live")) << "the picture did not move; log:\n" << programLog();

  // The record button asks first; OK starts saving.
  ASSERT_NO_FATAL_FAILURE(click(expected.videoRecord));
  ASSERT_TRUE(waitForScreen(expected.saveQuestion, "save-question", &expected.saveOk))
      << "difference " << lastDifference << "; log:\n" << programLog();
  ASSERT_NO_FATAL_FAILURE(click(expected.saveOk));
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(eventually([&] { return programLog().find("saving camera") != std::string::npos; }, kSlowStep, kPoll))
      << "saving did not start; log:\n" << programLog();
  // The saved span is the test's own choice: the time passes on purpose.
  std::this_thread::sleep_for(6s);
  ASSERT_NO_FATAL_FAILURE(click(expected.videoRecord));
  const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  std::vector<std::string> saved;
  ASSERT_TRUE(eventually([&] { return !(saved = savedFiles(videos)).empty(); }, kSlowStep, kPoll))
      << "nothing in " << videos << "; log:\n" << programLog();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].substr(saved[0].size() - 4), ".mp4");
  const std::string path = videos + "/" + saved[0];
  std::string duration, streams;
  ASSERT_EQ(testsupport::runCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'",
                                    &duration),
            0);
  testsupport::runCommand("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + path + "' | tr '\\n' ' '",
                          &streams);
  EXPECT_EQ(streams, "h264 aac ");
  // The file starts at the first key frame after OK (the relayed clip has
  // one a second, so half a second later on average) and ends with the
  // picture shown at the second tap.
  EXPECT_NEAR(std::atof(duration.c_str()), ran - 0.5, 1.0) << "saved for " << ran << " s; log:\n" << programLog();

  // The user was told where it went.
  EXPECT_TRUE(eventually([&] { return programLog().find(" saved (") != std::string::npos; }, kSlowStep, kPoll));
  // Escape closes the message, as every pop-up.
  ASSERT_EQ(x("xdotool key --window " + window + " Escape"), 0);

  // A second save, and the terminal that started the program closes: the
  // program quits as when its window closes, and the save is finished.
  ASSERT_NO_FATAL_FAILURE(click(expected.videoRecord));
  ASSERT_TRUE(waitForScreen(expected.saveQuestion, "save-question-2", &expected.saveOk))
      << "difference " << lastDifference << "; log:\n" << programLog();
  ASSERT_NO_FATAL_FAILURE(click(expected.saveOk));
  const size_t savingLines = 2;
  ASSERT_TRUE(eventually(
      [&] {
        const std::string log = programLog();
        size_t n = 0;
        for (size_t at = log.find("saving camera"); at != std::string::npos; at = log.find("saving camera", at + 1)) ++n;
        return n == savingLines;
      },
      kSlowStep, kPoll))
      << "the second save did not start; log:\n" << programLog();
  // Long enough for a key frame (one a second) to open the file.
  std::this_thread::sleep_for(3s);
  ASSERT_NO_FATAL_FAILURE(closeProgram(SIGHUP));
  EXPECT_EQ(savedFiles(videos).size(), 2u) << "the second save was not finished; log:\n" << programLog();
  DIR* dir = opendir(videos.c_str());
  ASSERT_NE(dir, nullptr);
  while (dirent* e = readdir(dir)) EXPECT_FALSE(SavedFile::isTemporaryName(e->d_name)) << e->d_name << " was left";
  closedir(dir);
}
