/*
 * Talks to Drive's REST API: each request method builds a path and body, hands them to send() with
 * the bearer token, and judges the outcome by the error code inside the JSON answer, not by the
 * HTTP status. Results are folded into plain strings or numbers, so "401" and "404" travel the
 * same way as real ids and a caller must compare against them before using the value. Nothing is
 * retried here and no token is kept; both are left to the caller.
 */
#include "devicehost/cloud/DriveClient.h"

#include <cstdio>
#include <cstdlib>

#include <json/value.h>

#include "cocos2d.h"
#include "core/base/FileAccess.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"

namespace {

// The answer's error.code, 0 when it has none.
int errorCode(const Json::Value& answer) {
  return jsonfields::getInt(jsonfields::member(answer, "error"), "code");
}

}  // namespace

std::string DriveClient::defaultHost() {
  const char* host = getenv("ORVENDALE_DRIVE_HOST");
  // A variable that is set but empty counts as unset.
  return host && *host ? host : "https://www.googleapis.com";
}

DriveClient::DriveClient(std::string host, CloudHttp::Options options, const std::atomic<bool>* cancel)
    : host_(std::move(host)), http_(std::move(options), cancel) {}

CloudHttp::Response DriveClient::send(const std::string& method, const std::string& path, const std::string& token,
                                      const std::string& contentType, const std::string& body) {
  std::vector<std::string> headers = {"Authorization: Bearer " + token};
  if (!contentType.empty()) headers.push_back("Content-Type: " + contentType);
  // A POST passes a body pointer even when the body is empty; a GET or DELETE without one passes
  // nullptr.
  bool hasBody = method == "POST" || !body.empty();
  CloudHttp::Response r = http_.request(method, host_ + path, headers, hasBody ? body.data() : nullptr, body.size());
  if (!r.sent) cocos2d::log("drive: %s %s failed: %s", method.c_str(), path.c_str(), r.error.c_str());
  return r;
}

std::string DriveClient::createFolder(const std::string& token, const std::string& name) {
  Json::Value meta;
  meta["name"] = name;
  meta["mimeType"] = "application/vnd.google-apps.folder";
  CloudHttp::Response r = send("POST", "/drive/v3/files", token, "application/json; charset=UTF-8", jsonToString(meta));
  if (!r.sent) return "";
  Json::Value answer = stringToJson(r.body);
  int code = errorCode(answer);
  if (code == 401) return "401";
  if (code != 0) return "";
  return jsonfields::getText(answer, "id");
}

// Drive answers a successful delete with an empty body, so the lack of an error code is what
// yields 200.
int DriveClient::deleteFile(const std::string& token, const std::string& fileId) {
  CloudHttp::Response r = send("DELETE", "/drive/v3/files/" + fileId, token, "", "");
  if (!r.sent) return -1;
  int code = errorCode(stringToJson(r.body));
  return code != 0 ? code : 200;
}

std::string DriveClient::listChildren(const std::string& token, const std::string& folderId) {
  CloudHttp::Response r =
      send("GET", "/drive/v2/files/" + folderId + "/children?orderBy=createdDate&maxResults=20", token, "", "");
  if (!r.sent) return "";
  int code = errorCode(stringToJson(r.body));
  if (code == 401) return "401";
  return code != 0 ? "" : r.body;
}

int64_t DriveClient::freeSpaceMb(const std::string& token) {
  CloudHttp::Response r = send("GET", "/drive/v2/about", token, "", "");
  if (!r.sent) return 0;
  Json::Value answer = stringToJson(r.body);
  int64_t total = 0, used = 0;
  if (!jsonfields::readInt64(answer, "quotaBytesTotal", &total) || !jsonfields::readInt64(answer, "quotaBytesUsed", &used))
    return 0;
  // Negative sizes are no quota; with both from 0 up the difference cannot overflow.
  if (total < 0 || used < 0) return 0;
  // With 15 GiB in total and 14.5 GiB used this gives 512. An account over its quota gives a
  // negative figure, and less than 1 MiB left rounds to 0.
  return (total - used) / 1'048'576;
}

std::string DriveClient::baseName(const std::string& path) {
  size_t slash = path.rfind('/');
  // "a/b.mp4" gives "b.mp4"; a path ending in a slash gives an empty name.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DriveClient::multipartBody(const std::string& title, const std::string& folderId,
                                       const std::string& data) {
  Json::Value meta;
  meta["title"] = title;
  Json::Value parent;
  parent["id"] = folderId;
  meta["parents"].append(parent);
  const std::string dash = std::string("--") + kBoundary;
  // The blank line after each Content-Type ends that part's headers. The line break before a
  // boundary belongs to the boundary, so Drive stores exactly the bytes of data, and the two
  // dashes after the last boundary close the body.
  return dash + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" + jsonToString(meta) + "\r\n\r\n" +
         dash + "\r\nContent-Type: application/octet-stream\r\n\r\n" + data + "\r\n" + dash + "--";
}

std::string DriveClient::uploadFile(const std::string& token, const std::string& folderId, const std::string& path) {
  bool ok = false;
  std::string data = readLocalFile(path, &ok);
  // An unreadable file gives the same empty result as a failed request.
  if (!ok) return "";
  return upload(token, folderId, baseName(path), data);
}

std::string DriveClient::upload(const std::string& token, const std::string& folderId, const std::string& title,
                                const std::string& data) {
  CloudHttp::Response r = send("POST", "/upload/drive/v2/files?uploadType=multipart", token,
                               std::string("multipart/related; boundary=") + kBoundary,
                               multipartBody(title, folderId, data));
  if (!r.sent) return "";
  Json::Value answer = stringToJson(r.body);
  int code = errorCode(answer);
  if (code == 401) return "401";
  // Kept apart from other errors because it tells the caller that the parent folder no longer
  // exists and has to be made again.
  if (code == 404) return "404";
  if (code != 0) return "";
  return jsonfields::getText(answer, "id");
}
