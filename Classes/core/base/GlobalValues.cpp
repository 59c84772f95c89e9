/*
 * Defines the process-wide values with their initial contents; versionInfo starts as a JSON
 * string.
 */
#include "core/base/GlobalValues.h"

const std::string appVersion = "1.0.26";
const int appVersionCode = 1000000;

Json::Value versionInfo = Json::Value("");
std::string webBaseUrl;
std::string accountIdText;
int ftpServerPort = 0;
std::string ftpServerHost;
std::string writablePath;
std::string platformName = "linux";
