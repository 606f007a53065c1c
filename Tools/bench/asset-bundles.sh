#!/usr/bin/env bash
# Asset bundles in the optimised build (AssetBundleBenchmark): a prefab of 10 000 game
# objects with their transforms from its bundle to a live copy (loaded and instantiated),
# the bundle opened from the download cache on disk and from a finished download's stream
# in memory, first runs included in the repetitions; and cache look-ups of entries of 1 and
# 20 files against the same system calls made directly, as ratios; a cache hit's latency
# from WWW(url, version) to done, in frames of 1/60 s and in time.
#
#   bash Tools/bench/asset-bundles.sh [--record [--force]] [benchmark options...]
#
# --record writes the figures to Benchmarks/Runtime/Misc/AssetBundleBenchmark.csv (tracked),
# refused on busy cores unless --force is given too; without it they are only printed.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target AssetBundleBenchmark -j "$(nproc)" >/dev/null
exec "$build/Benchmarks/Runtime/Misc/AssetBundleBenchmark" "$@"
