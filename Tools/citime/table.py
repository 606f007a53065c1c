#!/usr/bin/env python3
"""Prints where Tools/run-tests.sh spent its processor time.

Reads the stage totals run-tests.sh wrote (stages.tsv: stage, user, system, wall seconds) and
each stage's log of compile, link and test processes (steps-<stage>.tsv, written by
record.sh), and prints what each kind of step took in user+system seconds, and the part of
the stage no recorded step accounts for (cmake, ninja, archives, code generators, scripts,
tests that are not programs of the build). With --tests every test program's own line
follows, its suites summed.

Usage: table.py <folder holding stages.tsv and the steps files> [--tests]
"""
import collections
import os
import sys

ENGINE_FOLDERS = ("Runtime/", "PlatformDependent/", "External/")


def read_rows(path, columns):
    rows = []
    if not os.path.exists(path):
        return rows
    with open(path) as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) == columns:
                rows.append(fields)
    return rows


def step_group(kind, what):
    if kind == "test":
        return "test programs' runs"
    if kind == "compile":
        if what.endswith(".gch"):
            return "compile: precompiled headers"
        if what.startswith(ENGINE_FOLDERS):
            return "compile: engine libraries"
        for folder, name in (("Tests/", "tests"), ("Fuzz/", "fuzz replays"), ("Tools/", "tools")):
            if what.startswith(folder):
                return "compile: " + name
        return "compile: other"
    if what.endswith(".so") or ".so." in what:
        return "link: shared engine libraries"
    for folder, name in (("Tests/", "test programs"), ("Fuzz/", "fuzz replays"), ("Tools/", "tools")):
        if what.startswith(folder):
            return "link: " + name
    return "link: other programs"


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    show_tests = "--tests" in sys.argv
    if len(args) != 1:
        sys.exit(__doc__)
    folder = args[0]
    stages = read_rows(os.path.join(folder, "stages.tsv"), 4)

    programs = collections.defaultdict(lambda: [0.0, 0.0, 0])
    total_cpu = total_wall = 0.0
    print("%-44s %9s %9s %7s" % ("stage / step", "cpu s", "wall s", "count"))
    for stage, user, system, wall in stages:
        cpu = float(user) + float(system)
        total_cpu += cpu
        total_wall += float(wall)
        print("%-44s %9.0f %9.0f" % (stage, cpu, float(wall)))
        steps = read_rows(os.path.join(folder, "steps-%s.tsv" % stage.replace(" ", "-")), 6)
        if not steps:
            continue
        groups = collections.defaultdict(lambda: [0.0, 0])
        for kind, user, system, wall, cwd, what in steps:
            step_cpu = float(user) + float(system)
            group = groups[step_group(kind, what)]
            group[0] += step_cpu
            group[1] += 1
            if kind == "test":
                program = programs[(what.split(" ")[0], stage)]
                program[0] += step_cpu
                program[1] += float(wall)
                program[2] += 1
        recorded = 0.0
        for group, (group_cpu, count) in sorted(groups.items(), key=lambda i: -i[1][0]):
            recorded += group_cpu
            print("  %-42s %9.0f %9s %7d" % (group, group_cpu, "", count))
        print("  %-42s %9.0f" % ("not in a recorded step", cpu - recorded))
    print("%-44s %9.0f %9.0f" % ("total", total_cpu, total_wall))

    if show_tests and programs:
        print()
        print("%-44s %9s %9s %7s" % ("test program (stage)", "cpu s", "wall s", "runs"))
        for (program, stage), (cpu, wall, count) in sorted(programs.items(), key=lambda i: -i[1][0]):
            print("%-44s %9.1f %9.1f %7d" % ("%s (%s)" % (program, stage), cpu, wall, count))


if __name__ == "__main__":
    main()
