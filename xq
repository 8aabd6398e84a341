#!/usr/bin/env bash
# The one entry script of the project: setup | build | test | run | bench | fuzz
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD_DIR="${XQ_BUILD_DIR:-$ROOT/build}"
FUZZ_DIR="${XQ_FUZZ_DIR:-$ROOT/build-fuzz}"
CACHE_DIR="${XDG_CACHE_HOME:-$HOME/.cache}/xq"

# ccache: one cache for every clone on this machine; paths under the clone are hashed relative
# to it, so a fresh clone compiles from the cache.
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-include_file_mtime,include_file_ctime,time_macros}"

usage() {
    cat <<USAGE
usage: ./xq <command>
  setup          install the Debian packages of packages.txt that are missing, fetch Yoga
  build          configure and build (CMake, Ninja, ccache)
  test           setup, build, then run every test suite through CTest (display suites under Xvfb)
  run            build and run the demo widget
  bench          build and run the benchmarks
  fuzz [seconds] build the fuzz targets with clang and run each for the given seconds (default 30)
USAGE
}

missing_packages() {
    local wanted installed
    wanted=$(grep -v '^\s*#' "$ROOT/packages.txt" | grep -v '^\s*$' | sort -u)
    installed=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' $wanted 2>/dev/null \
        | awk '$2 == "installed" { print $1 }' | sort -u)
    comm -23 <(echo "$wanted") <(echo "$installed")
}

cmd_setup() {
    local missing
    missing=$(missing_packages)
    if [ -n "$missing" ]; then
        echo "xq setup: installing $(echo $missing | tr '\n' ' ')"
        local sudo=""
        [ "$(id -u)" -ne 0 ] && sudo="sudo"
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
        # shellcheck disable=SC2086
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
    fi
    # npm: part of some nodejs builds, a package of its own in Debian's.
    if ! command -v npm >/dev/null; then
        local sudo=""
        [ "$(id -u)" -ne 0 ] && sudo="sudo"
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends npm
    fi
    cmake -DXQ_CACHE_DIR="$CACHE_DIR" -P "$ROOT/cmake/FetchYoga.cmake"
}

configure() {
    local dir="$1"; shift
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$ROOT" -B "$dir" -G Ninja \
            -DCMAKE_BUILD_TYPE="${XQ_BUILD_TYPE:-Debug}" \
            -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
            -DXQ_CACHE_DIR="$CACHE_DIR" "$@"
    fi
}

cmd_build() {
    configure "$BUILD_DIR"
    cmake --build "$BUILD_DIR" "$@"
}

cmd_test() {
    cmd_setup
    cmd_build
    local jobs
    jobs=$(nproc)
    cd "$BUILD_DIR"
    local status=0
    ctest --output-on-failure -j "$jobs" -LE display || status=1
    if ctest -N -L display | grep -q 'Total Tests: [1-9]'; then
        if [ -n "${DISPLAY:-}" ]; then
            ctest --output-on-failure -j "$jobs" -L display || status=1
        else
            xvfb-run -a -s "-screen 0 1280x1024x24" \
                ctest --output-on-failure -j "$jobs" -L display || status=1
        fi
    fi
    return $status
}

cmd_run() {
    # ./xq run [APP] [xqshell options]: the demo widget (or APP) in a window where there is a
    # display, else headless under Xvfb for XQ_RUN_SECONDS (5) seconds, with a screenshot.
    cmd_setup
    cmd_build --target xqshell
    local shell="$BUILD_DIR/apps/xqshell/xqshell"
    local app="$ROOT/examples/widget-sample"
    if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
        app="$1"
        shift
    fi
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        exec "$shell" --log "$@" "$app"
    fi
    local seconds="${XQ_RUN_SECONDS:-5}"
    local shot="${XQ_RUN_SCREENSHOT:-$BUILD_DIR/xqshell-run.png}"
    rm -f "$shot"
    echo "xq run: no display: $app headless under Xvfb for $seconds s (console lines follow)"
    local status=0
    xvfb-run -a -s "-screen 0 1280x1024x24" \
        "$shell" --headless --log --exit-after "$seconds" --screenshot "$shot" "$@" "$app" || status=$?
    if [ -f "$shot" ]; then
        echo "xq run: screenshot: $shot"
    fi
    return $status
}

cmd_bench() {
    cmd_setup
    XQ_BUILD_TYPE=Release BUILD_DIR="${XQ_BENCH_DIR:-$ROOT/build-bench}"
    configure "$BUILD_DIR"
    cmake --build "$BUILD_DIR" --target benchmarks
    # The web benchmarks need a display: without one they run under Xvfb.
    local wrap=()
    [ -z "${DISPLAY:-}" ] && wrap=(xvfb-run -a -s "-screen 0 1280x1024x24")
    for b in "$BUILD_DIR"/bench/bench_*; do
        [ -x "$b" ] && "${wrap[@]}" "$b"
    done
}

cmd_fuzz() {
    local seconds="${1:-30}"
    cmd_setup
    if [ ! -f "$FUZZ_DIR/build.ninja" ]; then
        CC=clang CXX=clang++ cmake -S "$ROOT" -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
            -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
            -DXQ_CACHE_DIR="$CACHE_DIR" -DXQ_FUZZ=ON
    fi
    cmake --build "$FUZZ_DIR" --target fuzzers
    local status=0
    for f in "$FUZZ_DIR"/tests/fuzz/fuzz_*; do
        [ -x "$f" ] || continue
        local name corpus
        name=$(basename "$f")
        corpus="$FUZZ_DIR/corpus/$name"
        mkdir -p "$corpus"
        [ -d "$ROOT/tests/fuzz/corpus/$name" ] && cp -n "$ROOT/tests/fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null || true
        echo "xq fuzz: $name for ${seconds}s"
        "$f" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 "$corpus" || status=1
    done
    return $status
}

command="${1:-}"
[ $# -gt 0 ] && shift
case "$command" in
    setup) cmd_setup "$@" ;;
    build) cmd_setup; cmd_build "$@" ;;
    test) cmd_test "$@" ;;
    run) cmd_run "$@" ;;
    bench) cmd_bench "$@" ;;
    fuzz) cmd_fuzz "$@" ;;
    -h|--help|help) usage ;;
    *) usage; exit 2 ;;
esac
