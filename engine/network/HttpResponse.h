// The outcome of one request: transfer success, HTTP status, raw header
// text and body. Made and read on the UI thread.
#pragma once

#include <string>
#include <vector>

#include "base/Ref.h"
#include "network/HttpRequest.h"

namespace cocos2d {
namespace network {

class HttpResponse : public Ref {
 public:
  explicit HttpResponse(HttpRequest* request) : request_(request) {
    if (request_) request_->retain();
  }
  ~HttpResponse() override {
    if (request_) request_->release();
  }

  HttpRequest* getHttpRequest() const { return request_; }
  // True when the transfer completed (whatever the HTTP status).
  bool isSucceed() const { return succeed_; }
  std::vector<char>* getResponseData() { return &data_; }
  std::vector<char>* getResponseHeader() { return &header_; }
  long getResponseCode() const { return code_; }
  const char* getErrorBuffer() const { return error_.c_str(); }
  std::string getResponseDataString() const { return std::string(data_.begin(), data_.end()); }

  void setSucceed(bool succeed) { succeed_ = succeed; }
  void setResponseData(std::vector<char> data) { data_ = std::move(data); }
  void setResponseHeader(std::vector<char> header) { header_ = std::move(header); }
  void setResponseCode(long code) { code_ = code; }
  void setErrorBuffer(const std::string& error) { error_ = error; }

 private:
  HttpRequest* request_ = nullptr;  // one reference
  bool succeed_ = false;
  std::vector<char> data_;
  std::vector<char> header_;
  long code_ = -1;
  std::string error_;
};

}  // namespace network
}  // namespace cocos2d
