#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the player need.
# Only what is missing is installed; apt-get update runs once, and only then.
set -euo pipefail

packages=(
  build-essential cmake ninja-build g++ clang-14 libclang-rt-14-dev lld
  # the test code compiler of the address-sanitizer tree (C++20 aggregates initialised with
  # parentheses need clang 16)
  clang-16
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev xdg-utils
  # game-window frames handed to the X server in shared memory
  libxcb1-dev libxcb-shm0-dev
  # the X server without a screen that the windowed tests start
  xvfb
  # key presses sent to windows under that server
  xdotool
  # the start-up configuration dialog's toolkit
  libgtk-3-dev
  libgl1-mesa-dri libegl-mesa0 libgl-dev libegl-dev
  libpng-dev libjpeg62-turbo-dev libstb-dev nlohmann-json3-dev
  libopenal-dev libvorbis-dev libbullet-dev
  # the multiplayer peer's transport and its handshake and sealing
  libenet-dev libssl-dev
  # URL downloads, web-data streams and the authorities HTTPS trusts; the download tests' server,
  # certificates and streams
  libcurl4-openssl-dev liblzma-dev ca-certificates python3 openssl curl xz-utils
  # the movie textures' demultiplexer and video decoder (and the test videos' encoder)
  libogg-dev libtheora-dev
  libmonoboehm-2.0-1 libmonoboehm-2.0-dev mono-mcs mono-runtime-common
  libmono-corlib4.5-cil libmono-system4.0-cil libmono-system-core4.0-cil
  libmono-system-xml4.0-cil libmono-security4.0-cil
  # the 4.5 profile's facades ("mono/4.5/Facades") come only with Mono's development package
  mono-devel
  # the strip builder the mesh benchmarks compare with
  libmeshoptimizer-dev
  # the data writer rasterises fonts with FreeType (the player links none) from DejaVu faces
  libfreetype-dev fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
