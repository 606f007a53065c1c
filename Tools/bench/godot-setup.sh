# Sourced by the comparison scripts: installs godot3-server when it is missing (Godot is a
# benchmark tool here only), builds our benchmark target, and makes a scratch folder
# "$work" with an empty Godot project in "$work/project", removed on exit. Godot keeps its
# settings and logs under the XDG folders, which point into the scratch folder.
# Usage: godot_setup <build folder> <benchmark target>
godot_setup() {
  local build=$1 target=$2
  bash Tools/install-packages.sh
  if ! command -v godot3-server >/dev/null 2>&1; then
    local sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends godot3-server
  fi

  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSANITIZE=OFF >/dev/null
  cmake --build "$build" --target "$target" -j "${JOBS:-4}"

  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
  mkdir -p "$work/project"
}
