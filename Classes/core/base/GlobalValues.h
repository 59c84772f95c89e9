// Process-wide values of start-up that the session, the request queue and the
// screens share. One definition each; written and read on the UI thread.
// The gateway's addresses and keys live in SessionState (other threads read them).
#pragma once

#include <string>

#include <json/value.h>

extern const std::string appVersion;  // "1.0.26"
extern const int appVersionCode;      // 1000000, stored as "VERSIONCODE" / "version_0"

extern Json::Value versionInfo;   // latest device versions by model
extern std::string webBaseUrl;
extern std::string accountIdText;  // signed-in account id in decimal
extern int ftpServerPort;
extern std::string ftpServerHost;  // the last login reply's "ftp_server"
extern std::string writablePath;
extern std::string platformName;
