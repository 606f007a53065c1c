# Sourced by the comparison scripts. Godot is a benchmark tool here only: these functions
# install it, start a virtual display for its release runtime and describe the machine.
# Sourcing moves to the checkout's root ("$root") and sets the defaults of the options all
# comparisons take: 5 rounds, no --record, no --force.
#
#   godot_install                 installs godot3-server, godot3-runner and Xvfb when missing
#   godot_setup BUILD TARGET      godot_install, builds our benchmark TARGET optimised in BUILD,
#                                 and makes a scratch folder "$work" with an empty Godot project
#                                 folder "$work/project", removed on exit; Godot keeps its
#                                 settings and logs under the XDG folders, which point into it;
#                                 figure-header (figure-header.cpp) is built there too
#   godot_project_file FOLDER     writes FOLDER/project.godot for benchmarks: vsync off, and
#                                 no sleep between frames without a window
#   godot_start_xvfb [SIZE]       starts Xvfb on a free display and exports DISPLAY; the server
#                                 is stopped on exit; SIZE is the screen's WIDTHxHEIGHT
#                                 (default 640x480)
#   godot_runner ARGS...          runs the release runtime on that display with the render loop
#                                 off (drawing only when a script asks), dummy audio and a small
#                                 window: godot3-runner "${godot_runner_flags[@]}" ARGS, which is
#                                 the form to give to timeout
#   godot_figure_header           sets figure_header to the lines that head the figure file
#                                 (machine with its memory speed, the load on the cores the
#                                 script may use, commit) and prints them; with --record on busy
#                                 cores (1 busy core or more among them) it exits 3 instead,
#                                 unless --force was given (the header then says so)
#   godot_prepare PROGRAM SCRIPT...  the set-up of a comparison of one benchmark program with
#                                 Godot scripts: godot_setup in "$build" (BUILD_DIR, by default
#                                 build/bench) for PROGRAM (its path below the build's
#                                 Benchmarks folder), which "$program" then names; the project
#                                 file; the SCRIPTs (file names in Tools/bench) copied into the
#                                 project; and godot_start_xvfb
#   godot_scene_project FROM SCENE PROJECT WIDTH HEIGHT
#                                 a Godot project folder PROJECT whose main scene is SCENE
#                                 (FROM/SCENE.tscn with its script FROM/SCENE.gd), in a window
#                                 of WIDTH x HEIGHT, vsync off; the shared frame counter
#                                 frame_rate.gd and view scene_view.gd are beside it for the
#                                 scene to preload
#   godot_our_game FOLDER DESCRIPTION ASSEMBLY SOURCE [MCS_OPTION...]
#                                 our player from "$build" laid out in FOLDER with a game:
#                                 the runtime folders, the C# SOURCE compiled into
#                                 Assemblies/ASSEMBLY, and the data written from DESCRIPTION;
#                                 further sources (such as the shared FrameRateMeasure.cs)
#                                 go among the options
#
# What the comparison scripts share around their rounds:
#   godot_parse_options ARGS...   reads --rounds R into rounds, --record into record=1 and
#                                 --force into force=1
#                                 (the script sets their defaults first); the script's own
#                                 options go to its function godot_own_option, when it has
#                                 one, which sets godot_taken to the number of words it used
#                                 or returns 1; an unknown option prints the script's header
#                                 comment and exits 2, as do rounds that are no positive
#                                 number and --record with fewer than 5 rounds (fewer are for
#                                 trying a script out, not for figures worth keeping)
#   godot_objects_option ARGS...  a godot_own_option for the comparisons over sizes: reads
#                                 --objects N, repeatable, into the array sizes
#   godot_begin_rounds            godot_figure_header, and an empty results file "$results"
#                                 for the rounds' figures
#   godot_need_figures WHAT SIDE VALUE...
#                                 exits 1 saying "WHAT: SIDE gave no figures" when a VALUE
#                                 is empty
#   godot_add_figures ROUND ENTITIES SIDE NAME VALUE [NAME VALUE]...
#                                 appends a line "ROUND ENTITIES SIDE NAME VALUE" to
#                                 "$results" for each pair, as compare-rounds.py reads them
#   godot_side_command SIDE       sets the array godot_command to how a Godot SIDE
#                                 (godot3-runner or godot3-server) runs a script
#   godot_run_side SIDE COMMAND...  runs COMMAND into "$output"; when it fails, shows its
#                                 output and exits 1
#   godot_processor_ms SIDE LIMIT [NAME=VALUE]... COMMAND...
#                                 runs COMMAND with NAME=VALUE in its environment under
#                                 cpu-time.py as godot_run_side does, bounded by LIMIT seconds,
#                                 and sets cpu to the processor milliseconds it used (all its
#                                 threads); exits 1 when it gives none
#   godot_figure NAME TEXT        the value of TEXT's line "NAME value"
#   godot_keep_figures CSV FILE   copies CSV to the tracked FILE when --record was given and
#                                 says so
#
# Every function that starts a process bounds its waits; the processes and folders it makes
# are removed by one exit handler (godot_on_exit adds a command to it).

