#!/usr/bin/env python3
"""Prints the performance budgets from one benchmark run (medians of the
repetitions, every ratio taken inside the same run). Exits non-zero only when
a deterministic row (allocations, heap bytes per point) is over budget; the
timed rows are noisy and are only reported."""
import json
import sys


def medians(path):
    with open(path) as f:
        data = json.load(f)
    times, counters = {}, {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        times[b["run_name"]] = b["real_time"]
        counters[b["run_name"]] = b
    return times, counters


def main():
    times, counters = medians(sys.argv[1])
    rows = []
    failed = False

    def row(what, value, target, ok, deterministic=False):
        nonlocal failed
        if deterministic and not ok:
            failed = True
        rows.append((what, value, target, "ok" if ok else "over budget"))

    # One run per input keyword, labelled with the InputData it selects.
    kinds = sorted({int(name.split("/")[2]) for name in times if name.startswith("BM_UpdateMeter/")})
    for points in (16, 1024):
        for kind in kinds:
            label = counters[f"BM_UpdateMeter/{points}/{kind}"]["label"]
            update = times[f"BM_UpdateMeter/{points}/{kind}"]
            curve = times[f"BM_CurveAlone/{points}/{kind}"]
            searching = times[f"BM_SearchingFrame/{points}/{kind}"]
            row(f"frame / curve alone, {points} points, {label}", f"{update / curve:.2f}x",
                "<= 2x", update / curve <= 2)
            row(f"frame vs searching frame, {points} points, {label}", f"{searching / update:.1f}x faster",
                ">= 3x faster", searching / update >= 3)
    for points, target, check in ((1000000, ">= 5x faster", lambda r: r >= 5),
                                  (2, "not slower", lambda r: r >= 1.0),
                                  (16, "not slower", lambda r: r >= 1.0)):
        ratio = times[f"BM_MapCurve/{points}"] / times[f"BM_EvaluateCurve/{points}"]
        row(f"curve vs std::map, {points} points", f"{ratio:.2f}x faster", target, check(ratio))
    shuffled = times["BM_NaiveLoadTable/1/iterations:3"] / times["BM_LoadTable/1"]
    row("load 50 MB shuffled vs getline/strtod/map", f"{shuffled:.1f}x faster", ">= 5x", shuffled >= 5)
    ascending = times["BM_NaiveLoadTable/0/iterations:3"] / times["BM_LoadTable/0"]
    row("load 50 MB ascending vs getline/strtod/map", f"{ascending:.1f}x faster", ">= 2x", ascending >= 2)
    floor = times["BM_ReadAndCountLines/0"] / times["BM_LoadTable/0"]
    row("load 50 MB ascending vs read-and-count floor", f"{floor:.2f}x of floor speed", ">= 0.1x",
        floor >= 0.1)
    attach = times["BM_AttachPlugin"] / times["BM_ReadBothFiles"]
    row("attach (table unchanged) vs reading both files", f"{attach:.2f}x", "<= 3x", attach <= 3)
    allocations = max(counters[f"BM_UpdateMeter/{p}/{k}"]["allocations"]
                      for p in (16, 1024) for k in kinds)
    row("allocations in all frames", f"{allocations:.0f}", "0", allocations == 0, deterministic=True)
    for points in (1000, 1000000):
        per_point = counters[f"BM_TableMemory/{points}/iterations:1"]["heap_bytes_per_point"]
        row(f"heap after loading {points} points", f"{per_point:.1f} bytes/point", "<= 32",
            per_point <= 32, deterministic=True)

    load_files = ["comments", "shuffled points", "one line of cells for one key"]
    for kind, what in enumerate(load_files):
        memory = counters[f"BM_LoadPeakMemory/{kind}/iterations:1"]
        peak, budget = memory["peak_bytes"], memory["budget_bytes"]
        row(f"load peak, 64 MB of {what}", f"{peak / 2**20:.1f} MiB",
            f"<= {budget / 2**20:.1f} MiB", peak <= budget, deterministic=True)
    for case, what in enumerate(("0.3 M points read again", "2.8 M points read again",
                                 "2.8 M points in force, 64 MB of comments read")):
        memory = counters[f"BM_ThreadStartPeakMemory/{case}/iterations:1"]
        peak, budget, load = memory["peak_bytes"], memory["budget_bytes"], memory["load_budget_bytes"]
        row(f"thread start peak, {what} (load's budget {load / 2**20:.1f} MiB)", f"{peak / 2**20:.1f} MiB",
            f"<= {budget / 2**20:.1f} MiB", peak <= budget, deterministic=True)
    for kind, what in enumerate(load_files + ["one line holding one number"]):
        row(f"load time, 64 MB of {what}", f"{times[f'BM_LoadFile/{kind}']:.0f} ms", "(reported)", True)
    cells = times["BM_LoadFile/2"] / times["BM_LoadFile/3"]
    row("line of cells vs line of one number", f"{cells:.2f}x", "<= 2x", cells <= 2)

    width = max(len(r[0]) for r in rows)
    vwidth = max(len(r[1]) for r in rows)
    print(f"{'what':<{width}}  {'measured':<{vwidth}}  {'budget':<12}  result")
    for what, value, target, verdict in rows:
        print(f"{what:<{width}}  {value:<{vwidth}}  {target:<12}  {verdict}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
