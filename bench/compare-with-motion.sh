#!/usr/bin/env bash
# Runs the whole-pipeline benchmark and Debian's motion (4.5, package "motion") on the
# very same fake cameras, in turn, for some rounds, and prints each run's whole-process
# figures from /usr/bin/time -v (CPU seconds = user + system, peak memory), the ratios
# station / motion of each round and their medians.
#
#   bench/compare-with-motion.sh BUILD_DIR [CAMERAS=16] [SECONDS=30] [FPS=10] [ROUNDS=3]
#
# Two sets of cameras (tools/fake_camera.py, 640 x 480) are started first and are not
# part of any figure: "moving", a square that moves a little in every picture, which
# the station's detector never takes for motion, and "bursts", 6 s of one picture and
# then 3 s of a large square jumping about, over and over. Each round runs, in this
# order:
#   continuous   the station recording every frame of the moving cameras (215 x 180 tiles)
#   motion       motion on the moving cameras, detection on, writing nothing
#   detect       the station in motion mode on the moving cameras (215 x 180 tiles)
#   detect-big   the same with the tiles of a maximised window (470 x 250)
#   bursts       the station in motion mode on the bursts cameras
#   motion-pics  motion on the bursts cameras, writing a picture of every motion frame
#   bursts-2s    bursts at a record rate of twice the fps: the second before and after
#                motion is then that many frames, 2 s of these cameras' (2.1 s after)
#   motion-prepost  motion on the bursts cameras writing, as the station does, the
#                second before motion and the frames after it as well (pre_capture
#                FPS, post_capture FPS + 1): the same pictures as "bursts" writes
# The station runs at a record rate of the cameras' fps unless said otherwise; motion
# runs with threshold 1500 and a noise level of its own. After each station run
# its recordings are checked against what it received (outside the measurement), and a
# run with a frame missing says so. Divide CPU seconds by SECONDS for the share of one
# core; the load average is printed at the start of each round.
# With BASELINE set to the kavorn_pipeline_bench of an earlier build, each round also
# runs it in continuous mode ("baseline", after "continuous"), to tell a change from
# the machine's load.
set -euo pipefail

