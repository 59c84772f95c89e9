// Process-wide values of start-up and the application lifecycle that the
// session and the screens read. UI thread, except isInBackground and
// backgroundSince, which the capture and link threads may read.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "math/Size.h"

// The window the program opens.
extern const cocos2d::Size windowSize;  // 525 x 700
extern const std::string appBuild;       // "2018091601"

// The "mode" of login requests: start-up, mode choice, automatic login.
extern int loginMode;

// Only phones fill these; empty on this platform.
extern std::string platformOsName;
extern std::string pushToken;
extern std::string voipPushToken;
extern std::string socialSignInCallback;

extern float statusBarHeight;

extern std::atomic<bool> isInBackground;
extern bool resumedFromBackground;
extern std::atomic<int64_t> backgroundSince;  // time() when the window was minimised; 0 in front
extern double savedBrightness;

// Base addresses of a local S3-compatible test store; empty unless the
// settings store holds "TestStoreUrl" / "TestStoreBucketUrl".
extern std::string testStoreUrl;
extern std::string testStoreBucketUrl;

// The camera whose video opens after an automatic login; nothing sets it.
extern int currentCameraId;

// While set, the viewer home asks for the latest system message when it is
// entered; set at start and again by a logout of the settings screen.
extern bool askLatestMessage;
