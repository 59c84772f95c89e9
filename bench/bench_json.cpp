// jsonToString / stringToJson of a login-reply-sized object (about 2 KB).
#include <string>

#include <benchmark/benchmark.h>
#include <json/json.h>

#include "core/base/JsonText.h"

namespace {

// Times both directions of the JSON text conversion on one made-up reply. The reply is built once
// per benchmark, before the timed loop, and the parser is fed the text the serialiser wrote, so
// both runs handle the same bytes. Each reports its throughput and the text's size, so a change to
// the fields here shifts both results.
Json::Value loginReply() {
  Json::Value reply;
  reply["status"] = 1;
  reply["message"] = "Login success";
  reply["mode"] = 1;
  reply["serverInfo"]["ip"] = "127.0.0.1";
  reply["serverInfo"]["port"] = 18004;
  reply["serverInfo"]["socketTimeout"] = 15;
  reply["pushInfo"]["alias"] = "0cc175b9c0f1b6a831c399e269772661";
  reply["authInfo"]["token"] = "5f2b8e1c9a7d4e3f8b6a1c2d3e4f5a6b7c8d9e0f1a2b3c4d";
  reply["authInfo"]["expires"] = 1893456000;
  Json::Value& user = reply["userInfo"];
  user["id"] = 1021;
  user["account_id"] = 77;
  user["auth_key"] = std::string(64, 'a');
  user["username"] = "anna.example";
  user["first_name"] = "Anna";
  user["last_name"] = "Example";
  user["email"] = "anna@example.org";
  user["role"] = 1;
  user["is_verify"] = true;
  user["date_created"] = "2018-09-16T12:34:56";
  reply["accountInfo"]["id"] = 77;
  reply["accountInfo"]["name"] = "Home";
  reply["accountInfo"]["recording_type"] = 1;
  for (int i = 0; i < 4; ++i) {
    Json::Value camera;
    camera["id"] = 500 + i;
    camera["camera_handler_id"] = 3;
    camera["type"] = 2;
    camera["name"] = "Camera " + std::to_string(i);
    camera["username"] = "admin";
    camera["password"] = "2d3e4f5a6b7c";
    camera["ip_address"] = "192.168.1." + std::to_string(20 + i);
    camera["http_port"] = 80;
    camera["rtsp_port"] = 554;
    // JSON held as a string: its quotes must be escaped on writing and unescaped on parsing, which
    // nested objects would not exercise.
    camera["parameters"] = "{\"resolution\":\"1280:720\",\"bitrate\":1024,\"alarm_mode\":1}";
    camera["date_created"] = "2018-09-16T12:34:56";
    camera["addr_id"] = 9000 + i;
    camera["is_live"] = true;
    // The first append turns the still null member into an array.
    reply["modeInfo"]["cameraList"].append(camera);
  }
  return reply;
}

void BM_JsonToString(benchmark::State& state) {
  const Json::Value reply = loginReply();
  // Outlives the loop because each pass destroys its text; the reply is const, so the last size
  // stands for every pass.
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = jsonToString(reply);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  // Total over all passes: 1000 passes of 2000 bytes count as 2,000,000.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["text_bytes"] = static_cast<double>(bytes);
}

void BM_StringToJson(benchmark::State& state) {
  const std::string text = jsonToString(loginReply());
  for (auto _ : state) {
    // The tree is also destroyed inside the pass, so freeing it is part of the time.
    Json::Value value = stringToJson(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["text_bytes"] = static_cast<double>(text.size());
}

}  // namespace

BENCHMARK(BM_JsonToString);
BENCHMARK(BM_StringToJson);
