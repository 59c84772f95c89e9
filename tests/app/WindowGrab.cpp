/*
 * Copies a rectangle of an X server's root window into an RGBA image. open() connects, finds the
 * screen named by the display string and accepts it only if its pixels have the one layout grab()
 * can decode, keeping the root window and the three colour shifts. grab() then uses those values
 * for each picture, so it works only after a successful open(). Each refusal in open() goes
 * through close(), which leaves no connection behind.
 */
#include "WindowGrab.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Counts the zero bits below the mask's lowest set bit: 0xff0000 gives 16 and 0xff gives 0. The
// test for zero keeps an empty mask from looping forever.
int shiftOf(uint32_t mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1u) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

}  // namespace

WindowGrab::~WindowGrab() { close(); }

bool WindowGrab::open(const std::string& display, std::string* why) {
  // Opening again drops the earlier connection first, since link_ is about to be overwritten.
  close();
  int screenNumber = 0;
  link_ = xcb_connect(display.c_str(), &screenNumber);
  // xcb_connect returns an object even when it fails, so the error has to be asked for, and that
  // object still needs the disconnect done in close().
  if (xcb_connection_has_error(link_) != 0) {
    *why = "no connection to the X server " + display;
    close();
    return false;
  }
  const xcb_setup_t* setup = xcb_get_setup(link_);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  // Steps to the screen number taken from the display string; rem reaches 0 if the server has
  // fewer screens.
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) {
    *why = "the X server has no screen " + std::to_string(screenNumber);
    close();
    return false;
  }
  const xcb_screen_t* screen = screens.data;
  root_ = screen->root;
  // The pixel layout the rows are read in: 24 bits of colour in 32-bit
  // little-endian pixels, as the roads' server is started.
  bool pixels32 = false;
  for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f)) {
    // Depth and bits per pixel are separate: 24-bit colour may be stored in 24 or 32 bits, and
    // grab() reads four bytes a pixel.
    if (f.data->depth == screen->root_depth) pixels32 = f.data->bits_per_pixel == 32;
  }
  const xcb_visualtype_t* visual = nullptr;
  for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem > 0 && !visual; xcb_depth_next(&d)) {
    for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
      if (v.data->visual_id == screen->root_visual) {
        visual = v.data;
        break;
      }
    }
  }
  if (screen->root_depth != 24 || !pixels32 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || !visual ||
      visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR) {
    *why = "the X server's screen is not 24-bit true colour in 32-bit pixels";
    close();
    return false;
  }
  redShift_ = shiftOf(visual->red_mask);
  greenShift_ = shiftOf(visual->green_mask);
  blueShift_ = shiftOf(visual->blue_mask);
  return true;
}

void WindowGrab::close() {
  if (link_) xcb_disconnect(link_);
  // Clearing the pointer makes close() repeatable and lets grab() refuse when nothing is open.
  link_ = nullptr;
}

bool WindowGrab::grab(int x, int y, int w, int h, cocos2d::Image* out) {
  if (!link_ || w <= 0 || h <= 0 || xcb_connection_has_error(link_) != 0) return false;
  xcb_get_image_cookie_t cookie = xcb_get_image(link_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<int16_t>(x),
                                                static_cast<int16_t>(y), static_cast<uint16_t>(w),
                                                static_cast<uint16_t>(h), ~0u);
  xcb_generic_error_t* error = nullptr;
  xcb_get_image_reply_t* reply = xcb_get_image_reply(link_, cookie, &error);
  // The error is null on success, which free accepts.
  free(error);
  if (!reply) return false;
  const size_t want = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  const int length = xcb_get_image_data_length(reply);
  // The loop below reads w * h * 4 bytes, so a shorter reply is refused rather than read past its
  // end.
  if (length < 0 || static_cast<size_t>(length) < want) {
    free(reply);
    return false;
  }
  const uint8_t* data = xcb_get_image_data(reply);
  std::vector<uint8_t> rgba(want);
  for (size_t i = 0; i < want; i += 4) {
    // Built byte by byte, so the host's own byte order does not matter. Bytes 33 22 11 00 make
    // 0x00112233, and shifts of 16, 8 and 0 give red 11, green 22, blue 33.
    uint32_t pixel = static_cast<uint32_t>(data[i]) | static_cast<uint32_t>(data[i + 1]) << 8 |
                     static_cast<uint32_t>(data[i + 2]) << 16 | static_cast<uint32_t>(data[i + 3]) << 24;
    rgba[i] = static_cast<uint8_t>(pixel >> redShift_);
    rgba[i + 1] = static_cast<uint8_t>(pixel >> greenShift_);
    rgba[i + 2] = static_cast<uint8_t>(pixel >> blueShift_);
    // The fourth byte of a 24-bit pixel carries no alpha, so opacity is set here.
    rgba[i + 3] = 255;
  }
  free(reply);
  return out->initWithRawData(rgba.data(), static_cast<ssize_t>(rgba.size()), w, h, 8);
}
