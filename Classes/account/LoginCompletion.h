// The end of every login road: stores the session, unwraps the account's
// media key or sends the user to device authorisation, and lands on the home
// screen of the granted mode; also the login screens' reaction to the
// gateway's FRAME_CMD_NET_ERROR. Free functions, UI thread only.
#pragma once

#include <functional>
#include <string>

#include <json/value.h>

class EventCustonServerFrame;

// The screen whose reply handler runs the completion; each differs a little
// in what it writes, where it sends the push token and how it reports.
enum class LoginRoad { kLoginScreen, kAutoLogin, kSocial, kRegistration, kTutorial };

enum class LoginOutcome {
  kLanded,        // the home screen of the mode replaced the running scene
  kAuthScene,     // the device needs the security code
  kGenAuthScene,  // the account's first key is to be made
  kRefused,       // no key for this device and nobody to authorise it: logged out
  kKeyError,      // this device's key did not unwrap: logged out
  kBadMode,       // a granted mode outside 1..3: logged out
};

// Runs after the caller hid its overlay and found "status" 1. Every message
// box it shows runs onMessageClosed when closed (when given); on kRefused
// the registration and tutorial roads leave the logout to that action.
LoginOutcome completeLogin(const std::string& replyText, const Json::Value& reply, LoginRoad road,
                           std::function<void()> onMessageClosed = {});

// Replaces the running scene with the home screen of the reply's "mode"
// (2 camera, 1 viewer, 3 hub); false, with nothing changed, for any other.
// withCameraRecord first stores this PC's camera record from "modeInfo".
bool landByMode(const Json::Value& reply, bool withCameraRecord);

// Codes 1, 2: reconnect; 3: the session starts again; 4..7: text 617, then
// logout and the login screen; others: nothing. Any type byte.
void handleNetError(const EventCustonServerFrame* frame);
void handleNetErrorBody(const std::string& body);
