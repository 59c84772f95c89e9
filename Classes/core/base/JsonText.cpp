/*
 * Converts between JSON values and text with one jsoncpp writer and one reader per thread, each
 * built on first use and then reused. stringToJsonObject builds on stringToJson and narrows its
 * result to a complete object.
 */
#include "core/base/JsonText.h"

#include <memory>
#include <sstream>

#include <json/json.h>

#include "cocos2d.h"

namespace {

Json::StreamWriter& compactWriter() {
  thread_local std::unique_ptr<Json::StreamWriter> writer = [] {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["commentStyle"] = "None";
    // Strings may hold GBK bytes as well as UTF-8: pass them through rather
    // than escaping (which would replace bytes that are not UTF-8).
    builder["emitUTF8"] = true;
    return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
  }();
  return *writer;
}

Json::CharReader& commentReader() {
  thread_local std::unique_ptr<Json::CharReader> reader = [] {
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    // Collected comments stay attached to the parsed values; compactWriter leaves them out again
    // through its commentStyle "None".
    builder["collectComments"] = true;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
  }();
  return *reader;
}

// Keeps only the kind of a half-built value, so members read before the error cannot be mistaken
// for a full reply.
Json::Value emptied(const Json::Value& partial) {
  if (partial.isObject()) return Json::Value(Json::objectValue);
  if (partial.isArray()) return Json::Value(Json::arrayValue);
  return Json::Value();
}

}  // namespace

std::string jsonToString(const Json::Value& value) {
  std::ostringstream out;
  try {
    compactWriter().write(value, &out);
  } catch (const std::exception& e) {
    cocos2d::log("jsonToString: %s", e.what());
    // A failed write gives no newline either, so "" differs from every successful result, which
    // holds at least "\n".
    return "";
  }
  out << '\n';
  return out.str();
}

Json::Value stringToJson(const std::string& text, bool* wellFormed) {
  if (wellFormed) *wellFormed = false;
  Json::Value root;
  try {
    if (commentReader().parse(text.data(), text.data() + text.size(), &root, nullptr)) {
      if (wellFormed) *wellFormed = true;
      return root;
    }
  } catch (const std::exception&) {
    // Nesting deeper than the reader's limit.
    return Json::Value();
  }
  return emptied(root);
}

Json::Value stringToJsonObject(const std::string& text) {
  bool wellFormed = false;
  Json::Value value = stringToJson(text, &wellFormed);
  // Both tests are needed: "[1]" is well formed but no object, and a cut-off object comes back as
  // an empty object.
  return wellFormed && value.isObject() ? value : Json::Value();
}
