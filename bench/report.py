#!/usr/bin/env python3
"""Prints the performance targets as ratios of median times from one run."""
import json
import sys


def medians(path):
    with open(path) as f:
        data = json.load(f)
    times, counters = {}, {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        name = b["run_name"]
        times[name] = b["real_time"]
        counters[name] = b
    return times, counters


def main():
    times, counters = medians(sys.argv[1])
    rows = []
    failed = False

    def row(what, value, target, ok):
        nonlocal failed
        failed |= not ok
        rows.append((what, value, target, "ok" if ok else "MISSED"))

    kinds = ["SPEED", "AM", "BC", "PANEL12", "SOUND3"]
    for points in (16, 1024):
        for kind, label in enumerate(kinds):
            update = times[f"BM_UpdateMeter/{points}/{kind}"]
            general = times[f"BM_GeneralUpdateMeter/{points}/{kind}"]
            curve = times[f"BM_CurveAlone/{points}/{kind}"]
            strstr = times[f"BM_StrstrUpdate/{points}/{kind}"]
            ratio = update / curve
            row(f"UpdateMeter / curve alone, {points} points, {label}",
                f"{ratio:.2f}x (deciding every frame {general / curve:.2f}x, strstr chain {strstr / curve:.2f}x)",
                "<= 1.25x", ratio <= 1.25)
    for points, target, check in ((1000000, ">= 5x faster", lambda r: r >= 5),
                                  (2, "not slower", lambda r: r >= 1.0),
                                  (16, "not slower", lambda r: r >= 1.0)):
        ratio = times[f"BM_MapCurve/{points}"] / times[f"BM_EvaluateCurve/{points}"]
        row(f"EvaluateCurve vs std::map, {points} points", f"{ratio:.2f}x faster", target, check(ratio))
    shuffled = times["BM_NaiveLoadTable/1/iterations:3"] / times["BM_LoadTable/1"]
    row("LoadTable 50 MB shuffled vs naive reader", f"{shuffled:.1f}x faster", ">= 10x", shuffled >= 10)
    ascending = times["BM_NaiveLoadTable/0/iterations:3"] / times["BM_LoadTable/0"]
    row("LoadTable 50 MB ascending vs naive reader", f"{ascending:.1f}x faster", ">= 4x", ascending >= 4)
    floor = times["BM_ReadAndCountLines/0"] / times["BM_LoadTable/0"]
    row("LoadTable 50 MB ascending vs memchr floor", f"{floor:.2f}x of floor speed", ">= 0.15x", floor >= 0.15)
    attach = times["BM_AttachPlugin"] / times["BM_ReadBothFiles"]
    row("attach work vs reading both files", f"{attach:.2f}x", "<= 2x", attach <= 2)
    for points in (1000, 1000000):
        per_point = counters[f"BM_TableMemory/{points}/iterations:1"]["heap_bytes_per_point"]
        row(f"heap after loading {points} points", f"{per_point:.1f} bytes/point", "<= 32", per_point <= 32)
    allocations = max(counters[f"{name}/{p}/{k}"]["allocations"]
                      for name in ("BM_UpdateMeter", "BM_GeneralUpdateMeter")
                      for p in (16, 1024) for k in range(5))
    row("allocations in all UpdateMeter frames", f"{allocations:.0f}", "0", allocations == 0)

    width = max(len(r[0]) for r in rows)
    vwidth = max(len(r[1]) for r in rows)
    print(f"{'what':<{width}}  {'measured':<{vwidth}}  {'target':<12}  result")
    for what, value, target, verdict in rows:
        print(f"{what:<{width}}  {value:<{vwidth}}  {target:<12}  {verdict}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
