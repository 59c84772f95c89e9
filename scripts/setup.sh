#!/usr/bin/env bash
# Installs every Debian package the build, the program, the tests and the
# benchmarks need. Idempotent and quiet when everything is already there;
# 'apt-get update' runs only when something is missing.
set -euo pipefail

PACKAGES=(
  # toolchain and test frameworks
  cmake ninja-build g++ pkg-config ccache mold libgtest-dev libgmock-dev libbenchmark-dev
  # libraries the program links
  libssl-dev libjsoncpp-dev libtinyxml2-dev libcurl4-openssl-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libopencv-core-dev libopencv-imgproc-dev libopencv-video-dev libopencv-objdetect-dev
  # the freely licensed face cascade used when no trained cascade file is present
  opencv-data
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev
  # fonts the UI maps its font names onto
  fonts-liberation2 fonts-noto-cjk
  # peers and tools the tests drive
  openssl curl ffmpeg python3 tzdata xvfb xdotool iproute2
  # the real-window tests read the screen over the X protocol
  libxcb1-dev
  # the S3 stand-in checks every request's Signature Version 4 with botocore
  python3-botocore
  # Z-Wave device definitions (manufacturer table, device classes, product
  # configuration files; LGPL-3+ data under /etc/openzwave/)
  libopenzwave1.6
  # a real photograph of a face (its image data set) for the face detector's test
  python3-skimage
  # an RTSP camera with a password for the hub's relay: GStreamer's RTSP
  # server driven from Python, H.264 + AAC test pattern
  python3-gi gir1.2-gstreamer-1.0 gir1.2-gst-rtsp-server-1.0 gstreamer1.0-plugins-base
  gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-libav
  # emulated networks: NAT routers and an Internet gateway device
  nftables miniupnpd-nftables miniupnpc
  # coverage-guided fuzzing (scripts/fuzz.sh)
  clang libclang-rt-14-dev
)

missing=()
find_missing() {
  missing=()
  for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
      missing+=("$p")
    fi
  done
}
find_missing
[ ${#missing[@]} -eq 0 ] && exit 0

# Two of the project's scripts started at once take turns here; the second
# then finds what the first installed.
exec 9>"${TMPDIR:-/tmp}/orvendale-setup.lock"
flock -w 1800 9 || { echo "setup.sh: another installation held its lock for 30 minutes" >&2; exit 1; }
find_missing
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Another package manager (an unattended upgrade, a second terminal) may
# hold the package lists' or dpkg's lock: wait for it, up to 30 minutes,
# rather than fail.
apt_waiting() {
  local log rc
  log=$(mktemp)
  for _ in $(seq 360); do
    if $SUDO apt-get -o DPkg::Lock::Timeout=5 "$@" >"$log" 2>&1; then
      rm -f "$log"
      return 0
    fi
    grep -qiE 'could not (get|open) lock|unable to (acquire|lock)' "$log" || break
    sleep 5
  done
  rc=1
  cat "$log" >&2
  rm -f "$log"
  return $rc
}
apt_waiting update -qq
# dpkg's fsync after every file is most of an installation's time on a
# fresh machine; an install cut short is simply run again.
apt_waiting install -y -qq --no-install-recommends -o Dpkg::Options::=--force-unsafe-io "${missing[@]}"
