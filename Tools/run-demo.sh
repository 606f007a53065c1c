#!/usr/bin/env bash
# Builds the player optimised, with the demo game's data folder beside it, and runs the
# demo: in its window when a display exists (DISPLAY or WAYLAND_DISPLAY), in batch mode
# without one or with "--batchmode". The demo's scripts end the game by themselves after
# about five seconds (Application.Quit), and the player exits with 0.
# "--downloads" starts the demo at its download level (the menu's "Downloads" button goes
# there too). The download level fetches its files from a web server on 127.0.0.1 that this
# script starts on the data folder's "Downloads" folder and names to the demo in
# QUARN_DEMO_DOWNLOADS; the server sends them in paced pieces, so the progress shows, and
# ends with the demo. Without the server (python3 missing) the demo reads the same files by
# file:// URLs.
# The demo hosts a game on a free loopback port, which this script picks and names to it in
# QUARN_DEMO_PORT, and starts a visitor in batch mode: a second copy of the player
# (build/release/bin/DemoVisitor) whose data folder links to the demo's, so that it keeps its
# own log (DemoVisitor/QuarnPlayer_Data/output_log.txt). The visitor, told the host in
# QUARN_DEMO_VISIT, joins, flies a ball round the tower, greets the host and leaves; the demo
# waits for it before its finale. Without python3 (to pick the port) and with "--downloads"
# the demo runs without a visitor.
# "-nolog" keeps the log on the terminal instead of the data folder's "output_log.txt".
# "--dry-run" checks the options and prints what the script would build and run, doing
# neither.
set -euo pipefail
cd "$(dirname "$0")/.."

batch=no
dry=no
for argument in "$@"; do
  case "$argument" in
    --batchmode) batch=yes ;;
    --downloads) export QUARN_DEMO_LEVEL=Downloads ;;
    --dry-run) dry=yes ;;
    *) echo "usage: $0 [--batchmode] [--downloads] [--dry-run]" >&2; exit 2 ;;
  esac
done
if [ "$dry" = yes ]; then
  for needed in Tools/install-packages.sh Tools/download-server.py Demo/CMakeLists.txt; do
    [ -f "$needed" ] || { echo "$0: $needed is missing" >&2; exit 1; }
  done
  echo "would build QuarnPlayer EngineApiListing WriteDataFolder SerializedDumpTool in build/release"
  echo "would run build/release/bin/QuarnPlayer $([ "$batch" = yes ] && echo -batchmode) -nolog" \
       "${QUARN_DEMO_LEVEL:+(level $QUARN_DEMO_LEVEL)}"
  exit 0
fi

bash Tools/install-packages.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=OFF >/dev/null
# Besides the player: the script API's listing (build/release/Managed/QuarnEngine.api.txt), the
# data writer (build/release/Tools/DataWriter/WriteDataFolder/WriteDataFolder) and
# serialized-dump (build/release/Tools/SerializedDump/serialized-dump), which a game maker uses.
cmake --build build/release --target QuarnPlayer EngineApiListing WriteDataFolder SerializedDumpTool -j "$(nproc)"

mode=(-batchmode)
if [ "$batch" = no ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  mode=()
fi

# The server ends when its standard input closes (this script's end) or after an hour.
unset QUARN_DEMO_DOWNLOADS
server_pid=
if command -v python3 >/dev/null; then
  coproc SERVER { exec python3 Tools/download-server.py --root build/release/bin/QuarnPlayer_Data/Downloads \
    --record /dev/null --lifetime 3600; }
  server_pid=$SERVER_PID
  trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT
  if read -r -t 30 -u "${SERVER[0]}" word port && [ "$word" = PORT ]; then
    export QUARN_DEMO_DOWNLOADS="http://127.0.0.1:$port"
    echo "Serving the demo's downloads at $QUARN_DEMO_DOWNLOADS"
  fi
fi
unset QUARN_DEMO_PORT QUARN_DEMO_VISIT
visitor_pid=
if [ -z "${QUARN_DEMO_LEVEL:-}" ] && command -v python3 >/dev/null; then
  port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  visitor=build/release/bin/DemoVisitor
  rm -rf "$visitor"
  mkdir -p "$visitor/QuarnPlayer_Data"
  ln -f build/release/bin/QuarnPlayer "$visitor/QuarnPlayer" 2>/dev/null || cp build/release/bin/QuarnPlayer "$visitor/QuarnPlayer"
  for entry in build/release/bin/QuarnPlayer_Data/*; do
    [ "$(basename "$entry")" = output_log.txt ] || ln -s "$(realpath "$entry")" "$visitor/QuarnPlayer_Data/"
  done
  export QUARN_DEMO_PORT=$port
  echo "Hosting the demo on 127.0.0.1:$port; the visitor's log: $visitor/QuarnPlayer_Data/output_log.txt"
  QUARN_DEMO_VISIT="127.0.0.1:$port" "$visitor/QuarnPlayer" -batchmode &
  visitor_pid=$!
  trap 'kill "$server_pid" "$visitor_pid" 2>/dev/null || true; wait 2>/dev/null || true' EXIT
fi
# Proxy settings would send the demo's requests to 127.0.0.1 elsewhere.
status=0
env -u http_proxy -u HTTP_PROXY -u https_proxy -u HTTPS_PROXY -u all_proxy -u ALL_PROXY \
  build/release/bin/QuarnPlayer "${mode[@]}" -nolog || status=$?
# The visitor leaves by itself once it has been answered; its exit code counts too.
if [ -n "$visitor_pid" ]; then
  wait "$visitor_pid" || status=$?
  visitor_pid=
fi
exit "$status"
