#!/usr/bin/env bash
# Builds the program (optimised) and starts it. Unless ORVENDALE_GATEWAY_HOST
# names a gateway, the stand-in gateway starts first on loopback with its
# fixture account, and stops when the program ends.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
build="$top/build/release"
# The stand-in gateway is built from the test tree; only it and the program
# are built.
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
"$build/tests/peers/gateway_peer" --port "$port" --account-port "$((port + 1))" --state "$state" --store-port "$store_port" &
peer=$!
trap 'kill "$peer" 2>/dev/null || true; wait "$peer" 2>/dev/null || true' EXIT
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
"$build/orvendale" "$@"