build=${1:?build directory}
command -v motion >/dev/null || { echo "motion is missing: apt-get install motion" >&2; exit 2; }
cameras=${2:-16}
seconds=${3:-30}
fps=${4:-10}
rounds=${5:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
bench="$build/bench/kavorn_pipeline_bench"
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT

# The cameras end when their standard input closes: a pipe that this script holds.
mkfifo "$work/hold"
exec 3<>"$work/hold"
start_cameras() {  # name, then the scene's arguments of fake_camera.py
  local name=$1 i
  shift
  for i in $(seq 1 "$cameras"); do
    python3 "$here/tools/fake_camera.py" --behaviour stream --fps "$fps" --width 640 --height 480 "$@" \
      > "$work/$name$i.log" <&3 &
    pids+=($!)
  done
}
ports_of() {  # name: the cameras' ports, comma-separated
  local i list=()
  for i in $(seq 1 "$cameras"); do
    until grep -q '^PORT ' "$work/$1$i.log" 2>/dev/null; do sleep 0.1; done
    list+=("$(sed -n 's/^PORT //p' "$work/$1$i.log" | head -1)")
  done
  (IFS=,; echo "${list[*]}")
}
start_cameras moving --frames 8
start_cameras bursts --frames 8 --square 160 --stride 150,110 --cycle 60,30
moving=$(ports_of moving)
bursts=$(ports_of bursts)

motion_conf() {  # name, ports, picture_output, [frames before motion, frames after]
  local dir="$work/$1" i port
  mkdir -p "$dir/out"
  {
    echo "daemon off"
    echo "log_level 3"
    echo "target_dir $dir/out"
    echo "webcontrol_port 0"
    echo "stream_port 0"
    echo "picture_output $3"
    echo "picture_filename %t-%v-%Y%m%d%H%M%S-%q"  # the camera in the name: one folder for all
    echo "movie_output off"
    echo "threshold 1500"
    echo "framerate $fps"
    echo "width 640"
    echo "height 480"
    [ -z "${4:-}" ] || printf 'pre_capture %d\npost_capture %d\n' "$4" "$5"
    i=0
    for port in ${2//,/ }; do
      i=$((i + 1))
      printf 'camera_id %d\nnetcam_url http://127.0.0.1:%s/nphMotionJpeg\n' "$i" "$port" > "$dir/camera$i.conf"
      echo "camera $dir/camera$i.conf"
    done
  } > "$dir/motion.conf"
}
motion_conf motion-moving "$moving" off
motion_conf motion-bursts "$bursts" on
motion_conf motion-prepost "$bursts" on "$fps" $((fps + 1))

# User plus system seconds, and peak memory in MB, of a /usr/bin/time -v report.
cpu_of() { awk -F': ' '/User time|System time/ { s += $2 } END { printf "%.2f", s }' "$1"; }
mem_of() { awk -F': ' '/Maximum resident/ { printf "%.0f", $2 / 1024 }' "$1"; }

station() {  # run name, ports, benchmark arguments
  local name=$1 ports=$2 out="$work/$1.txt" kept="$work/kept-$1"
  shift 2
  rm -rf "$kept"
  /usr/bin/time -v "$bench" --ports "$ports" --fps "$fps" --seconds "$seconds" --keep "$kept" "$@" > "$out" 2>&1 ||
    echo "(the station's $name run failed)"
  "$bench" --verify "$kept" > "$work/$name.check" 2>&1 || echo "(the $name recordings do not match what was received)"
  grep '^recordings' "$work/$name.check" | sed "s/^/  $name: /"
  rm -rf "$kept"
}
motion_run() {  # run name, configuration name
  rm -rf "$work/$2/out"/*
  /usr/bin/time -v timeout -s INT "$seconds" motion -n -c "$work/$2/motion.conf" > "$work/$1.txt" 2>&1 || true
  echo "  $1: $(find "$work/$2/out" -type f -name '*.jpg' | wc -l) pictures written"
}

runs=(continuous motion detect detect-big bursts motion-pics bursts-2s motion-prepost)
baseline=${BASELINE:-}
results="$work/results"
: > "$results"
for round in $(seq 1 "$rounds"); do
  echo "== round $round, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  station continuous "$moving" --mode 1
  if [ -n "$baseline" ]; then
    /usr/bin/time -v "$baseline" --ports "$moving" --fps "$fps" --seconds "$seconds" --mode 1 > "$work/baseline.txt" 2>&1 ||
      echo "(the baseline run failed)"
  fi
  motion_run motion motion-moving
  station detect "$moving" --mode 2
  station detect-big "$moving" --mode 2 --tile 470x250
  station bursts "$bursts" --mode 2
  motion_run motion-pics motion-bursts
  station bursts-2s "$bursts" --mode 2 --record-rate $((2 * fps))
  motion_run motion-prepost motion-prepost
  line="$round"
  for r in "${runs[@]}"; do line="$line $(cpu_of "$work/$r.txt") $(mem_of "$work/$r.txt")"; done
  [ -z "$baseline" ] || line="$line $(cpu_of "$work/baseline.txt") $(mem_of "$work/baseline.txt")"
  echo "$line" >> "$results"
done

# Per round: CPU seconds and peak MB of each run, then the ratios; medians at the end.
awk -v names="${runs[*]}" '
  function median(a, n,   i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  BEGIN { split(names, name, " ") }
  {
    n++
    for (k = 1; k <= 8; k++) { cpu[k, n] = $(2 * k); mem[k, n] = $(2 * k + 1) }
    r1[n] = cpu[1, n] / cpu[2, n]; r2[n] = cpu[3, n] / cpu[2, n]; r3[n] = cpu[4, n] / cpu[2, n]
    r4[n] = cpu[5, n] / cpu[6, n]; r5[n] = cpu[7, n] / cpu[6, n]; r6[n] = cpu[5, n] / cpu[8, n]
    if (NF > 17) { base[n] = $18; rb[n] = base[n] / cpu[2, n] }
  }
  END {
    printf "%-6s", "round"
    for (k = 1; k <= 8; k++) printf " %16s", name[k] " s/MB"
    printf " | continuous/motion detect/motion detect-big/motion bursts/motion-pics bursts-2s/motion-pics bursts/motion-prepost\n"
    for (i = 1; i <= n; i++) {
      printf "%-6d", i
      for (k = 1; k <= 8; k++) printf " %10.2f/%5d", cpu[k, i], mem[k, i]
      printf " | %.2f %.2f %.2f %.2f %.2f %.2f\n", r1[i], r2[i], r3[i], r4[i], r5[i], r6[i]
    }
    printf "%-6s", "median"
    for (k = 1; k <= 8; k++) {
      for (i = 1; i <= n; i++) { c[i] = cpu[k, i]; m[i] = mem[k, i] }
      printf " %10.2f/%5d", median(c, n), median(m, n)
    }
    printf " | %.2f %.2f %.2f %.2f %.2f %.2f\n", median(r1, n), median(r2, n), median(r3, n), median(r4, n), median(r5, n),
           median(r6, n)
    if (1 in base) {
      for (i = 1; i <= n; i++) printf "round %d: baseline continuous %.2f s, baseline/motion %.2f\n", i, base[i], rb[i]
      printf "median: baseline continuous %.2f s, baseline/motion %.2f\n", median(base, n), median(rb, n)
    }
  }' "$results"
