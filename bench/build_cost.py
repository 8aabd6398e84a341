#!/usr/bin/env python3
"""The cost of a cold build: what `./xq test` compiles on a machine that has built nothing yet.

Configures and builds the whole tree (engine, programs, suites; Debug, as `./xq test` does) into
a temporary folder with ccache disabled, then prints the CPU time of every process of the build
(user + system), the wall time, the number of steps, the ten costliest steps and the
preprocessed size of the costliest test file. Run by `./xq build-cost [--keep] [--jobs N]`.
"""

import argparse
import json
import os
import resource
import shlex
import shutil
import subprocess
import sys
import tempfile
import time


def cpu_seconds_of_children():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run_timed(command, env, cwd=None):
    """Runs a command; answers (wall seconds, CPU seconds of it and everything it waited for)."""
    cpu_before = cpu_seconds_of_children()
    start = time.monotonic()
    subprocess.run(command, env=env, cwd=cwd, check=True)
    return time.monotonic() - start, cpu_seconds_of_children() - cpu_before


def ninja_steps(build_dir):
    """The steps of the build's .ninja_log: [(milliseconds, output)], costliest first."""
    steps = {}
    with open(os.path.join(build_dir, ".ninja_log")) as log:
        for line in log:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 4:
                continue
            steps[fields[3]] = int(fields[1]) - int(fields[0])
    return sorted(((ms, output) for output, ms in steps.items()), reverse=True)


def preprocessed_lines(build_dir, source):
    """The number of lines the preprocessor makes of one source file of the build."""
    with open(os.path.join(build_dir, "compile_commands.json")) as commands:
        entries = json.load(commands)
    for entry in entries:
        if os.path.realpath(entry["file"]) != os.path.realpath(source):
            continue
        args = shlex.split(entry["command"])
        kept, skip = [], False
        for arg in args:
            if skip:
                skip = False
                continue
            if arg in ("-o", "-MF", "-MT", "-MQ"):
                skip = True
                continue
            if arg in ("-c", "-MD", "-MMD"):
                continue
            kept.append(arg)
        if os.path.basename(kept[0]) == "ccache":
            kept = kept[1:]
        result = subprocess.run(kept + ["-E", "-P"], cwd=entry["directory"], capture_output=True, text=True)
        return result.stdout.count("\n") if result.returncode == 0 else None
    return None


def source_of(build_dir, output):
    """The source file an object file of the build was compiled from, or None."""
    if not output.endswith(".o"):
        return None
    path = output[:-2]
    marker = ".dir/"
    if marker not in path:
        return None
    relative = path.split(marker, 1)[1]
    folder = path.split("CMakeFiles/", 1)[0] if "CMakeFiles/" in path else ""
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    for candidate in (os.path.join(root, folder, relative), os.path.join(root, relative)):
        if os.path.exists(candidate):
            return candidate
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--keep", action="store_true", help="keep the build folder")
    parser.add_argument("--jobs", type=int, default=os.cpu_count(), help="parallel steps (default: the cores)")
    parser.add_argument("--dir", help="build here instead of a temporary folder (emptied first)")
    args = parser.parse_args()

    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build_dir = args.dir or tempfile.mkdtemp(prefix="xq-build-cost-")
    if args.dir:
        shutil.rmtree(build_dir, ignore_errors=True)
        os.makedirs(build_dir)
    env = dict(os.environ, CCACHE_DISABLE="1")
    cache_dir = os.path.join(os.environ.get("XDG_CACHE_HOME", os.path.expanduser("~/.cache")), "xq")
    print(f"build-cost: a cold Debug build in {build_dir}, ccache off, {args.jobs} jobs", flush=True)
    try:
        configure_wall, configure_cpu = run_timed(
            ["cmake", "-S", root, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Debug",
                f"-DXQ_CACHE_DIR={cache_dir}"], env)
        build_wall, build_cpu = run_timed(["cmake", "--build", build_dir, "--", f"-j{args.jobs}"], env)
        steps = ninja_steps(build_dir)
        tests = [(ms, output) for ms, output in steps
            if source_of(build_dir, output) and "/tests/" in source_of(build_dir, output)]
        print()
        print(f"configure:     {configure_wall:7.1f} s wall, {configure_cpu / 60:6.2f} CPU-minutes")
        print(f"build:         {build_wall / 60:7.1f} minutes wall, {build_cpu / 60:6.1f} CPU-minutes (user + system)")
        print(f"steps:         {len(steps)}")
        compiles = [ms for ms, output in steps if output.endswith(".o")]
        if compiles:
            print(f"compile steps: {len(compiles)}, {sum(compiles) / 60000:.1f} minutes of step time")
        links = [ms for ms, output in steps if not output.endswith((".o", ".gch", ".pch"))]
        print(f"other steps:   {len(links)}, {sum(links) / 60000:.1f} minutes of step time")
        print("ten costliest steps (wall seconds of the step):")
        for ms, output in steps[:10]:
            print(f"  {ms / 1000:7.1f}  {output}")
        if tests:
            ms, output = tests[0]
            source = source_of(build_dir, output)
            lines = preprocessed_lines(build_dir, source)
            print(f"costliest test file: {os.path.relpath(source, root)} ({ms / 1000:.1f} s), "
                f"preprocessed {lines} lines")
    finally:
        if not args.keep and not args.dir:
            shutil.rmtree(build_dir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
