#!/usr/bin/env bash
# Runs the whole-pipeline benchmark and Debian's motion (4.5, package "motion") on the
# very same fake cameras, one after the other, and prints each one's whole-process
# figures from /usr/bin/time -v (CPU seconds, peak memory) and the ratio of their CPU
# seconds, station / motion.
#
#   bench/compare-with-motion.sh BUILD_DIR [CAMERAS=16] [SECONDS=30] [FPS=10]
#
# The cameras (tools/fake_camera.py, 640 x 480, a moving scene) are started first and
# are not part of either figure. motion runs with its detection on (threshold 1500, a
# noise level of its own) and writes nothing, so the figure is what receiving, decoding
# and detecting cost it; the station receives, decodes for 215 x 180 tiles and records
# every frame continuously. Divide CPU seconds by SECONDS for the share of one core.
set -euo pipefail

build=${1:?build directory}
command -v motion >/dev/null || { echo "motion is missing: apt-get install motion" >&2; exit 2; }
cameras=${2:-16}
seconds=${3:-30}
fps=${4:-10}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT

# The cameras end when their standard input closes: a pipe that this script holds.
mkfifo "$work/hold"
exec 3<>"$work/hold"
ports=()
for i in $(seq 1 "$cameras"); do
  python3 "$here/tools/fake_camera.py" --behaviour stream --fps "$fps" --width 640 --height 480 --frames 8 \
    > "$work/cam$i.log" <&3 &
  pids+=($!)
done
for i in $(seq 1 "$cameras"); do
  until grep -q '^PORT ' "$work/cam$i.log" 2>/dev/null; do sleep 0.1; done
  ports+=("$(sed -n 's/^PORT //p' "$work/cam$i.log" | head -1)")
done
list=$(IFS=,; echo "${ports[*]}")

mkdir -p "$work/motion"
{
  echo "daemon off"
  echo "log_level 3"
  echo "target_dir $work/motion"
  echo "webcontrol_port 0"
  echo "stream_port 0"
  echo "picture_output off"
  echo "movie_output off"
  echo "threshold 1500"
  echo "framerate $fps"
  echo "width 640"
  echo "height 480"
  for i in $(seq 1 "$cameras"); do echo "camera $work/camera$i.conf"; done
} > "$work/motion.conf"
for i in $(seq 1 "$cameras"); do
  printf 'camera_id %d\nnetcam_url http://127.0.0.1:%s/nphMotionJpeg\n' "$i" "${ports[$((i - 1))]}" > "$work/camera$i.conf"
done

# User plus system seconds of a /usr/bin/time -v report.
cpu_of() { awk -F': ' '/User time|System time/ { s += $2 } END { printf "%.2f", s }' "$1"; }

echo "== station pipeline"
/usr/bin/time -v "$build/bench/kavorn_pipeline_bench" --ports "$list" --fps "$fps" --seconds "$seconds" \
  > "$work/station.txt" 2>&1 || echo "(the station's run failed: frames missing from the recording?)"
grep -E '^(cpu|peak|frames received)|User time|System time|Maximum resident' "$work/station.txt"
echo "== motion"
/usr/bin/time -v timeout -s INT "$seconds" motion -n -c "$work/motion.conf" > "$work/motion.txt" 2>&1 || true
grep -E 'User time|System time|Maximum resident' "$work/motion.txt"
station=$(cpu_of "$work/station.txt")
motion=$(cpu_of "$work/motion.txt")
echo "== cpu seconds (user + system, whole process): station $station, motion $motion, ratio" \
  "$(awk -v a="$station" -v b="$motion" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
