#include "player/live/CameraStreamUrl.h"

#include <gtest/gtest.h>

namespace {

CameraInfo urlCamera(const std::string& parameters, const std::string& user = "", const std::string& password = "") {
  CameraInfo c;
  c.id = 3;
  c.type = 0;
  c.ip_address = "203.0.113.9";
  c.rtsp_port = 8554;
  c.parameters = parameters;
  c.username = user;
  c.password = password;
  return c;
}

TEST(CameraStreamUrl, BuildsTheAddressOfTheCamerasOwnStream) {
  struct Case {
    const char* name;
    CameraInfo camera;
    const char* url;
  };
  const char* lan = R"({"cameraIP":"192.168.1.20","cameraPort":554,"videoAddress":"live/ch0"})";
  const Case cases[] = {
      {"same LAN prefix, empty protocol", urlCamera(lan), "rtsp://192.168.1.20:554/live/ch0"},
      {"another LAN: the record's address",
       urlCamera(R"({"cameraIP":"10.0.0.5","cameraPort":554,"videoAddress":"/live"})"), "rtsp://203.0.113.9:8554/live"},
      {"user without password: no credentials", urlCamera(lan, "admin"), "rtsp://192.168.1.20:554/live/ch0"},
      {"credentials percent-encoded", urlCamera(lan, "ad min", "p@ss:w/rd"),
       "rtsp://ad%20min:p%40ss%3Aw%2Frd@192.168.1.20:554/live/ch0"},
      {"http protocol", urlCamera(R"({"video_protocol":"HTTP","videoAddress":"/mjpg"})"),
       "http://203.0.113.9:8554/mjpg"},
      {"no path", urlCamera("{}"), "rtsp://203.0.113.9:8554/"},
      {"parameters not JSON", urlCamera("not json"), "rtsp://203.0.113.9:8554/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(buildCameraStreamUrl(c.camera, "192.168.1.77").url, c.url) << c.name;
  }
}

TEST(CameraStreamUrl, RefusesWhatIsNotACameraStream) {
  struct Case {
    const char* name;
    CameraInfo camera;
  };
  CameraInfo lanStream = urlCamera("{}");
  lanStream.type = 1;
  CameraInfo badHost = urlCamera("{}");
  badHost.ip_address = "evil.example/x?";
  CameraInfo atHost = urlCamera("{}");
  atHost.ip_address = "user@host";
  CameraInfo noPort = urlCamera("{}");
  noPort.rtsp_port = 0;
  CameraInfo hugePort = urlCamera("{}");
  hugePort.rtsp_port = 70000;
  const Case cases[] = {
      {"reached by the LAN stream or relay", lanStream},
      {"file protocol", urlCamera(R"({"video_protocol":"file","videoAddress":"/etc/passwd"})")},
      {"concat protocol", urlCamera(R"({"video_protocol":"concat"})")},
      {"host with a path", badHost},
      {"host with credentials", atHost},
      {"port 0", noPort},
      {"port beyond range", hugePort},
      {"path with a scheme", urlCamera(R"({"videoAddress":"x://y"})")},
      {"path with a space", urlCamera(R"({"videoAddress":"a b"})")},
      {"path with a control", urlCamera("{\"videoAddress\":\"a\\u0001b\"}")},
      {"path too long", urlCamera(R"({"videoAddress":")" + std::string(600, 'a') + "\"}")},
      {"LAN port missing", urlCamera(R"({"cameraIP":"192.168.1.20"})")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(buildCameraStreamUrl(c.camera, "192.168.1.77").url, "") << c.name;
  }
}

TEST(CameraStreamUrl, TheLoggedFormCarriesNoPassword) {
  auto built = buildCameraStreamUrl(
      urlCamera(R"({"cameraIP":"192.168.1.20","cameraPort":554,"videoAddress":"/s"})", "admin", "secret"),
      "192.168.1.77");
  EXPECT_NE(built.url.find("secret"), std::string::npos);
  EXPECT_EQ(built.redacted, "rtsp://192.168.1.20:554/s");
  // Without a local address nothing counts as the same LAN.
  EXPECT_EQ(buildCameraStreamUrl(urlCamera(R"({"cameraIP":"","videoAddress":"/s"})"), "").url,
            "rtsp://203.0.113.9:8554/s");
}

}  // namespace
