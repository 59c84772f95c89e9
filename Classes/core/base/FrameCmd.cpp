/*
 * Maps numeric frame codes to printable names. getFrameCmdName searches a constant table and
 * getFrameTypeName tests two constants; both fall back to unknownName, which builds a text from
 * the code itself.
 */
#include "core/base/FrameCmd.h"

#include <cstdio>

namespace {

// One table row; name points at a string literal, so a row owns no memory.
struct NamedCode {
  int code;
  const char* name;
};

// Only these codes have stored names; the others are known by number alone.
constexpr NamedCode kCmdNames[] = {
    {0, "FRAME_CMD_NET_ERROR"},
    {1, "FRAME_CMD_HEART_BEAT"},
    {2, "FRAME_CMD_GET_ADDR_ID"},
    {15, "FRAME_CMD_REGISTER"},
    {17, "FRAME_CMD_USER_LOGIN"},
    {18, "FRAME_CMD_USER_RELOGIN"},
    {19, "FRAME_CMD_USER_SET_MODE"},
    {20, "FRAME_CMD_USER_ADD"},
    {21, "FRAME_CMD_USER_REMOVE"},
    {22, "FRAME_CMD_USER_SET_PIN"},
    {23, "FRAME_CMD_USER_SET_INFO"},
    {24, "FRAME_CMD_USER_SET_ACTIVATED"},
    {25, "FRAME_CMD_USER_SET_PASSWORD"},
    {26, "FRAME_CMD_USER_GET_INFO"},
    {27, "FRAME_CMD_USER_GET_LIST"},
    {28, "FRAME_CMD_USER_FORGOT_PASSWORD"},
    {29, "FRAME_CMD_USER_LOGOUT"},
    {32, "FRAME_CMD_CAMERA_ADD"},
    {33, "FRAME_CMD_CAMERA_DELETE"},
    {34, "FRAME_CMD_CAMERA_EDIT"},
    {35, "FRAME_CMD_CAMERA_GET"},
    {36, "FRAME_CMD_CAMERA_LIST"},
    {37, "FRAME_CMD_CAMERA_PLAY"},
    {38, "FRAME_CMD_CAMERA_STOP"},
    {48, "FRAME_CMD_SECURITY_STATUS_BROADCAST"},
    {49, "FRAME_CMD_SECURITY_GET_STATUS"},
    {50, "FRAME_CMD_SECURITY_DISARM"},
    {51, "FRAME_CMD_SECURITY_AWAY"},
    {52, "FRAME_CMD_SECURITY_STAY"},
    {64, "FRAME_CMD_EVENT_BROADCAST"},
    {65, "FRAME_CMD_EVENT_PRODUCE"},
    {66, "FRAME_CMD_EVENT_GET_LIST"},
    {80, "FRAME_CMD_PLAYER_SOUND"},
    {81, "FRAME_CMD_PLAYER_VIDEO"},
    {117, "FRAME_CMD_SOURCE_VENDOR_SEARCH"},
    {118, "FRAME_CMD_SOURCE_MODEL_SEARCH"},
    {177, "FRAME_CMD_IAM_GET_KEY"},
};

// Code 3 gives "FRAME_CMD_UNKNOW(0x03)", 22 characters, which fits the buffer with its terminator.
std::string unknownName(int code) {
  char text[32];
  // The mask keeps two hex digits even for a negative code (-1 prints 0xff), but codes that share
  // a low byte print alike: 259 also shows 0x03.
  snprintf(text, sizeof text, "FRAME_CMD_UNKNOW(0x%02x)", static_cast<unsigned>(code) & 0xFFu);
  return text;
}

}  // namespace

std::string getFrameCmdName(int cmd) {
  // The codes in the table are distinct, so the order of its rows does not affect the result.
  for (const NamedCode& named : kCmdNames) {
    if (named.code == cmd) return named.name;
  }
  return unknownName(cmd);
}

std::string getFrameTypeName(int type) {
  if (type == FRAME_CMD_REQ) return "FRAME_CMD_REQ";
  if (type == FRAME_CMD_RES) return "FRAME_CMD_RES";
  return unknownName(type);
}
