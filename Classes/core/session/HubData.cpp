/*
 * Keeps one hub record current from JSON: the entry points pick out the object they expect, and
 * fillFrom copies it into the fields under the record lock. A full fill also replaces the ids and
 * the kept JSON text, while a light update touches name, parameters and siren alone. Readers get
 * copies taken under the same lock.
 */
#include "core/session/HubData.h"

#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/base/ScopedLock.h"

using jsonfields::getInt;
using jsonfields::getText;
using jsonfields::has;
using jsonfields::member;

namespace {

Json::Value hubObjectOf(const std::string& text) {
  Json::Value v = stringToJson(text);
  return v.isObject() ? v : Json::Value(Json::objectValue);
}

std::string hubParametersOf(const Json::Value& record) {
  const Json::Value& p = member(record, "parameters");
  if (p.isString()) return p.asString();
  if (p.isObject()) return jsonToString(p);
  return "";
}

}  // namespace

// Takes no lock itself, so the caller must hold lock_. Name and parameters are overwritten on both
// paths; with fullRecord false the ids and hubText_ stay as the last full record left them.
void HubData::fillFrom(const std::string& text, bool fullRecord) {
  Json::Value r = hubObjectOf(text);
  name_ = getText(r, "name");
  hub_.name = name_;
  hub_.parameters = hubParametersOf(r);
  // The siren flag sits inside the parameters, which are text by now, so they are parsed again: a
  // "siren" of 1 turns it on, 0 or 2 off.
  Json::Value p = hubObjectOf(hub_.parameters);
  // A record without "siren" leaves the flag as it was.
  if (has(p, "siren")) siren_ = getInt(p, "siren") == 1;
  if (!fullRecord) return;
  hub_.id = getInt(r, "id", -1);
  hub_.addr_id = getInt(r, "addr_id");
  hub_.type = getInt(r, "type");
  hub_.account_id = getInt(r, "account_id");
  if (has(r, "is_activated")) hub_.is_activated = getInt(r, "is_activated");
  hubText_ = text;
}

void HubData::parseHubInfo(const std::string& modeInfo) {
  const Json::Value info = hubObjectOf(modeInfo);
  const Json::Value& hub = member(info, "hubInfo");
  if (!hub.isObject()) return;
  ScopedLock guard(lock_);
  fillFrom(jsonToString(hub), true);
}

void HubData::updateInfo(const std::string& hubJson) {
  const Json::Value update = hubObjectOf(hubJson);
  const Json::Value& info = member(update, "info");
  if (!info.isObject()) return;
  ScopedLock guard(lock_);
  fillFrom(jsonToString(info), true);
}

void HubData::updateNameAndSiren(const std::string& hubJson) {
  ScopedLock guard(lock_);
  fillFrom(hubJson, false);
}

HubInfo HubData::getHubInfo() {
  ScopedLock guard(lock_);
  return hub_;
}

std::string HubData::getHubInfoJson() {
  ScopedLock guard(lock_);
  return hubText_;
}

std::string HubData::getName() {
  ScopedLock guard(lock_);
  return name_;
}

bool HubData::isSirenOn() {
  ScopedLock guard(lock_);
  return siren_;
}

void HubData::setName(const std::string& name) {
  ScopedLock guard(lock_);
  name_ = name;
  hub_.name = name;
}

void HubData::setSiren(bool on) {
  ScopedLock guard(lock_);
  siren_ = on;
}