# The script's own path, for its usage text, taken before moving.
godot_script="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
root=$(pwd)
rounds=5
record=0
force=0
# The summaries import Tools/bench/comparison.py; a run leaves no compiled copy in the checkout.
export PYTHONDONTWRITEBYTECODE=1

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

# apitrace counts the draw calls a frame of the GUI comparisons: installed when missing.
godot_install_apitrace() {
  command -v apitrace >/dev/null && return
  local sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends apitrace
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
  g++ -O2 -std=c++20 -I "$root" -o "$work/figure-header" Tools/bench/figure-header.cpp
}

godot_project_file() {
  printf '%s\n' 'config_version=4' '' \
    '[application]' '' 'run/low_processor_mode_sleep_usec=0' '' \
    '[display]' '' 'window/vsync/use_vsync=false' 'window/size/width=64' 'window/size/height=64' \
    > "$1/project.godot"
}

godot_prepare() {
  local path=$1 script
  shift
  build=${BUILD_DIR:-build/bench}
  program="$build/Benchmarks/$path"
  godot_setup "$build" "$(basename "$path")"
  godot_project_file "$work/project"
  for script in "$@"; do
    cp "Tools/bench/$script" "$work/project/"
  done
  godot_start_xvfb
}

godot_scene_project() {
  local from=$1 scene=$2 project=$3 width=$4 height=$5
  mkdir -p "$project"
  cp "$from/$scene.gd" "$from/$scene.tscn" "$root/Tools/bench/frame_rate.gd" "$root/Tools/bench/scene_view.gd" \
    "$project/"
  printf '%s\n' 'config_version=4' '' '[application]' '' "run/main_scene=\"res://$scene.tscn\"" '' \
    '[display]' '' 'window/vsync/use_vsync=false' "window/size/width=$width" "window/size/height=$height" \
    > "$project/project.godot"
}

godot_our_game() {
  local folder=$1 description=$2 assembly=$3 source=$4
  shift 4
  local data="$folder/QuarnPlayer_Data"
  mkdir -p "$data/Assemblies"
  cp "$build/bin/QuarnPlayer" "$build/bin/CrashNotifier" "$folder/"
  cp -a "$build/bin/QuarnPlayer_Data/quarn" "$build/bin/QuarnPlayer_Data/lib" "$build/bin/QuarnPlayer_Data/etc" "$data/"
  mcs -nologo -target:library "$@" -r:"$build/Managed/QuarnEngine.dll" -out:"$data/Assemblies/$assembly" "$source"
  "$build/Tools/DataWriter/WriteDataFolder/WriteDataFolder" "$description" "$data" >/dev/null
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

godot_figure_header() {
  local options=()
  if [ "$record" = 1 ]; then options+=(--record); fi
  if [ "$force" = 1 ]; then options+=(--force); fi
  local status=0
  figure_header=$("$work/figure-header" "${options[@]+"${options[@]}"}" "$root") || status=$?
  [ "$status" = 0 ] || exit "$status"
  echo "$figure_header"
}

godot_usage() {
  sed -n '2,/^set -euo/p' "$godot_script" | sed '$d' >&2
  exit 2
}

godot_parse_options() {
  while [ $# -gt 0 ]; do
    case $1 in
      --rounds) rounds=${2:?--rounds needs a number}; shift 2 ;;
      --record) record=1; shift ;;
      --force) force=1; shift ;;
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
  [[ "$rounds" =~ ^[1-9][0-9]*$ ]] || { echo "--rounds needs a positive number" >&2; exit 2; }
  if [ "$record" = 1 ] && [ "$rounds" -lt 5 ]; then
    echo "--record needs at least 5 rounds" >&2
    exit 2
  fi
}

godot_objects_option() {
  case $1 in
    --objects) sizes+=("$2"); godot_taken=2 ;;
    *) return 1 ;;
  esac
}

godot_begin_rounds() {
  godot_figure_header
  results="$work/results"
  : > "$results"
}

godot_need_figures() {
  local what=$1 side=$2 value
  shift 2
  for value in "$@"; do
    if [ -z "$value" ]; then
      echo "$what: $side gave no figures" >&2
      exit 1
    fi
  done
}

godot_add_figures() {
  local round=$1 entities=$2 side=$3
  shift 3
  while [ $# -gt 0 ]; do
    echo "$round $entities $side $1 $2" >> "$results"
    shift 2
  done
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

godot_processor_ms() {
  local side=$1 limit=$2
  shift 2
  godot_run_side "$side" timeout "$limit" python3 Tools/bench/cpu-time.py env "$@"
  cpu=$(godot_figure cpu_ms "$output")
  [ -n "$cpu" ] || { echo "$side gave no processor time" >&2; exit 1; }
}

godot_figure() { awk -v name="$1" '$1 == name {print $2}' <<< "$2"; }

godot_keep_figures() {
  if [ "$record" -eq 1 ]; then
    cp "$1" "$2"
    echo "recorded in $2"
  fi
}
