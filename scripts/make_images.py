#!/usr/bin/env python3
"""Draws the toolkit's flat images (backgrounds, buttons, icons, arrows, dots)
into resources/. Standard library only: shapes are signed-distance functions
sampled per pixel with one pixel of anti-aliasing, written as RGBA PNG.

Run from anywhere: python3 scripts/make_images.py
"""
import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")

# Palette: white lines and text on a dark blue-grey ground, one accent.
WHITE = (255, 255, 255)
ACCENT = (47, 143, 221)
ALERT = (231, 76, 60)
GROUND_TOP = (32, 48, 66)
GROUND_BOTTOM = (14, 22, 32)


def write_png(path, width, height, pixel_rows):
    """pixel_rows: list of rows, each a bytes object of width*4 RGBA bytes."""
    raw = b"".join(b"\x00" + row for row in pixel_rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(png)


def coverage(distance):
    """Signed distance (negative inside) to pixel coverage 0..1."""
    return max(0.0, min(1.0, 0.5 - distance))


def sd_round_rect(x, y, cx, cy, half_w, half_h, radius):
    qx = abs(x - cx) - (half_w - radius)
    qy = abs(y - cy) - (half_h - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def sd_circle(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) - r


def sd_segment(x, y, ax, ay, bx, by, half_thickness):
    px, py = x - ax, y - ay
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, (px * dx + py * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - dx * t, py - dy * t) - half_thickness


def render(width, height, shade):
    """shade(x, y) -> (r, g, b, a) with a in 0..1, sampled at pixel centres."""
    rows = []
    for j in range(height):
        row = bytearray()
        for i in range(width):
            r, g, b, a = shade(i + 0.5, j + 0.5)
            a = max(0.0, min(1.0, a))
            row += bytes((int(r), int(g), int(b), int(round(a * 255))))
        rows.append(bytes(row))
    return rows


def shape(width, height, colour, distance, alpha=1.0):
    return render(width, height, lambda x, y: (*colour, alpha * coverage(distance(x, y))))


def chevron(width, height, thickness, colour, pointing_right=True):
    """An open arrow head: two capsules meeting at the tip."""
    pad = thickness
    tip_x = width - pad if pointing_right else pad
    tail_x = pad if pointing_right else width - pad

    def d(x, y):
        upper = sd_segment(x, y, tail_x, pad, tip_x, height / 2, thickness / 2)
        lower = sd_segment(x, y, tail_x, height - pad, tip_x, height / 2, thickness / 2)
        return min(upper, lower)

    return shape(width, height, colour, d)


def back_button():
    """A left chevron centred in a square title-bar button."""
    size, half, stroke = 80, 22, 5
    tip_x, tail_x = 28, 50

    def d(x, y):
        upper = sd_segment(x, y, tail_x, size / 2 - half, tip_x, size / 2, stroke / 2)
        lower = sd_segment(x, y, tail_x, size / 2 + half, tip_x, size / 2, stroke / 2)
        return min(upper, lower)

    return size, size, shape(size, size, WHITE, d)


def background():
    w, h = 640, 1136

    def shade(x, y):
        t = y / h
        return tuple(GROUND_TOP[k] + (GROUND_BOTTOM[k] - GROUND_TOP[k]) * t for k in range(3)) + (1.0,)

    # Rows only vary vertically: draw one column and repeat it.
    rows = []
    for j in range(h):
        r, g, b, _ = shade(0, j + 0.5)
        rows.append(bytes((int(r), int(g), int(b), 255)) * w)
    return w, h, rows


def spinner():
    """A ring whose opacity fades along its turn, so rotation reads as motion."""
    size, radius, half = 96, 36, 5

    def shade(x, y):
        c = size / 2
        ring = abs(math.hypot(x - c, y - c) - radius) - half
        angle = (math.atan2(y - c, x - c) + math.pi) / (2 * math.pi)
        return (*WHITE, coverage(ring) * (0.15 + 0.85 * angle))

    return size, size, render(size, size, shade)


def asterisk():
    size, half = 20, 1.4
    c = size / 2
    arms = [(math.cos(a), math.sin(a)) for a in (math.pi / 2, math.pi / 2 + 2 * math.pi / 3, math.pi / 2 + 4 * math.pi / 3)]

    def d(x, y):
        return min(sd_segment(x, y, c - 7 * ux, c - 7 * uy, c + 7 * ux, c + 7 * uy, half) for ux, uy in arms)

    return size, size, shape(size, size, ALERT, d)


def underline_field():
    """An input field with no fill: a faint line along its bottom edge."""
    w, h = 200, 60
    return w, h, shape(w, h, WHITE, lambda x, y: sd_round_rect(x, y, w / 2, h - 2, w / 2, 1.0, 1.0), alpha=0.6)


def layered(width, height, layers):
    """Shapes painted in order, each (colour, distance, alpha) over the last."""

    def shade(x, y):
        r = g = b = a = 0.0
        for colour, distance, alpha in layers:
            cov = alpha * coverage(distance(x, y))
            out = cov + a * (1 - cov)
            if out > 0:
                r = (colour[0] * cov + r * a * (1 - cov)) / out
                g = (colour[1] * cov + g * a * (1 - cov)) / out
                b = (colour[2] * cov + b * a * (1 - cov)) / out
            a = out
        return (r, g, b, a)

    return render(width, height, shade)


def dialog_images(images):
    """Dialog panels, list rows, check marks and switches of the pop-ups and settings rows."""
    LIGHT = (236, 238, 240)
    LINE = (200, 204, 208)
    MUTED = (150, 155, 160)

    def panel(w, h, colour, radius=8):
        return w, h, shape(w, h, colour, lambda x, y: sd_round_rect(x, y, w / 2, h / 2, w / 2 - 0.5, h / 2 - 0.5, radius))

    images["pub_bu_whitee.png"] = panel(40, 40, WHITE)
    images["Tools/Tools-popBoxBG.png"] = panel(40, 40, WHITE)
    images["Edit_box1.png"] = panel(40, 40, WHITE, 4)
    images["pop-button-bg-icon.png"] = panel(40, 40, LIGHT)
    # A list row: white with a thin line along its bottom edge.
    images["Edit_box.png"] = (40, 40, layered(40, 40, [
        (WHITE, lambda x, y: sd_round_rect(x, y, 20, 20, 20, 20, 0), 1.0),
        (LINE, lambda x, y: sd_round_rect(x, y, 20, 39.5, 20, 0.5, 0), 1.0)]))
    images["ListView/ListView_Item_B_h100_N.png"] = (40, 100, layered(40, 100, [
        (WHITE, lambda x, y: sd_round_rect(x, y, 20, 50, 20, 50, 0), 1.0),
        (LINE, lambda x, y: sd_round_rect(x, y, 20, 99.5, 20, 0.5, 0), 1.0)]))
    images["ListView/ListView_Item_B_h100_S.png"] = (40, 100, shape(40, 100, LIGHT, lambda x, y: sd_round_rect(x, y, 20, 50, 20, 50, 0)))
    images["ListView/TopBar_BG.png"] = (40, 80, shape(40, 80, GROUND_TOP, lambda x, y: sd_round_rect(x, y, 20, 40, 20, 40, 0)))
    images["login_input_box.png"] = (480, 80, shape(480, 80, WHITE, lambda x, y: sd_round_rect(x, y, 240, 40, 239, 39, 10), alpha=0.18))

    # Round marks of single choices: a ring, and a filled disc with a dot.
    images["Tools/Tools-unselected.png"] = (36, 36, shape(36, 36, MUTED, lambda x, y: abs(sd_circle(x, y, 18, 18, 14)) - 1.5))
    images["Tools/Tools-selected.png"] = (36, 36, layered(36, 36, [
        (ACCENT, lambda x, y: sd_circle(x, y, 18, 18, 15.5), 1.0),
        (WHITE, lambda x, y: sd_circle(x, y, 18, 18, 6), 1.0)]))

    # Square marks of several choices: empty, ticked, and blocked by another choice.
    def check(x, y):
        return min(sd_segment(x, y, 10, 19, 16, 25, 2.2), sd_segment(x, y, 16, 25, 27, 12, 2.2))

    box = lambda x, y: sd_round_rect(x, y, 18, 18, 15, 15, 4)
    images["Tools/Tools-unselected-mutil.png"] = (36, 36, shape(36, 36, MUTED, lambda x, y: abs(box(x, y)) - 1.5))
    images["Tools/Tools-selected-mutil.png"] = (36, 36, layered(36, 36, [(ACCENT, box, 1.0), (WHITE, check, 1.0)]))
    images["Tools/Tools-selected-mutil-mutex.png"] = (36, 36, layered(36, 36, [
        (LINE, box, 1.0), (MUTED, lambda x, y: sd_segment(x, y, 10, 18, 26, 18, 2.2), 1.0)]))
    images["schedule-unselect-icon.png"] = (40, 40, shape(40, 40, WHITE, lambda x, y: abs(sd_round_rect(x, y, 20, 20, 16, 16, 4)) - 1.5))
    images["schedule-select-icon.png"] = (40, 40, layered(40, 40, [
        (ACCENT, lambda x, y: sd_round_rect(x, y, 20, 20, 17, 17, 4), 1.0),
        (WHITE, lambda x, y: min(sd_segment(x, y, 11, 21, 17, 27, 2.2), sd_segment(x, y, 17, 27, 29, 13, 2.2)), 1.0)]))

    # Switches: a pill with the knob at the side of the state.
    def switch(on):
        w, h = 84, 44
        knob_x = w - h / 2 if on else h / 2
        return w, h, layered(w, h, [
            (ACCENT if on else MUTED, lambda x, y: sd_round_rect(x, y, w / 2, h / 2, w / 2 - 1, h / 2 - 1, h / 2 - 1), 1.0),
            (WHITE, lambda x, y: sd_circle(x, y, knob_x, h / 2, h / 2 - 5), 1.0)])

    images["setting-switch-on-icon.png"] = switch(True)
    images["setting-switch-off-icon.png"] = switch(False)


def login_images(images):
    """The role choice's icons and arrow, and the eraser of circular snapshots."""

    def icon(mark):
        size = 44
        return size, size, shape(size, size, WHITE, mark)

    images["Login_app_icon.png"] = icon(lambda x, y: min(
        abs(sd_round_rect(x, y, 22, 20, 18, 13, 3)) - 2, sd_segment(x, y, 14, 39, 30, 39, 2)))
    images["Login_camera_icon.png"] = icon(lambda x, y: min(
        abs(sd_round_rect(x, y, 19, 22, 15, 11, 3)) - 2, sd_segment(x, y, 36, 16, 40, 28, 2.5)))
    images["Login_hub_icon.png"] = icon(lambda x, y: min(
        [abs(sd_circle(x, y, 22, 22, 6)) - 2] + [sd_segment(x, y, 22, 22, 22 + 16 * math.cos(a), 22 + 16 * math.sin(a), 2)
                                               for a in (0.5, 2.6, 4.7)]))
    images["Login_rigth_array.png"] = (20, 34, chevron(20, 34, 3.5, WHITE))
    # Opaque outside a disc of radius 150: what a snapshot must lose.
    images["CirCularEraser.png"] = (300, 300, shape(300, 300, WHITE, lambda x, y: -sd_circle(x, y, 150, 150, 150)))


def account_images(images):
    """Icons of the account forms: person, phones, mail, lock, code, add, delete, the interval slider."""
    def icon(draw, size=44):
        return size, size, shape(size, size, WHITE, draw)

    def person(x, y):
        return min(sd_circle(x, y, 22, 14, 8), sd_round_rect(x, y, 22, 34, 14, 8, 7))

    def plus(x, y):
        return min(sd_segment(x, y, 22, 8, 22, 36, 2.5), sd_segment(x, y, 8, 22, 36, 22, 2.5))

    images["account-name-icon.png"] = icon(person)
    images["account-name2-icon.png"] = icon(lambda x, y: min(abs(sd_circle(x, y, 22, 22, 19)) - 1.5, person(x, y) + 3))
    # A desk phone: a handset bar over a base; a mobile: a tall rounded slab.
    images["account-phone-icon.png"] = icon(lambda x, y: min(
        sd_round_rect(x, y, 22, 12, 16, 4, 3), sd_round_rect(x, y, 22, 30, 11, 9, 3)))
    images["account-mobile-icon.png"] = icon(lambda x, y: abs(sd_round_rect(x, y, 22, 22, 10, 17, 3)) - 2)
    images["account-mail-icon.png"] = icon(lambda x, y: min(
        abs(sd_round_rect(x, y, 22, 22, 17, 12, 2)) - 1.5,
        sd_segment(x, y, 6, 12, 22, 24, 1.5), sd_segment(x, y, 22, 24, 38, 12, 1.5)))
    images["account-password-icon.png"] = icon(lambda x, y: min(
        abs(sd_circle(x, y, 22, 16, 8)) - 2, sd_round_rect(x, y, 22, 30, 13, 9, 2)))
    images["account-auth-code-icon.png"] = icon(lambda x, y: min(
        abs(sd_circle(x, y, 14, 22, 8)) - 2, sd_segment(x, y, 22, 22, 38, 22, 2), sd_segment(x, y, 33, 22, 33, 29, 2)))
    images["schedule-add-icon.png"] = icon(plus)
    # A clock face: the start and end rows of a recording schedule.
    images["schedule-recording-icon.png"] = icon(lambda x, y: min(
        abs(sd_circle(x, y, 22, 22, 17)) - 2, sd_segment(x, y, 22, 22, 22, 11, 2), sd_segment(x, y, 22, 22, 30, 26, 2)))
    images["Tools-delete.png"] = (44, 44, shape(44, 44, ALERT, lambda x, y: min(
        sd_segment(x, y, 12, 12, 32, 32, 2.5), sd_segment(x, y, 32, 12, 12, 32, 2.5))))
    images["pub_bu_white1.png"] = (20, 10, shape(20, 10, ACCENT, lambda x, y: sd_round_rect(x, y, 10, 5, 9, 4, 4)))
    images["video-setting-potentiometer-icon.png"] = (40, 40, layered(40, 40, [
        (WHITE, lambda x, y: sd_circle(x, y, 20, 20, 17), 1.0),
        (ACCENT, lambda x, y: sd_circle(x, y, 20, 20, 7), 1.0)]))


def device_host_images(images):
    """The camera screen's preview placeholder and the siren overlay's alarm icon."""
    images["icon-alarm-white.png"] = (160, 160, shape(160, 160, WHITE, lambda x, y: min(
        abs(sd_circle(x, y, 80, 80, 70)) - 6,
        sd_segment(x, y, 80, 38, 80, 96, 9),
        sd_circle(x, y, 80, 122, 9))))
    camera_screen_images(images)
    images["video_placeholder.png"] = (320, 180, layered(320, 180, [
        (GROUND_BOTTOM, lambda x, y: sd_round_rect(x, y, 160, 90, 160, 90, 0), 1.0),
        (WHITE, lambda x, y: abs(sd_round_rect(x, y, 146, 90, 38, 26, 6)) - 3, 0.6),
        (WHITE, lambda x, y: min(sd_segment(x, y, 188, 90, 212, 74, 3), sd_segment(x, y, 188, 90, 212, 106, 3),
                                 sd_segment(x, y, 212, 74, 212, 106, 3)), 0.6)]))


def camera_screen_images(images):
    """The camera screen's bar controls: the recording dot, torch, camera
    side, live switch, hub menu and settings (white strokes on the black bars)."""
    def icon(draw, size=60, colour=WHITE):
        return size, size, shape(size, size, colour, draw)

    def bolt(x, y):
        return min(sd_segment(x, y, 34, 10, 24, 32, 3), sd_segment(x, y, 24, 32, 36, 30, 3),
                   sd_segment(x, y, 36, 30, 26, 50, 3))

    def body(x, y):
        return abs(sd_round_rect(x, y, 30, 34, 22, 14, 4)) - 2.5

    images["camera-Rec-icon.png"] = icon(lambda x, y: sd_circle(x, y, 10, 10, 8), 20)
    images["torch-toggle-on.png"] = icon(lambda x, y: bolt(x, y) - 1.5)
    images["torch-toggle-off.png"] = icon(lambda x, y: min(bolt(x, y), sd_segment(x, y, 14, 12, 46, 48, 2.5)))
    images["camera-back-camera-icon.png"] = icon(lambda x, y: min(body(x, y), abs(sd_circle(x, y, 30, 34, 7)) - 2.5))
    images["camera-back2-camera-icon.png"] = icon(lambda x, y: min(body(x, y), sd_circle(x, y, 30, 34, 7)))
    w, h = 84, 44
    for name, on in (("setting-switch-on-icon1.png", True), ("setting-switch-off-icon1.png", False)):
        knob = w - h / 2 if on else h / 2
        images[name] = (w, h, layered(w, h, [
            (ALERT if on else (150, 155, 160), lambda x, y: sd_round_rect(x, y, w / 2, h / 2, w / 2 - 1, h / 2 - 1, h / 2 - 1), 1.0),
            (WHITE, lambda x, y, k=knob: sd_circle(x, y, k, h / 2, h / 2 - 5), 1.0)]))
    images["camera-hub-menu-icon.png"] = icon(lambda x, y: min(
        sd_segment(x, y, 14, t, 46, t, 2.5) for t in (18, 30, 42)))
    images["video-setting-icon.png"] = icon(lambda x, y: min(
        abs(sd_circle(x, y, 30, 30, 16)) - 4, sd_circle(x, y, 30, 30, 5)))
    # The swipe hint's arrow, pointing forward and to the left; the screen
    # turns it four ways.
    images["Forward-and-Left-Arrow.png"] = icon(lambda x, y: min(
        sd_segment(x, y, 44, 44, 17, 17, 3), sd_segment(x, y, 16, 16, 16, 36, 3),
        sd_segment(x, y, 16, 16, 36, 16, 3)), 60, (255, 255, 255))


def signup_images(images):
    """The signed-out screens: action buttons, the logo, the social sign-in
    buttons and the tutorial's pictures (white strokes, one accent)."""

    def ring(x, y, cx, cy, r, half):
        return abs(sd_circle(x, y, cx, cy, r)) - half

    def outline_rect(x, y, cx, cy, hw, hh, radius, half):
        return abs(sd_round_rect(x, y, cx, cy, hw, hh, radius)) - half

    images["Login_Submit_button.png"] = (
        240, 80, shape(240, 80, ACCENT, lambda x, y: sd_round_rect(x, y, 120, 40, 119, 39, 14)))
    images["Login_Login_button.png"] = (400, 80, layered(400, 80, [
        (WHITE, lambda x, y: sd_round_rect(x, y, 200, 40, 199, 39, 14), 0.12),
        (WHITE, lambda x, y: outline_rect(x, y, 200, 40, 197, 37, 12, 1.2), 0.9),
    ]))

    def logo(x, y):
        lens = ring(x, y, 55, 55, 34, 6)
        bars = min(sd_round_rect(x, y, 230, 38, 120, 9, 9), sd_round_rect(x, y, 200, 72, 90, 7, 7))
        return min(lens, bars)

    images["logoLong-iphone.png"] = (420, 110, layered(420, 110, [
        (WHITE, logo, 1.0),
        (ACCENT, lambda x, y: sd_circle(x, y, 55, 55, 14), 1.0),
    ]))

    def social(colour, mark):
        return 100, 100, layered(100, 100, [
            (colour, lambda x, y: sd_circle(x, y, 50, 50, 46), 1.0),
            (WHITE, mark, 1.0),
        ])

    def bird(x, y):
        body = sd_circle(x, y, 52, 54, 14)
        head = sd_circle(x, y, 64, 40, 8)
        wing = sd_segment(x, y, 30, 38, 48, 52, 5)
        tail = sd_segment(x, y, 38, 66, 50, 60, 4)
        return min(body, head, wing, tail)

    def letter_f(x, y):
        stem = sd_segment(x, y, 52, 34, 52, 76, 6)
        bar = sd_segment(x, y, 40, 50, 64, 50, 5)
        top = sd_segment(x, y, 52, 34, 66, 28, 5)
        return min(stem, bar, top)

    def letter_g(x, y):
        arc = ring(x, y, 50, 50, 20, 5)
        # The opening on the right, above the bar.
        gap = -(sd_round_rect(x, y, 68, 40, 10, 10, 0))
        bar = sd_segment(x, y, 52, 52, 70, 52, 5)
        return min(max(arc, gap), bar)

    images["Login_Twitter_button.png"] = social((29, 161, 242), bird)
    images["Login_Facebook_button.png"] = social((59, 89, 152), letter_f)
    images["Login_G_Plus_button.png"] = social((219, 68, 55), letter_g)

    size = 220
    c = size / 2

    def picture(strokes, accents):
        return size, size, layered(size, size, [(WHITE, strokes, 1.0), (ACCENT, accents, 1.0)])

    def phone(x, y):
        return min(outline_rect(x, y, c, c, 55, 95, 14, 3), sd_segment(x, y, c - 15, 196, c + 15, 196, 3))

    images["pagicon1.png"] = picture(phone, lambda x, y: ring(x, y, c, 70, 18, 4))

    def timeline(x, y):
        line = sd_segment(x, y, 20, c, 200, c, 3)
        ticks = min(sd_segment(x, y, t, c - 12, t, c + 12, 2) for t in (40, 80, 120, 160))
        return min(line, ticks)

    images["pagicon3.png"] = picture(timeline, lambda x, y: sd_circle(x, y, 140, c, 12))

    def sliders(x, y):
        return min(sd_segment(x, y, t, 30, t, 190, 3) for t in (60, 110, 160))

    images["pagicon4.png"] = picture(sliders, lambda x, y: min(
        sd_circle(x, y, 60, 80, 13), sd_circle(x, y, 110, 140, 13), sd_circle(x, y, 160, 60, 13)))

    def servers(x, y):
        return min(outline_rect(x, y, c, t, 80, 24, 8, 3) for t in (50, 110, 170))

    images["pagicon5.png"] = picture(servers, lambda x, y: min(sd_circle(x, y, 170, t, 6) for t in (50, 110, 170)))

    def ip_camera(x, y):
        body = outline_rect(x, y, c - 10, 90, 75, 38, 12, 3)
        mount = min(sd_segment(x, y, c - 10, 128, c - 10, 170, 3), sd_segment(x, y, c - 50, 180, c + 30, 180, 3))
        return min(body, mount)

    images["pagicon6.png"] = picture(ip_camera, lambda x, y: ring(x, y, c + 30, 90, 16, 4))

    def chain(x, y):
        return min(outline_rect(x, y, 80, c, 50, 26, 26, 4), outline_rect(x, y, 140, c, 50, 26, 26, 4))

    images["pagicon7.png"] = picture(chain, lambda x, y: sd_segment(x, y, 95, c, 125, c, 5))

    def router(x, y):
        box = outline_rect(x, y, c, 150, 85, 30, 10, 3)
        antennas = min(sd_segment(x, y, 60, 120, 45, 40, 3), sd_segment(x, y, 160, 120, 175, 40, 3))
        return min(box, antennas)

    images["pagicon8.png"] = picture(router, lambda x, y: min(sd_circle(x, y, t, 150, 7) for t in (70, 100, 130)))

    def cloud(x, y):
        fill = min(sd_circle(x, y, 80, 120, 40), sd_circle(x, y, 130, 100, 50), sd_circle(x, y, 170, 130, 30),
                   sd_round_rect(x, y, 125, 145, 75, 15, 10))
        return abs(fill) - 3

    images["pagicon9.png"] = picture(cloud, lambda x, y: sd_segment(x, y, c, 170, c, 120, 4))


def home_images(images):
    """The home screen's tiles, title-bar icons, side menu and firmware wait."""

    def ring(x, y, cx, cy, r, half):
        return abs(sd_circle(x, y, cx, cy, r)) - half

    def outline_rect(x, y, cx, cy, hw, hh, radius, half):
        return abs(sd_round_rect(x, y, cx, cy, hw, hh, radius)) - half

    def icon(size, strokes, colour=WHITE):
        return size, size, shape(size, size, colour, strokes)

    images["toolBar_menu.png"] = icon(80, lambda x, y: min(sd_segment(x, y, 22, t, 58, t, 2.5) for t in (27, 40, 53)))

    def shield(c, s):
        def d(x, y):
            body = outline_rect(x, y, c, c - 4 * s, 16 * s, 14 * s, 6 * s, 2 * s)
            tip = min(sd_segment(x, y, c - 16 * s, c + 8 * s, c, c + 22 * s, 2 * s),
                      sd_segment(x, y, c + 16 * s, c + 8 * s, c, c + 22 * s, 2 * s))
            return min(body, tip)
        return d

    arm = shield(28, 1.1)
    images["main-arm-disarm-icon.png"] = icon(56, arm)
    images["main-arm-away-icon.png"] = (56, 56, layered(56, 56, [(WHITE, arm, 1.0), (ACCENT, lambda x, y: sd_circle(x, y, 28, 24, 7), 1.0)]))
    images["main-arm-stay-icon.png"] = (56, 56, layered(56, 56, [(WHITE, arm, 1.0), (ACCENT, lambda x, y: sd_round_rect(x, y, 28, 24, 7, 7, 2), 1.0)]))
    images["main-exit-delay.png"] = icon(56, lambda x, y: min(ring(x, y, 28, 28, 20, 2), sd_segment(x, y, 28, 28, 28, 14, 2), sd_segment(x, y, 28, 28, 38, 28, 2)))
    images["main-entry-delay.png"] = images["main-exit-delay.png"]
    images["main-entry-alarm.png"] = icon(56, lambda x, y: min(ring(x, y, 28, 28, 20, 2), sd_segment(x, y, 28, 16, 28, 31, 2.5), sd_circle(x, y, 28, 39, 2.5)))
    images["main-alarm-white.png"] = (56, 56, layered(56, 56, [(ALERT, lambda x, y: sd_circle(x, y, 28, 28, 22), 1.0), (WHITE, lambda x, y: min(sd_segment(x, y, 28, 15, 28, 32, 3), sd_circle(x, y, 28, 41, 3)), 1.0)]))

    def camera(c, s):
        def d(x, y):
            body = outline_rect(x, y, c - 8 * s, c - 6 * s, 30 * s, 18 * s, 6 * s, 2.5 * s)
            lens = ring(x, y, c - 8 * s, c - 6 * s, 9 * s, 2.5 * s)
            wing = sd_segment(x, y, c + 24 * s, c - 14 * s, c + 38 * s, c - 22 * s, 2.5 * s)
            wing2 = sd_segment(x, y, c + 24 * s, c + 2 * s, c + 38 * s, c + 10 * s, 2.5 * s)
            stand = sd_segment(x, y, c - 8 * s, c + 12 * s, c - 8 * s, c + 30 * s, 2.5 * s)
            return min(body, lens, wing, wing2, stand)
        return d

    images["camera-list-icon.png"] = icon(108, camera(54, 1.2))

    def hub(x, y):
        box = outline_rect(x, y, 54, 66, 36, 16, 6, 3)
        waves = min(abs(sd_circle(x, y, 54, 50, r)) - 2.5 for r in (14, 26))
        upper = y < 44
        return min(box, waves if upper else 99, sd_circle(x, y, 40, 66, 4), sd_circle(x, y, 54, 66, 4))

    images["main-list-hub-icon.png"] = icon(108, hub)

    def group(x, y):
        heads = min(ring(x, y, cx, 40, 10, 2.5) for cx in (36, 72))
        bodies = min(abs(sd_circle(x, y, cx, 80, 20)) - 2.5 if y < 80 else 99 for cx in (36, 72))
        bubble = ring(x, y, 54, 30, 7, 2)
        return min(heads, bodies, bubble)

    images["main_icon_group.png"] = icon(108, group)

    def book(x, y):
        left = outline_rect(x, y, 34, 54, 20, 30, 3, 2.5)
        right = outline_rect(x, y, 74, 54, 20, 30, 3, 2.5)
        return min(left, right, min(sd_segment(x, y, 22, t, 46, t, 2) for t in (42, 54, 66)))

    images["main_icon_tutorial.png"] = icon(108, book)

    images["menu_bg.png"] = (40, 40, shape(40, 40, GROUND_BOTTOM, lambda x, y: -1.0, alpha=0.96))
    images["menu_line.png"] = (320, 2, shape(320, 2, WHITE, lambda x, y: -1.0, alpha=0.25))

    m = 22
    images["icon-multiview-white.png"] = icon(44, lambda x, y: min(outline_rect(x, y, cx, cy, 7, 7, 2, 1.8) for cx in (14, 30) for cy in (14, 30)))
    images["icon-arm-away-white.png"] = icon(44, shield(m, 0.8))
    images["icon-activity-white.png"] = icon(44, lambda x, y: min(sd_segment(x, y, 6, 24, 14, 24, 2), sd_segment(x, y, 14, 24, 19, 10, 2), sd_segment(x, y, 19, 10, 26, 34, 2), sd_segment(x, y, 26, 34, 31, 24, 2), sd_segment(x, y, 31, 24, 38, 24, 2)))
    images["icon-notifications-white.png"] = icon(44, lambda x, y: min(abs(sd_round_rect(x, y, m, 20, 11, 12, 8)) - 2 if y < 30 else 99, sd_segment(x, y, 8, 30, 36, 30, 2), sd_circle(x, y, m, 36, 3)))
    images["icon-zwave-white.png"] = icon(44, lambda x, y: min(sd_segment(x, y, 10, 10, 34, 10, 2.5), sd_segment(x, y, 34, 10, 10, 34, 2.5), sd_segment(x, y, 10, 34, 34, 34, 2.5)))
    images["icon-account-white.png"] = icon(44, lambda x, y: min(ring(x, y, m, 15, 7, 2), abs(sd_circle(x, y, m, 40, 15)) - 2 if y < 40 else 99))
    images["icon-setting-white.png"] = icon(44, lambda x, y: min(ring(x, y, m, m, 6, 2), min(sd_segment(x, y, m + 10 * math.cos(a), m + 10 * math.sin(a), m + 15 * math.cos(a), m + 15 * math.sin(a), 2.5) for a in [k * math.pi / 4 for k in range(8)]), ring(x, y, m, m, 11, 2)))
    images["icon-contacts-white.png"] = icon(44, lambda x, y: min(outline_rect(x, y, m, 18, 15, 10, 5, 2), sd_segment(x, y, 14, 27, 10, 36, 2)))
    images["icon-tutorial-white.png"] = icon(44, lambda x, y: min(outline_rect(x, y, 14, m, 8, 13, 2, 1.8), outline_rect(x, y, 30, m, 8, 13, 2, 1.8)))
    images["icon-about-white.png"] = icon(44, lambda x, y: min(ring(x, y, m, m, 15, 2), sd_segment(x, y, m, 20, m, 30, 2.2), sd_circle(x, y, m, 14, 2.2)))

    images["camera_loading.png"] = icon(200, camera(100, 2.0))

    def arc(x, y):
        angle = math.atan2(y - 60, x - 60)
        return ring(x, y, 60, 60, 52, 4) if angle > -1.2 else 99

    images["camera_loading_imperfect.png"] = (120, 120, shape(120, 120, ACCENT, arc))


def ring(x, y, cx, cy, r, half):
    return abs(sd_circle(x, y, cx, cy, r)) - half


def outline_rect(x, y, cx, cy, hw, hh, radius, half):
    return abs(sd_round_rect(x, y, cx, cy, hw, hh, radius)) - half


def square_icon(size, strokes, colour=WHITE):
    return size, size, shape(size, size, colour, strokes)


def switch(c, s, on):
    def d(x, y):
        plate = outline_rect(x, y, c, c, 20 * s, 30 * s, 5 * s, 2.5 * s)
        lever = sd_round_rect(x, y, c, c + (-10 if on else 10) * s, 7 * s, 11 * s, 3 * s)
        return min(plate, lever)
    return d


def bulb(c, s):
    def d(x, y):
        glass = sd_circle(x, y, c, c - 8 * s, 20 * s)
        base = sd_round_rect(x, y, c, c + 20 * s, 9 * s, 8 * s, 2 * s)
        return min(glass, base)
    return d


def padlock(c, s, closed):
    def d(x, y):
        body = sd_round_rect(x, y, c, c + 10 * s, 20 * s, 16 * s, 4 * s)
        shackle_x = c if closed else c + 12 * s
        arc = ring(x, y, shackle_x, c - 8 * s, 12 * s, 3 * s) if y < c - 8 * s else 99
        legs = min(sd_segment(x, y, shackle_x - 12 * s, c - 8 * s, shackle_x - 12 * s, c, 3 * s),
                   sd_segment(x, y, shackle_x + 12 * s, c - 8 * s, shackle_x + 12 * s, c if closed else c - 4 * s, 3 * s))
        return min(body, arc, legs)
    return d


def door(c, s, open_):
    def d(x, y):
        frame = outline_rect(x, y, c, c, 18 * s, 30 * s, 2 * s, 2.5 * s)
        leaf = (sd_segment(x, y, c - 18 * s, c - 30 * s, c + 4 * s, c - 20 * s, 2.5 * s) if open_
                else sd_round_rect(x, y, c, c, 14 * s, 26 * s, 2 * s))
        return min(frame, leaf)
    return d


def person(c, s, moving):
    def d(x, y):
        head = sd_circle(x, y, c + 4 * s, c - 22 * s, 6 * s)
        body = sd_segment(x, y, c + 2 * s, c - 12 * s, c - 2 * s, c + 8 * s, 3 * s)
        legs = min(sd_segment(x, y, c - 2 * s, c + 8 * s, c - 12 * s if moving else c - 6 * s, c + 28 * s, 3 * s),
                   sd_segment(x, y, c - 2 * s, c + 8 * s, c + 10 * s if moving else c + 2 * s, c + 28 * s, 3 * s))
        waves = min(ring(x, y, c - 10 * s, c - 6 * s, r * s, 1.5 * s) if x < c - 18 * s else 99 for r in (14, 22)) if moving else 99
        return min(head, body, legs, waves)
    return d


def garage(c, s, open_):
    def d(x, y):
        roof = min(sd_segment(x, y, c - 30 * s, c - 12 * s, c, c - 30 * s, 2.5 * s),
                   sd_segment(x, y, c, c - 30 * s, c + 30 * s, c - 12 * s, 2.5 * s))
        walls = min(sd_segment(x, y, c - 24 * s, c - 14 * s, c - 24 * s, c + 28 * s, 2.5 * s),
                    sd_segment(x, y, c + 24 * s, c - 14 * s, c + 24 * s, c + 28 * s, 2.5 * s))
        slats = min(sd_segment(x, y, c - 18 * s, c + t * s, c + 18 * s, c + t * s, 2 * s)
                    for t in ((-8,) if open_ else (-8, 2, 12, 22)))
        return min(roof, walls, slats)
    return d


def question(c, s):
    def d(x, y):
        hook = ring(x, y, c, c - 10 * s, 12 * s, 2.5 * s) if (y < c - 10 * s or x > c) else 99
        return min(hook, sd_segment(x, y, c, c + 2 * s, c, c + 10 * s, 2.5 * s), sd_circle(x, y, c, c + 20 * s, 3 * s))
    return d


def zwave_images(images):
    """The Z-Wave device buttons of the home screen and the device panels.
    Drawn white where the program tints them (the light, the dimmer)."""
    icon = square_icon

    m, s = 54, 1.2
    images["main_icon_switch_on.png"] = (108, 108, layered(108, 108, [(WHITE, switch(m, s, True), 1.0), (ACCENT, lambda x, y: sd_circle(x, y, m, m - 12, 4), 1.0)]))
    images["main_icon_switch_off.png"] = icon(108, switch(m, s, False))
    images["main_icon_light.png"] = icon(108, bulb(m, s))
    images["main_icon_dimmer.png"] = icon(108, lambda x, y: ring(x, y, m, m, 40, 2.5) if y < m + 24 else 99)
    images["main_icon_dimmer_point.png"] = icon(108, lambda x, y: min(sd_segment(x, y, m, m, m - 28, m + 20, 3), sd_circle(x, y, m, m, 6)))
    images["main_icon_lock.png"] = icon(108, padlock(m, s, True))
    images["main_icon_unlock.png"] = icon(108, padlock(m, s, False))
    images["main_icon_empty.png"] = icon(108, lambda x, y: ring(x, y, m, m, 42, 2.5))
    images["main_icon_open.png"] = icon(108, door(m, s, False))
    images["main_icon_close.png"] = icon(108, door(m, s, True))
    images["main_icon_motion.png"] = icon(108, person(m, s, True))
    images["main_icon_stop.png"] = icon(108, person(m, s, False))
    images["main_icon_unknow.png"] = icon(108, question(m, s))

    c, s = 60, 1.4
    z = "zwave_device/"
    images[z + "zwave_device_switch_open.png"] = (120, 120, layered(120, 120, [(WHITE, switch(c, s, True), 1.0), (ACCENT, lambda x, y: sd_circle(x, y, c, c - 14, 5), 1.0)]))
    images[z + "zwave_device_switch_close.png"] = icon(120, switch(c, s, False))
    images[z + "zwave_device_light.png"] = icon(120, bulb(c, s))
    images[z + "zwave_device_unknow.png"] = icon(120, question(c, s))
    images[z + "zwave_device_lock.png"] = icon(120, padlock(c, s, True))
    images[z + "zwave_device_unlock.png"] = icon(120, padlock(c, s, False))
    images[z + "zwave_device_garage_door_open.png"] = icon(120, garage(c, s, True))
    images[z + "zwave_device_garage_door_close.png"] = icon(120, garage(c, s, False))
    images[z + "zwave_device_sensor_open.png"] = icon(120, door(c, s, True))
    images[z + "zwave_device_sensor_close.png"] = icon(120, door(c, s, False))
    images[z + "zwave_device_sensor_motion.png"] = icon(120, person(c, s, True))
    images[z + "zwave_device_sensor_stop.png"] = icon(120, person(c, s, False))
    images[z + "zwave_device_bt_on.png"] = (160, 64, shape(160, 64, ACCENT, lambda x, y: sd_round_rect(x, y, 80, 32, 79, 31, 14)))
    images[z + "zwave_device_bt_off.png"] = (160, 64, shape(160, 64, WHITE, lambda x, y: abs(sd_round_rect(x, y, 80, 32, 78, 30, 14)) - 1.5))
    images[z + "zwave_device_dimmer_line.png"] = (460, 12, shape(460, 12, WHITE, lambda x, y: sd_round_rect(x, y, 230, 6, 229, 5, 5), alpha=0.35))
    images[z + "zwave_device_dimmer_line_bt.png"] = (40, 40, shape(40, 40, WHITE, lambda x, y: sd_circle(x, y, 20, 20, 17)))
    images[z + "zwave_device_dimmer_line_display.png"] = (460, 12, shape(460, 12, WHITE, lambda x, y: 99))
    images[z + "zwave_device_dimmer_line_display_bt.png"] = (40, 40, shape(40, 40, ACCENT, lambda x, y: ring(x, y, 20, 20, 12, 3)))
    images[z + "zwave_device_bg.png"] = (40, 40, shape(40, 40, (255, 255, 255), lambda x, y: sd_round_rect(x, y, 20, 20, 19, 19, 10), alpha=0.12))
    images[z + "zwave_device_bt_evnet.png"] = icon(44, lambda x, y: min(outline_rect(x, y, 22, 22, 15, 15, 3, 2), sd_segment(x, y, 14, 18, 30, 18, 2), sd_segment(x, y, 14, 26, 26, 26, 2)))
    images[z + "zwave_device_thermostat_temperature_add.png"] = icon(56, lambda x, y: min(ring(x, y, 28, 28, 24, 2), sd_segment(x, y, 16, 28, 40, 28, 2.5), sd_segment(x, y, 28, 16, 28, 40, 2.5)))
    images[z + "zwave_device_thermostat_temperature_sub.png"] = icon(56, lambda x, y: min(ring(x, y, 28, 28, 24, 2), sd_segment(x, y, 16, 28, 40, 28, 2.5)))
    images[z + "zwave_device_thermostat_on.png"] = (200, 64, shape(200, 64, WHITE, lambda x, y: abs(sd_round_rect(x, y, 100, 32, 98, 30, 14)) - 1.5))
    images["zwave_device_bt_settings1.png"] = icon(44, lambda x, y: min(ring(x, y, 22, 22, 6, 2), ring(x, y, 22, 22, 13, 2)))


def automation_images(images):
    """The scene, trigger and schedule lists' row buttons, the compare
    choice marks of a trigger's condition and the schedule rows' clock."""
    icon = square_icon
    images["zwave_device_bt_add.png"] = icon(44, lambda x, y: min(
        ring(x, y, 22, 22, 19, 2), sd_segment(x, y, 12, 22, 32, 22, 2.5), sd_segment(x, y, 22, 12, 22, 32, 2.5)))
    images["zwave_device_bt_delete.png"] = icon(44, lambda x, y: min(
        ring(x, y, 22, 22, 19, 2), sd_segment(x, y, 15, 15, 29, 29, 2.5), sd_segment(x, y, 29, 15, 15, 29, 2.5)), ALERT)
    images["zwave_device_bt_settings.png"] = icon(44, lambda x, y: min(
        ring(x, y, 22, 22, 19, 2), sd_segment(x, y, 14, 30, 29, 15, 3), sd_segment(x, y, 12, 32, 14, 30, 1.5)))
    images["schedule-list-icon.png"] = icon(48, lambda x, y: min(
        ring(x, y, 24, 24, 20, 2.5), sd_segment(x, y, 24, 24, 24, 12, 2.5), sd_segment(x, y, 24, 24, 33, 28, 2.5)))
    images["tool-unselect-icon.png"] = icon(40, lambda x, y: ring(x, y, 20, 20, 16, 2))
    images["tool-select-icon.png"] = (40, 40, layered(40, 40, [
        (WHITE, lambda x, y: ring(x, y, 20, 20, 16, 2), 1.0), (ACCENT, lambda x, y: sd_circle(x, y, 20, 20, 9), 1.0)]))


def event_images(images):
    """The event lists' row icons (one per kind of event), the clock before
    each time and the play mark of rows that have a recording."""
    c, k, n = 40, 1.0, 80

    def house(dot):
        def d(x, y):
            roof = min(sd_segment(x, y, c - 28, c - 4, c, c - 28, 2.5), sd_segment(x, y, c, c - 28, c + 28, c - 4, 2.5))
            walls = outline_rect(x, y, c, c + 12, 20, 16, 2, 2.5)
            return min(roof, walls, sd_circle(x, y, c, c + 12, 6) if dot else 99)
        return d

    def camera(x, y):
        body = outline_rect(x, y, c - 6, c, 22, 15, 4, 2.5)
        lens = min(sd_segment(x, y, c + 18, c, c + 32, c - 10, 2.5), sd_segment(x, y, c + 32, c - 10, c + 32, c + 10, 2.5),
                   sd_segment(x, y, c + 32, c + 10, c + 18, c, 2.5))
        return min(body, lens, sd_circle(x, y, c - 6, c, 5))

    def speaker(x, y):
        box = sd_round_rect(x, y, c - 20, c, 6, 8, 1)
        cone = min(sd_segment(x, y, c - 14, c - 8, c - 2, c - 18, 2.5), sd_segment(x, y, c - 2, c - 18, c - 2, c + 18, 2.5),
                   sd_segment(x, y, c - 2, c + 18, c - 14, c + 8, 2.5))
        waves = min(ring(x, y, c - 2, c, r, 2) if x > c + 4 else 99 for r in (12, 22))
        return min(box, cone, waves)

    images["events-arm-away-icon.png"] = square_icon(n, padlock(c, k, True), ALERT)
    images["events-arm-stay-icon.png"] = square_icon(n, house(True), ACCENT)
    images["events-arm-disarm-icon.png"] = square_icon(n, padlock(c, k, False))
    images["events-alarm-video-icon.png"] = square_icon(n, camera)
    images["events-motion-icon.png"] = square_icon(n, person(c, k, True))
    images["events-sound-icon.png"] = square_icon(n, speaker)
    # The camera settings' sensitivity sliders: the same two marks, small
    # enough to sit before the slider.
    small = 48 / n
    images["video-setting-motion-icon.png"] = square_icon(48, lambda x, y: person(c, k, True)(x / small, y / small) * small)
    images["video-setting-sound-icon.png"] = square_icon(48, lambda x, y: speaker(x / small, y / small) * small)
    images["events-zwave-open-icon.png"] = square_icon(n, door(c, k, True))
    images["events-zwave-close-icon.png"] = square_icon(n, door(c, k, False))
    images["events-zwave-motion-icon.png"] = square_icon(n, person(c, k, True))
    images["events-zwave-stop-icon.png"] = square_icon(n, person(c, k, False))
    images["events-zwave-lock-icon.png"] = square_icon(n, padlock(c, k, True))
    images["events-zwave-unlock-icon.png"] = square_icon(n, padlock(c, k, False))
    images["events-zwave-on-icon.png"] = (n, n, layered(n, n, [(WHITE, switch(c, k, True), 1.0),
                                                               (ACCENT, lambda x, y: sd_circle(x, y, c, c - 10, 4), 1.0)]))
    images["events-zwave-off-icon.png"] = square_icon(n, switch(c, k, False))
    images["events-zwave-unknow-icon.png"] = square_icon(n, question(c, k))
    images["events-time-icon.png"] = square_icon(18, lambda x, y: min(
        ring(x, y, 9, 9, 7.5, 1), sd_segment(x, y, 9, 9, 9, 4, 1), sd_segment(x, y, 9, 9, 12, 10, 1)), (202, 203, 204))

    def play_mark(x, y):
        # A right-pointing triangle as the largest distance outside its three sides.
        slope = math.hypot(1.0, 2.0)
        triangle = max(17 - x, ((x - 17) + 2 * (abs(y - 22) - 8)) / slope)
        return min(ring(x, y, 22, 22, 19, 2), triangle)

    images["events-video-play-icon.png"] = square_icon(44, play_mark, ACCENT)


def recorded_video_images(images):
    """The camera screen's time controls: calendar, page back and on, go
    live, the timelapse button off and on, the slider's ball and the
    timelapse step chooser's panel (white strokes, one accent)."""
    n = 60
    slope = math.hypot(1.0, 2.0)

    def tri_right(x, y, left, cy, half):
        # The largest distance outside its three sides; apex at left + 2 * half.
        return max(left - x, ((x - left) + 2 * (abs(y - cy) - half)) / slope)

    def tri_left(x, y, right, cy, half):
        return max(x - right, ((right - x) + 2 * (abs(y - cy) - half)) / slope)

    def icon(draw, colour=WHITE):
        return n, n, shape(n, n, colour, draw)

    def double_chevron(pointing_right):
        def d(x, y):
            marks = []
            for tip in ((30, 44) if pointing_right else (16, 30)):
                tail = tip - 12 if pointing_right else tip + 12
                marks.append(sd_segment(x, y, tail, 16, tip, 30, 2.5))
                marks.append(sd_segment(x, y, tail, 44, tip, 30, 2.5))
            return min(marks)
        return d

    def calendar(x, y):
        frame = abs(sd_round_rect(x, y, 30, 32, 19, 17, 3)) - 2
        top = sd_segment(x, y, 12, 22, 48, 22, 1.5)
        rings = min(sd_segment(x, y, 22, 10, 22, 17, 2), sd_segment(x, y, 38, 10, 38, 17, 2))
        days = min(sd_round_rect(x, y, cx, cy, 2.5, 2.5, 0.5) for cx in (21, 30, 39) for cy in (31, 40))
        return min(frame, top, rings, days)

    images["video-next-left-icon.png"] = icon(calendar)
    images["video-speed-left-icon.png"] = icon(double_chevron(False))
    images["video-speed-right-icon.png"] = icon(double_chevron(True))
    images["video-next-right-icon.png"] = icon(lambda x, y: min(
        tri_right(x, y, 16, 30, 11), sd_round_rect(x, y, 43, 30, 2.5, 12, 1)))
    images["video-nomal-play-icon.png"] = icon(lambda x, y: min(
        abs(sd_circle(x, y, 30, 30, 24)) - 2, tri_right(x, y, 23, 30, 9)))
    images["video-speedx2-icon.png"] = icon(lambda x, y: min(
        abs(sd_circle(x, y, 30, 30, 24)) - 2, tri_right(x, y, 15, 30, 8), tri_right(x, y, 30, 30, 8)), ACCENT)
    images["video-slider-ball-icon.png"] = (36, 36, layered(36, 36, [
        (ACCENT, lambda x, y: sd_circle(x, y, 18, 18, 16), 1.0),
        (WHITE, lambda x, y: sd_circle(x, y, 18, 18, 11), 1.0)]))
    # The timeline strip's motion icon, until a cell's thumbnail replaces
    # it: a picture-shaped panel with a figure in motion.
    mw, mh = 100, 56

    def motion(x, y):
        head = sd_circle(x, y, 46, 15, 5)
        body = min(sd_segment(x, y, 44, 22, 40, 36, 3), sd_segment(x, y, 40, 36, 48, 46, 2.5),
                   sd_segment(x, y, 40, 36, 32, 46, 2.5), sd_segment(x, y, 43, 26, 53, 32, 2.5),
                   sd_segment(x, y, 43, 26, 33, 28, 2.5))
        trail = min(sd_segment(x, y, 58, 20 + 8 * i, 70, 20 + 8 * i, 1.5) for i in range(3))
        return min(head, body, trail)

    images["video-motion-bg-iocn.png"] = (mw, mh, layered(mw, mh, [
        (GROUND_BOTTOM, lambda x, y: sd_round_rect(x, y, mw / 2, mh / 2, mw / 2 - 1, mh / 2 - 1, 6), 1.0),
        (ACCENT, lambda x, y: abs(sd_round_rect(x, y, mw / 2, mh / 2, mw / 2 - 2, mh / 2 - 2, 5)) - 1, 1.0),
        (WHITE, motion, 1.0)]))
    w, h = 420, 240
    images["video-select-time-bg-icon.png"] = (w, h, layered(w, h, [
        (GROUND_BOTTOM, lambda x, y: sd_round_rect(x, y, w / 2, h / 2, w / 2 - 1, h / 2 - 1, 16), 1.0),
        (ACCENT, lambda x, y: abs(sd_round_rect(x, y, w / 2, h / 2, w / 2 - 2, h / 2 - 2, 15)) - 1, 1.0)]))


def camera_talk_and_events_images(images):
    """The camera screen's talk button (a microphone) and its events button
    (a bell), white strokes like the other bar icons."""
    n = 60

    def microphone(x, y):
        capsule = sd_round_rect(x, y, 30, 22, 8, 14, 8)
        # The holder: the lower half of a ring around the capsule.
        holder = ring(x, y, 30, 26, 15, 2) if y > 26 else 99
        stem = sd_segment(x, y, 30, 41, 30, 49, 2)
        base = sd_segment(x, y, 21, 50, 39, 50, 2)
        return min(capsule, holder, stem, base)

    def bell(x, y):
        dome = sd_circle(x, y, 30, 26, 13) if y < 28 else 99
        skirt = max(sd_round_rect(x, y, 30, 34, 13 + (y - 26) * 0.45, 8, 1), 26 - y)
        rim = sd_round_rect(x, y, 30, 42, 19, 2.5, 1.5)
        knob = sd_circle(x, y, 30, 11, 3)
        clapper = sd_circle(x, y, 30, 48, 4)
        return min(dome, skirt, rim, knob, clapper)

    images["video-mic-icon.png"] = (n, n, shape(n, n, WHITE, microphone))
    images["video-event-alarms-icon.png"] = (n, n, shape(n, n, WHITE, bell))


def record_button_images(images):
    """The video screen's record button: a red dot in a white ring, and
    while saving a white stop square in a red ring."""
    n = 60
    images["record_start_bt.png"] = (n, n, layered(n, n, [
        (WHITE, lambda x, y: ring(x, y, 30, 30, 25, 2.5), 1.0),
        (ALERT, lambda x, y: sd_circle(x, y, 30, 30, 15), 1.0)]))
    images["record_stop_bt.png"] = (n, n, layered(n, n, [
        (ALERT, lambda x, y: sd_circle(x, y, 30, 30, 27), 1.0),
        (WHITE, lambda x, y: sd_round_rect(x, y, 30, 30, 11, 11, 2), 1.0)]))


def hub_images(images):
    """The hub home's main picture (a hub box with its aerials and status
    lights) and the camera mark of each camera row below it."""
    n = 240
    images["camera-hub-main-icon.png"] = (n, n, layered(n, n, [
        (WHITE, lambda x, y: min(abs(sd_round_rect(x, y, 120, 150, 96, 50, 16)) - 5,
                                 sd_segment(x, y, 60, 100, 40, 36, 5), sd_segment(x, y, 180, 100, 200, 36, 5),
                                 sd_circle(x, y, 40, 34, 9), sd_circle(x, y, 200, 34, 9)), 1.0),
        (ACCENT, lambda x, y: min(sd_circle(x, y, 84, 150, 10), sd_circle(x, y, 120, 150, 10)), 1.0),
        (WHITE, lambda x, y: sd_circle(x, y, 156, 150, 10), 0.5)]))
    s = 54
    images["camera-camera-icon.png"] = (s, s, shape(s, s, WHITE, lambda x, y: min(
        abs(sd_round_rect(x, y, 22, 27, 18, 13, 4)) - 2.5, abs(sd_circle(x, y, 22, 27, 6)) - 2.5,
        sd_segment(x, y, 42, 21, 50, 16, 2.5), sd_segment(x, y, 42, 33, 50, 38, 2.5),
        sd_segment(x, y, 50, 16, 50, 38, 2.5))))


def list_switch_images(images):
    """The list rows' older switch: its track and its knob, drawn apart so a
    row can slide the knob along the track."""
    w, h = 84, 44
    images["ListView/SwitchButton_BG.png"] = (w, h, shape(w, h, (150, 155, 160), lambda x, y: sd_round_rect(
        x, y, w / 2, h / 2, w / 2 - 1, h / 2 - 1, h / 2 - 1)))
    k = 36
    images["ListView/SwitchButton_Btn.png"] = (k, k, shape(k, k, WHITE, lambda x, y: sd_circle(x, y, k / 2, k / 2, k / 2 - 1)))


def main():
    images = {}
    images["background.png"] = background()
    images["buttonbg.png"] = (120, 60, shape(120, 60, ACCENT, lambda x, y: sd_round_rect(x, y, 60, 30, 59, 29, 14)))
    images["pub_bu_white.png"] = (40, 40, shape(40, 40, WHITE, lambda x, y: sd_round_rect(x, y, 20, 20, 19, 19, 8)))
    images["res/pub_bu_white.png"] = images["pub_bu_white.png"]
    images["pub_back.png"] = back_button()
    images["pub_arrow.png"] = (20, 34, chevron(20, 34, 3.5, (202, 203, 204)))
    images["video-setting-arrow-icon.png"] = (24, 40, chevron(24, 40, 4, WHITE))
    images["Tools/loading.png"] = spinner()
    images["account-asterisk-icon.png"] = asterisk()
    images["pub-null-bg-icon.png"] = underline_field()
    images["icon_paging.png"] = (14, 14, shape(14, 14, WHITE, lambda x, y: sd_circle(x, y, 7, 7, 6)))
    images["video-slider-track-icon.png"] = (
        200, 10, shape(200, 10, WHITE, lambda x, y: sd_round_rect(x, y, 100, 5, 99, 4, 4), alpha=0.35))
    images["slider-ball-icon.png"] = (36, 36, shape(36, 36, WHITE, lambda x, y: sd_circle(x, y, 18, 18, 15)))
    images["calendar-select-icon.png"] = (44, 44, shape(44, 44, ACCENT, lambda x, y: sd_circle(x, y, 22, 22, 20)))
    dialog_images(images)
    login_images(images)
    account_images(images)
    signup_images(images)
    home_images(images)
    device_host_images(images)
    zwave_images(images)
    automation_images(images)
    event_images(images)
    recorded_video_images(images)
    camera_talk_and_events_images(images)
    record_button_images(images)
    hub_images(images)
    list_switch_images(images)
    for name, (w, h, rows) in images.items():
        write_png(name, w, h, rows)


if __name__ == "__main__":
    main()
