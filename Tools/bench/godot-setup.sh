# Sourced by the comparison scripts. Godot is a benchmark tool here only: these functions
# install it, start a virtual display for its release runtime and describe the machine.
#
#   godot_install                 installs godot3-server, godot3-runner and Xvfb when missing
#   godot_setup BUILD TARGET      godot_install, builds our benchmark TARGET optimised in BUILD,
#                                 and makes a scratch folder "$work" with an empty Godot project
#                                 folder "$work/project", removed on exit; Godot keeps its
#                                 settings and logs under the XDG folders, which point into it
#   godot_project_file FOLDER     writes FOLDER/project.godot for benchmarks: vsync off, and
#                                 no sleep between frames without a window
#   godot_start_xvfb [SIZE]       starts Xvfb on a free display and exports DISPLAY; the server
#                                 is stopped on exit; SIZE is the screen's WIDTHxHEIGHT
#                                 (default 640x480)
#   godot_runner ARGS...          runs the release runtime on that display with the render loop
#                                 off (drawing only when a script asks), dummy audio and a small
#                                 window: godot3-runner "${godot_runner_flags[@]}" ARGS, which is
#                                 the form to give to timeout
#   godot_machine                 one line: processor, cores, memory and load average now
#
# What the comparison scripts share around their rounds:
#   godot_parse_options ARGS...   reads --rounds R into rounds and --record into record=1
#                                 (the script sets their defaults first); the script's own
#                                 options go to its function godot_own_option, when it has
#                                 one, which sets godot_taken to the number of words it used
#                                 or returns 1; an unknown option prints the script's header
#                                 comment and exits 2, as do fewer than 5 rounds
#   godot_commit                  the short commit, noting uncommitted changes
#   godot_side_command SIDE       sets the array godot_command to how a Godot SIDE
#                                 (godot3-runner or godot3-server) runs a script
#   godot_run_side SIDE COMMAND...  runs COMMAND into "$output"; when it fails, shows its
#                                 output and exits 1
#   godot_figure NAME TEXT        the value of TEXT's line "NAME value"
#   godot_keep_figures CSV FILE   copies CSV to the tracked FILE when --record was given
#
# Every function that starts a process bounds its waits; the processes and folders it makes
# are removed by one exit handler (godot_on_exit adds a command to it).

godot_exit_commands=()

godot_run_exit_commands() {
  local command
  for command in "${godot_exit_commands[@]}"; do
    eval "$command" || true
  done
}

godot_on_exit() {
  godot_exit_commands+=("$1")
  trap godot_run_exit_commands EXIT
  # A script ended by a signal still runs its exit commands.
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

# Asks a process to end, waits at most five seconds, then kills it.
godot_stop() {
  local pid=$1 waited
  kill "$pid" 2>/dev/null || return 0
  for waited in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

godot_install() {
  bash Tools/install-packages.sh
  local wanted=(godot3-server godot3-runner xvfb xauth) missing=() package
  for package in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    local sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

godot_setup() {
  local build=$1 target=$2
  godot_install

  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSANITIZE=OFF >/dev/null
  cmake --build "$build" --target "$target" -j "${JOBS:-4}"

  work=$(mktemp -d)
  godot_on_exit 'rm -rf "$work"'
  export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
  mkdir -p "$work/project"
}

godot_project_file() {
  printf '%s\n' 'config_version=4' '' \
    '[application]' '' 'run/low_processor_mode_sleep_usec=0' '' \
    '[display]' '' 'window/vsync/use_vsync=false' 'window/size/width=64' 'window/size/height=64' \
    > "$1/project.godot"
}

godot_start_xvfb() {
  local size=${1:-640x480} display_file pid display="" waited
  display_file=$(mktemp)
  # Xvfb picks a free display itself and writes its number once it accepts clients.
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  pid=$!
  godot_on_exit "godot_stop $pid; rm -f '$display_file'"
  for waited in $(seq 100); do
    display=$(tr -d '[:space:]' < "$display_file")
    [ -n "$display" ] && break
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "Xvfb ended before it accepted clients" >&2
      return 1
    fi
    sleep 0.1
  done
  if [ -z "$display" ]; then
    echo "Xvfb did not accept clients within 10 seconds" >&2
    return 1
  fi
  export DISPLAY=":$display"
}

godot_runner_flags=(--disable-render-loop --audio-driver Dummy --resolution 64x64)

godot_runner() {
  godot3-runner "${godot_runner_flags[@]}" "$@"
}

godot_machine() {
  local processor cores memory load
  processor=$(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo)
  cores=$(nproc --all)
  # A run pinned to some cores (taskset) says so.
  [ "$(nproc)" = "$cores" ] || cores="$cores (this run on $(nproc))"
  memory=$(awk '/^MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  echo "processor: $processor; cores: $cores; memory: $memory; load average: $load"
}

godot_usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d' >&2
  exit 2
}

godot_parse_options() {
  while [ $# -gt 0 ]; do
    case $1 in
      --rounds) rounds=$2; shift 2 ;;
      --record) record=1; shift ;;
      *)
        godot_taken=0
        if declare -F godot_own_option >/dev/null && godot_own_option "$@"; then
          shift "$godot_taken"
        else
          godot_usage
        fi
        ;;
    esac
  done
  if ! [[ "$rounds" =~ ^[0-9]+$ ]] || [ "$rounds" -lt 5 ]; then
    echo "at least 5 rounds" >&2
    exit 2
  fi
}

godot_commit() {
  echo "$(git rev-parse --short HEAD)$(git diff --quiet HEAD || echo ' with uncommitted changes')"
}

godot_side_command() {
  if [ "$1" = godot3-runner ]; then
    godot_command=(godot3-runner "${godot_runner_flags[@]}")
  else
    godot_command=(godot3-server --no-window)
  fi
}

godot_run_side() {
  local side=$1
  shift
  if ! output=$("$@" 2>&1); then
    echo "$output" >&2
    echo "$side failed: $*" >&2
    exit 1
  fi
}

godot_figure() { awk -v name="$1" '$1 == name {print $2}' <<< "$2"; }

godot_keep_figures() {
  if [ "$record" -eq 1 ]; then
    cp "$1" "$2"
  fi
}
