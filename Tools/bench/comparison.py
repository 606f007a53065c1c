"""What the summaries of the Godot comparisons share: spreads over the rounds and their text,
the figures above an idle run, the CSV figure files, and the order of interleaved runs."""
import statistics
import subprocess
import sys

GODOT_SIDES = ["godot3-runner", "godot3-server"]
SIDES = ["ours"] + GODOT_SIDES


def spread(values):
    """Minimum, median and maximum."""
    return min(values), statistics.median(values), max(values)


def fmt(triple, digits=2):
    return "/".join(f"{v:.{digits}f}" for v in triple)


def write_csv(path, header, notes, columns, rows):
    """A figure file: the header figure-header printed (its "# machine", "# load" and
    "# commit" lines), a "# " line per note, the column names, then a line per row, whole
    numbers and texts as they are and other numbers with four decimals."""
    with open(path, "w") as out:
        out.write(header.rstrip("\n") + "\n")
        out.writelines(f"# {note}\n" for note in notes)
        out.write(columns + "\n")
        for row in rows:
            out.write(",".join(str(v) if isinstance(v, (int, str)) else f"{v:.4f}" for v in row) + "\n")


def above_idle(results, loaded, scale=1.0):
    """Reads lines "<round> <side> <load> <value>" and gives, per side and round, the value of
    the run with load `loaded` less that of the idle run (load 0), divided by scale."""
    values = {}
    for line in open(results):
        round_, side, load, value = line.split()
        values[(int(round_), side, int(load))] = float(value)
    rounds = sorted({key[0] for key in values})
    return {side: {r: (values[(r, side, loaded)] - values[(r, side, 0)]) / scale for r in rounds} for side in SIDES}


def print_sides(above, digits):
    """A line per side: the spread over the rounds and the first round's figure."""
    for side, by_round in above.items():
        first = by_round[min(by_round)]
        print(f"    {side}: {fmt(spread(list(by_round.values())), digits)} (first round {first:.{digits}f})")


def ratio_rows(above, digits, goal, ours_over_godot=True):
    """Prints, per Godot side, the spread of the per-round ratios (ours / Godot's, or Godot's /
    ours) over the rounds whose divisor is positive and the first round's ratio, and gives the
    CSV rows: side, rounds, the spreads of ours, of Godot's and of the ratio, and the first
    round's ratio."""
    rows = []
    ours = above["ours"]
    for side in GODOT_SIDES:
        theirs = above[side]
        top, bottom = (ours, theirs) if ours_over_godot else (theirs, ours)
        rounds = sorted(top)
        ratios = [top[r] / bottom[r] for r in rounds if bottom[r] > 0]
        if not ratios:
            continue
        first = top[rounds[0]] / bottom[rounds[0]] if bottom[rounds[0]] > 0 else float("nan")
        name = f"ours / {side}" if ours_over_godot else f"{side} / ours"
        print(f"{name}: {fmt(spread(ratios), digits)} (first round {first:.{digits}f}; goal: {goal})")
        rows.append([side, len(ratios), *spread(list(ours.values())), *spread(list(theirs.values())),
                     *spread(ratios), first])
    return rows


def turning_order(kinds, round_index):
    """The runs of one round: the order turns each round, so that no run always follows the
    same one."""
    shift = round_index % len(kinds)
    return kinds[shift:] + kinds[:shift]


def run_rounds(kinds, rounds):
    """Runs each of kinds ((key, measure) pairs) once a round, in the turning order, and
    gives every key's results in the order of the rounds, the first (cold) one first. Each
    result goes to standard error as it comes, after its round and key (a text, or the
    words of a tuple)."""
    results = {key: [] for key, _ in kinds}
    for round_index in range(rounds):
        for key, measure in turning_order(kinds, round_index):
            results[key].append(measure())
            label = key if isinstance(key, str) else " ".join(map(str, key))
            print(f"round {round_index + 1}: {label} {results[key][-1]}", file=sys.stderr)
    return results


def show_figures(header, lines, rows, figures):
    """Prints the header figure-header printed, the lines describing the run and the rows
    and, when figures names a file, writes them to it too."""
    text = "\n".join([header.rstrip("\n")] + lines + rows) + "\n"
    print(text, end="")
    if figures:
        with open(figures, "w") as out:
            out.write(text)
        print(f"recorded in {figures}")


def run_output(command, env, limit):
    """The run's exit code and standard output; a run that outlives limit seconds ends the
    script."""
    try:
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                              env=env, timeout=limit)
    except subprocess.TimeoutExpired:
        sys.exit(f"{' '.join(command)} did not end within {limit} s")
    return done.returncode, done.stdout.decode(errors="replace")


def run_for_figure(command, env, name, limit):
    """The value of the run's output line "<name> <value>"; a run that outlives limit
    seconds, ends with another code than 0 or prints no such line ends the script."""
    return run_for_figures(command, env, [name], limit)[0]


def run_for_figures(command, env, names, limit):
    """The values of the run's output lines "<name> <value>", one per name in names' order;
    a run that outlives limit seconds, ends with another code than 0 or misses a line ends
    the script."""
    code, output = run_output(command, env, limit)
    values = {}
    for line in output.splitlines():
        words = line.split()
        if len(words) == 2 and words[0] in names:
            values[words[0]] = float(words[1])
    if code != 0 or len(values) != len(names):
        sys.exit(f"{' '.join(command)} ended with {code} without {' and '.join(names)}:\n{output}")
    return tuple(values[name] for name in names)
