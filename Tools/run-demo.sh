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
# "-nolog" keeps the log on the terminal instead of the data folder's "output_log.txt".
set -euo pipefail
cd "$(dirname "$0")/.."

batch=no
for argument in "$@"; do
  case "$argument" in
    --batchmode) batch=yes ;;
    --downloads) export QUARN_DEMO_LEVEL=Downloads ;;
    *) echo "usage: $0 [--batchmode] [--downloads]" >&2; exit 2 ;;
  esac
done

bash Tools/install-packages.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/release --target QuarnPlayer -j "$(nproc)"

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
# Proxy settings would send the demo's requests to 127.0.0.1 elsewhere.
env -u http_proxy -u HTTP_PROXY -u https_proxy -u HTTPS_PROXY -u all_proxy -u ALL_PROXY \
  build/release/bin/QuarnPlayer "${mode[@]}" -nolog
