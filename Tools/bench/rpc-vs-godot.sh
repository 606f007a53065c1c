#!/usr/bin/env bash
# Script RPCs against Godot 3's rpc_id and plain ENet: a server and a client process on
# loopback, each polling back to back without frames (ours: the network manager's poll
# from Benchmarks/Runtime/Network/RPCRoundTrip.cpp, whose script
# Tools/bench/network/RpcBench.cs sends and answers every call through its view's RPC;
# Godot: network/godot/rpc_bench.gd under godot3-server at both ends, multiplayer_poll off
# and multiplayer.poll() in a loop; ENet: ENetPingPong's 64-byte reliable packets, the floor).
#   - round trip: a method sends an RPC of an int and a Vector3, the other side's method
#     answers with one; 20 000 round trips after a warm-up, p50 and p99. Goal: our p50 at
#     most 2x Godot's;
#   - calls a second one way on one connection (ENet: 64-byte reliable packets a second).
# Rounds interleave the sides, turning the order each round; every run starts its processes
# anew and the first round's figures are kept too. Figures go to RPCVsGodot.csv in the
# build folder.
#
#   bash Tools/bench/rpc-vs-godot.sh [--rounds N] [--record] [--force]
#
# --rounds N   rounds (default 5; at least 5 for figures worth recording)
# --record     also copies the figures to Benchmarks/Runtime/Network/RPCVsGodot.csv
# --force      with --record, record even on busy cores (the figure file says so)
#
# RPC_ROUND_TRIPS (20000), RPC_WARM_UP (2000) and RPC_ONE_WAY (200000, a multiple of 500)
# change the run's counts. Our programs come from the optimised build tree build/bench
# (BUILD_DIR overrides it).
set -euo pipefail
source "$(dirname "$0")/godot-setup.sh"
godot_parse_options "$@"
build=${BUILD_DIR:-build/bench}
here=Tools/bench/network

godot_setup "$build" RPCRoundTrip
cmake --build "$build" --target ENetPingPong QuarnPlayer WriteDataFolder -j "${JOBS:-4}" >/dev/null

python3 "$here/make_rpc_scene.py" "$work/rpc.json"
godot_our_game "$work/ours" "$work/rpc.json" RpcBench.dll "$here/RpcBench.cs"
mkdir -p "$work/godot"
godot_project_file "$work/godot"
cp "$here/godot/rpc_bench.gd" "$here/godot/rpc_node.gd" "$work/godot/"

godot_figure_header
csv="$build/RPCVsGodot.csv"
python3 "$here/rpc_rounds.py" "$rounds" "$work" "$build" "$figure_header" "$csv"
mkdir -p "$root/Benchmarks/Runtime/Network"
godot_keep_figures "$csv" "$root/Benchmarks/Runtime/Network/RPCVsGodot.csv"
