#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into build-fuzz/ (the whole project with
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs each for SECONDS (default 60), one
# after the other, on its working corpus: build-fuzz/runs/<target>/corpus, the seeds of
# fuzz/corpus/<target>/ copied in, and what earlier runs found kept there. Exits 1 when a
# target found a crash, a hang, a leak or ran out of memory, naming the input that reproduces it.
#
# usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
if [[ ! "$seconds" =~ ^[1-9][0-9]*$ ]] || [ $# -gt 1 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS]" >&2
  exit 2
fi

install_fuzz_compiler() {
  local packages=(clang libclang-rt-dev)  # libclang-rt-dev holds libFuzzer and the sanitizers
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

scripts/install-deps.sh
install_fuzz_compiler

root="$(pwd)"
build="$root/build-fuzz"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESKER_BUILD_FUZZ=ON -DVESKER_BUILD_TESTS=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" -j "$(nproc)" --target vesker_fuzzers

export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp:print_suppressions=0"

# The targets' scratch files (unpacked packages, profiles) live under the temporary folder,
# which is quicker than the build tree's file system; removed at the end.
scratch="$(mktemp -d "${TMPDIR:-/tmp}/vesker-fuzz-run.XXXXXX")"
trap 'chmod -R u+rwx "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT

# Runs one target; prints one line, and the reproducers when it found something.
run_target() {
  local name="$1"
  local work="$build/runs/$name"
  rm -rf "$work/artifacts"
  mkdir -p "$work/corpus" "$work/artifacts" "$scratch/$name"
  cp "fuzz/corpus/$name/"* "$work/corpus/"
  local status=0
  # -close_fd_mask=2: the code's trace lines go nowhere; libFuzzer and the sanitizers keep
  # reporting on a copy of standard error.
  TMPDIR="$scratch/$name" "$build/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" \
    >"$work/log" 2>&1 || status=$?
  local existing=()
  for f in "$work"/artifacts/{crash,leak,timeout,oom}-*; do [ -e "$f" ] && existing+=("$f"); done
  local runs
  runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/log" | grep -o '[0-9]*$' || echo "?")"
  if [ ${#existing[@]} -eq 0 ] && [ "$status" -eq 0 ]; then
    echo "$name: ok, $runs inputs in ${seconds} s"
    return 0
  fi
  echo "$name: FOUND (exit $status), log $work/log"
  grep -E '^(==[0-9]+==ERROR|SUMMARY|fuzz check failed)' "$work/log" | head -5 | sed 's/^/  /'
  for f in "${existing[@]}"; do echo "  reproduce: $build/fuzz/$name $f"; done
  return 1
}

failed=0
for folder in fuzz/corpus/*/; do
  run_target "$(basename "$folder")" || failed=1
done
exit "$failed"
