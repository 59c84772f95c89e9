#!/usr/bin/env bash
# Builds the program (optimised) and starts it. Unless ORVENDALE_GATEWAY_HOST
# names a gateway, the stand-in gateway starts first on loopback with its
# fixture account, beside a cloud-store stand-in (HTTPS) that takes what
# the program records as the account's camera or hub; both stop when the
# program ends. ORVENDALE_RECORDING_TYPE picks the account's store:
# s3_local (the default), b2 or google_drive. In camera mode the program
# captures from /dev/video0, or the node ORVENDALE_CAPTURE_DEVICE names;
# ORVENDALE_CAPTURE_DEVICE=synthetic gives it a test picture on a PC
# without a webcam (without one it shows "No Camera" and records nothing).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
# The stand-ins need the Debian packages' Python modules (GStreamer's
# bindings, botocore): Debian's own interpreter, not the first python3 on
# the PATH, which may be a pyenv, conda or virtual environment's.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
build="$top/build/release"
# The stand-in gateway is built from the test tree; only it and the program
# are built.
bash "$top/scripts/settle_times.sh" "$build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVENDALE_TESTS=ON >/dev/null
if [ -n "${ORVENDALE_GATEWAY_HOST:-}" ]; then
  cmake --build "$build" -j "$(nproc)" --target orvendale
  exec "$build/orvendale" "$@"
fi
cmake --build "$build" -j "$(nproc)" --target orvendale gateway_peer

port=${ORVENDALE_GATEWAY_PORT:-18004}
# The gateway's recordings are served by a cloud-store stand-in on this port.
store_port=${ORVENDALE_STORE_PORT:-18090}
state="$build/gateway-state"
mkdir -p "$state"
recording_type=${ORVENDALE_RECORDING_TYPE:-s3_local}
cloud=""
rtsp=""
trap 'kill ${peer:-} $cloud $rtsp 2>/dev/null || true; wait ${peer:-} $cloud $rtsp 2>/dev/null || true' EXIT

# The fixture's IP camera "Gate": GStreamer's RTSP server with the camera's
# user and password, which the stand-in adds to the account's cameras.
rtsp_port=${ORVENDALE_RTSP_PORT:-18554}
rtsp_args=()
rtsp_ready="$state/rtsp-ready"
read -r rtsp_user rtsp_password < <("$py" -c 'import json,sys; c=json.load(open(sys.argv[1]))["rtspCamera"]; print(c["username"], c["password"])' \
  "$top/tests/peers/gateway/fixtures/account.json")
"$py" "$top/tests/peers/rtsp/rtsp_camera.py" "$rtsp_port" "$rtsp_user" "$rtsp_password" >"$rtsp_ready" 2>/dev/null &
rtsp=$!
for _ in $(seq 50); do
  if grep -q ready "$rtsp_ready" 2>/dev/null; then rtsp_args=(--rtsp-port "$rtsp_port"); break; fi
  if ! kill -0 "$rtsp" 2>/dev/null; then
    echo "run.sh: no RTSP camera (GStreamer's RTSP server missing, or port $rtsp_port in use?)" >&2
    break
  fi
  sleep 0.1
done

"$build/tests/peers/gateway_peer" --port "$port" --account-port "$((port + 1))" --state "$state" \
  --store-port "$store_port" --recording-type "$recording_type" "${rtsp_args[@]}" &
peer=$!

# The cloud store knows the fixture account's keys, bucket and tokens; its
# test authority is made on its first start and trusted by the program only.
cloud_port=${ORVENDALE_CLOUD_STORE_PORT:-18091}
cloud_dir="$build/cloud-store"
mkdir -p "$cloud_dir"
"$py" - "$top/tests/peers/gateway/fixtures/account.json" "$cloud_dir" "$cloud_port" <<'PY'
import json, sys
account = json.load(open(sys.argv[1]))
folder, port = sys.argv[2], int(sys.argv[3])
cloud, b2 = account["cloud"], account["b2"]
path = "/" + b2["uploadUrl"].split("://", 1)[1].split("/", 1)[1]
json.dump({"certs": folder + "/certs", "port": port, "s3Endpoint": "store.localhost",
           "s3Keys": {cloud["AccessKeyId"]: cloud["SecretAccessKey"]}, "s3Buckets": [cloud["bucket"]],
           "s3Region": cloud["region"], "b2": {"uploadPath": path, "token": b2["authorizationToken"]},
           "drive": {"token": account["drive"]["accessToken"]}},
          open(folder + "/config.json", "w"))
PY
"$py" "$top/tests/peers/cloudstore/cloud_store.py" "$cloud_dir/objects" "$cloud_dir/config.json" \
  >"$cloud_dir/ready" &
cloud=$!
# Give the gateway a moment to listen; the program reconnects anyway.
for _ in $(seq 50); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
  if ! kill -0 "$peer" 2>/dev/null; then
    echo "run.sh: the stand-in gateway did not start (port $port in use?)" >&2
    break
  fi
  sleep 0.1
done
# The fixture account's cameras as a viewer that watched them once keeps
# them: each camera's last picture in the program's folder (never replacing
# one the program wrote itself).
data="${ORVENDALE_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/orvendale}"
mkdir -p "$data"
for picture in "$top"/tests/peers/gateway/fixtures/thumbnails/*.png; do
  [ -e "$data/$(basename "$picture")" ] || cp "$picture" "$data/"
done
export ORVENDALE_GATEWAY_HOST=127.0.0.1 ORVENDALE_GATEWAY_IP=127.0.0.1 ORVENDALE_GATEWAY_PORT="$port"
export ORVENDALE_TEST_STORE="http://127.0.0.1:$store_port"
for _ in $(seq 100); do
  if grep -q ready "$cloud_dir/ready" 2>/dev/null; then break; fi
  if ! kill -0 "$cloud" 2>/dev/null; then
    echo "run.sh: the cloud-store stand-in did not start (port $cloud_port in use?)" >&2
    break
  fi
  sleep 0.1
done
# Every store host name leads to the stand-in; recordings land under
# $cloud_dir/objects.
export ORVENDALE_S3_ENDPOINT=store.localhost ORVENDALE_CLOUD_CA="$cloud_dir/certs/ca.pem"
export ORVENDALE_CLOUD_CONNECT_TO="::127.0.0.1:$cloud_port" ORVENDALE_DRIVE_HOST="https://localhost:$cloud_port"
# A service manager or `kill` stops this script, not the program: the
# program gets the stop (as SIGTERM, which it answers by quitting; a
# background program of a script ignores SIGINT) and the script ends with
# it and its exit status, the stand-ins after it. Left running, the program
# would go on against a gateway that is gone.
program=""
stopping=""
trap 'stopping=1; [ -z "$program" ] || kill -TERM "$program" 2>/dev/null || true' TERM INT HUP
"$build/orvendale" "$@" &
program=$!
# A stop that came while it started.
[ -z "$stopping" ] || kill -TERM "$program" 2>/dev/null || true
status=0
wait "$program" || status=$?
# A trapped signal ends the wait early: wait again, for the program's own
# status (bash keeps it should the program have ended meanwhile).
while [ -n "$stopping" ]; do
  stopping=""
  status=0
  wait "$program" || status=$?
done
exit "$status"
