#!/usr/bin/env bash
# Networked views against Godot 3's high-level multiplayer (NetworkedMultiplayerENet): 100
# server-owned views whose transforms move every frame, sent 15 times a second, server and
# clients as separate processes on loopback at 60 frames a second (Tools/bench/network:
# make_scene.py and NetBench.cs make our game, godot/net_bench.gd is Godot's, sending each
# node's transform by rpc_unreliable; both in batch mode, Godot as godot3-server).
#   - pair: one server, one client; datagram bytes a second both ways (counted alike by the
#     UDP relay relay.py between them) and processor time a view a second above an idle
#     run, each end; ours in unreliable (mode 2) and delta-compressed (mode 1) state. Goal:
#     fewer bytes, and at least 2x less processor time a view (both ends together);
#   - crowd: 32 batch clients on one server; the server's processor time and bytes out a
#     second, each client's received updates, all 32 joined.
# Rounds interleave the sides, turning the order each round. Figures go to NetworkVsGodot.csv
# in the build folder.
#
#   bash Tools/bench/network-vs-godot.sh [--rounds N] [--record] [--force]
#
# --rounds N   rounds (default 5; at least 5 for figures worth recording)
# --record     also copies the figures to Benchmarks/Runtime/Network/NetworkVsGodot.csv
# --force      with --record, record even on busy cores (the figure file says so)
#
# NET_SECONDS (10) and NET_CROWD (32) change the run's length and the crowd's size. Our
# player comes from the optimised build tree build/bench (BUILD_DIR overrides it).
set -euo pipefail
source "$(dirname "$0")/godot-setup.sh"
godot_parse_options "$@"
build=${BUILD_DIR:-build/bench}
here=Tools/bench/network

godot_setup "$build" QuarnPlayer
cmake --build "$build" --target WriteDataFolder -j "${JOBS:-4}" >/dev/null

for views in 0 100; do
  for mode in 1 2; do
    python3 "$here/make_scene.py" "$views" "$mode" "$work/network-$views-$mode.json"
    godot_our_game "$work/ours-$views-$mode" "$work/network-$views-$mode.json" NetBench.dll "$here/NetBench.cs"
  done
done
mkdir -p "$work/godot"
godot_project_file "$work/godot"
cp "$here/godot/net_bench.gd" "$here/godot/net_view.gd" "$work/godot/"

godot_figure_header
csv="$build/NetworkVsGodot.csv"
python3 "$here/run_rounds.py" "$rounds" "$work" "$figure_header" "$csv"
mkdir -p "$root/Benchmarks/Runtime/Network"
godot_keep_figures "$csv" "$root/Benchmarks/Runtime/Network/NetworkVsGodot.csv"
