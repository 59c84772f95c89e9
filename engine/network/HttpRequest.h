// One HTTP request as the program describes it: address, method, headers,
// body, tag and the callback for its response. Built and released on the
// UI thread; the worker only reads it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/Ref.h"

namespace cocos2d {
namespace network {

class HttpClient;
class HttpResponse;

using ccHttpRequestCallback = std::function<void(HttpClient* client, HttpResponse* response)>;

class HttpRequest : public Ref {
 public:
  enum class Type { GET, POST, PUT, DELETE, UNKNOWN };

  HttpRequest() = default;

  void setRequestType(Type type) { type_ = type; }
  Type getRequestType() const { return type_; }
  void setUrl(const std::string& url) { url_ = url; }
  const char* getUrl() const { return url_.c_str(); }
  void setRequestData(const char* buffer, size_t len) { data_.assign(buffer, buffer + len); }
  char* getRequestData() { return data_.empty() ? nullptr : data_.data(); }
  ssize_t getRequestDataSize() const { return static_cast<ssize_t>(data_.size()); }
  void setTag(const std::string& tag) { tag_ = tag; }
  const char* getTag() const { return tag_.c_str(); }
  void setUserData(void* data) { userData_ = data; }
  void* getUserData() const { return userData_; }
  // Whole header lines ("Name: value"), sent as given.
  void setHeaders(const std::vector<std::string>& headers) { headers_ = headers; }
  std::vector<std::string> getHeaders() const { return headers_; }
  void setResponseCallback(const ccHttpRequestCallback& callback) { callback_ = callback; }
  const ccHttpRequestCallback& getCallback() const { return callback_; }

 private:
  Type type_ = Type::UNKNOWN;
  std::string url_;
  std::vector<char> data_;
  std::string tag_;
  void* userData_ = nullptr;
  std::vector<std::string> headers_;
  ccHttpRequestCallback callback_;
};

}  // namespace network
}  // namespace cocos2d
