/*
 * Defines the shared lifecycle values; windowSize and the strings are constructed before main, so
 * static initialisers in other files must not read them.
 */
#include "core/base/AppValues.h"

const cocos2d::Size windowSize(525, 700);
const std::string appBuild = "2018091601";

int loginMode = 0;

std::string platformOsName;
std::string pushToken;
std::string voipPushToken;
std::string socialSignInCallback;

float statusBarHeight = 0;

std::atomic<bool> isInBackground{false};
bool resumedFromBackground = false;
std::atomic<int64_t> backgroundSince{0};
double savedBrightness = 0;

std::string testStoreUrl;
std::string testStoreBucketUrl;

int currentCameraId = 0;
bool askLatestMessage = true;
