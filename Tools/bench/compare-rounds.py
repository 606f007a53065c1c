"""Summarises the interleaved rounds of a Godot comparison.

Reads lines "<round> <entities> <side> <figure> <value>" (sides: ours, godot3-runner,
godot3-server), prints min / median / max over the rounds of each figure and of the ratio
Godot / ours per entity, and how each side's cost per entity scales with the size; writes
the same as CSV, headed by the lines figure-header wrote (machine, load and commit).

Usage: compare-rounds.py RESULTS CSV "HEADER" KIND
  KIND "load": figures first_load_ms, load_ms (lower is better; ratio Godot / ours)
  KIND "frame": figures ms_per_frame, cpu_ms_per_frame (ratio of frames per second) and
                peak_rss_kb (ratio Godot's memory / ours)
  KIND "calls": figures first_ms, ms_per_frame of a frame's loop of calls (the entities are
                the calls per frame), and cpu_ms_per_frame, the loop's processor time, where
                a comparison measures it
  KIND "steps": figures vector_first_ms, vector_ms_per_frame, translate_first_ms,
                translate_ms_per_frame of a frame's loops of vector maths and of transform
                moves (the entities are the steps per frame)
  KIND "steering": figures steering_first_ms, steering_ms_per_frame of a frame in which each
                object steers with vector and quaternion maths (the entities are the objects)
  KIND "bundle": figures first_load_ms, load_ms (ours from a bundle on disk) and
                stream_first_load_ms, stream_load_ms (ours from a bundle in memory), each
                side's load of the same content (lower is better; ratio Godot / ours)
"""
import statistics
import sys

from comparison import GODOT_SIDES, fmt, spread, write_csv

results, csv_path, header, kind = sys.argv[1:5]
figures = {"load": ["first_load_ms", "load_ms"],
           "frame": ["ms_per_frame", "cpu_ms_per_frame", "peak_rss_kb"],
           "calls": ["first_ms", "ms_per_frame", "cpu_ms_per_frame"],
           "steps": ["vector_first_ms", "vector_ms_per_frame", "translate_first_ms", "translate_ms_per_frame"],
           "steering": ["steering_first_ms", "steering_ms_per_frame"],
           "bundle": ["first_load_ms", "load_ms", "stream_first_load_ms", "stream_load_ms"]}[kind]


def unit(figure):
    return "kB" if figure.endswith("_kb") else "ms"


values = {}
for line in open(results):
    fields = line.split()
    if len(fields) != 5:
        continue
    round_, entities, side, figure, value = int(fields[0]), int(fields[1]), fields[2], fields[3], float(fields[4])
    values.setdefault((entities, side, figure), {})[round_] = value

rows = []
sizes = sorted({key[0] for key in values})
print(header)
print("figures are min/median/max over the rounds; ratios are Godot's time / ours for the same "
      "number of entities (a game object with its transform, or a node), per round")
for entities in sizes:
    for figure in figures:
        ours = values.get((entities, "ours", figure), {})
        if not ours:
            continue
        print(f"{entities} entities, {figure}: ours {fmt(spread(list(ours.values())), 3)} {unit(figure)} "
              f"({statistics.median(ours.values()) / entities:.6f} {unit(figure)} per entity)")
        for side in GODOT_SIDES:
            theirs = values.get((entities, side, figure), {})
            rounds = sorted(set(ours) & set(theirs))
            if not rounds:
                continue
            ratios = [theirs[r] / ours[r] for r in rounds]
            print(f"    {side}: {fmt(spread(list(theirs.values())), 3)} {unit(figure)}; ratio {fmt(spread(ratios))}")
            rows.append([entities, figure, side, len(rounds), *spread(list(ours.values())),
                         *spread(list(theirs.values())), *spread(ratios)])

print("scaling: median time per entity, relative to the smallest size")
for figure in [f for f in figures if unit(f) == "ms"]:
    for side in ["ours"] + GODOT_SIDES:
        per_entity = [(e, statistics.median(values[(e, side, figure)].values()) / e)
                      for e in sizes if values.get((e, side, figure))]
        if len(per_entity) < 2:
            continue
        base = per_entity[0][1]
        steps = ", ".join(f"{e}: {v / base:.2f}" for e, v in per_entity)
        worst = max(v for _, v in per_entity) / min(v for _, v in per_entity)
        print(f"    {side} {figure}: {steps} (largest / smallest per entity: {worst:.2f})")

write_csv(csv_path, header, [],
          "entities,figure,godot_build,rounds,ours_min,ours_median,ours_max,godot_min,"
          "godot_median,godot_max,ratio_min,ratio_median,ratio_max", rows)
