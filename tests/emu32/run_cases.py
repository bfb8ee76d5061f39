#!/usr/bin/python3
"""Runs the case table against a 32-bit plug-in DLL in emulated Windows
processes.

    /usr/bin/python3 tests/emu32/run_cases.py build/win32/meter.dll

Every case runs once at each host stack alignment (ESP mod 16 = 0, 4, 8,
12 at the call); it passes only if it passes at all four. Prints one line
per case, then the number of emulated instructions and the wall time.
Exits 1 when a case fails, 2 when the DLL cannot be read or no case is
selected.
"""

import time

STARTED = time.monotonic()  # the wall time shown includes loading the emulator

import argparse  # noqa: E402
import multiprocessing  # noqa: E402
import os  # noqa: E402
import re  # noqa: E402
import shutil  # noqa: E402
import sys  # noqa: E402
import tempfile  # noqa: E402
import traceback  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pe_image  # noqa: E402
import x86_code  # noqa: E402
from cases import CASES, CaseFailure, Env  # noqa: E402
from errors import DllFault, Unmodelled  # noqa: E402
from fault_cases import FAULT_CASES  # noqa: E402

ALIGNMENTS = (0, 4, 8, 12)
ALL_CASES = CASES + FAULT_CASES

_dll = None
_scratch = None


def _run_one(task):
    """(case index, alignment) -> (index, alignment, failure or None, instructions)."""
    index, align = task
    case = ALL_CASES[index]
    env = Env(_dll, align, os.path.join(_scratch, f"{index:03d}-{align:02d}"))
    failure = None
    try:
        case.run(env)
        env.finish()
    except CaseFailure as e:
        failure = str(e)
    except DllFault as e:
        failure = f"fault: {e}"
    except Unmodelled as e:
        failure = f"not modelled: {e}"
    except Exception:  # a defect of the emulator itself; show where
        failure = "error in the emulator:\n" + traceback.format_exc()
    finally:
        env.release()
    return index, align, failure, env.instructions


def main():
    global _dll, _scratch
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("dll", help="the 32-bit plug-in DLL")
    parser.add_argument("-k", "--select", default="", help="run only cases whose name contains this text")
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1, help="worker processes")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folders of the cases")
    args = parser.parse_args()

    try:
        with open(args.dll, "rb") as f:
            _dll = f.read()
        image = pe_image.parse_cached(_dll)
    except (OSError, pe_image.PeError) as e:
        print(f"cannot use {args.dll}: {e}")
        return 2
    selected = [i for i, c in enumerate(ALL_CASES) if args.select in c.name]
    if not selected:
        print(f"no case name contains {args.select!r}")
        return 2
    _scratch = tempfile.mkdtemp(prefix="emu32-")
    # The failure-injection cases first: the few that throw exceptions are
    # the longest, and should not be left for last.
    tasks = sorted(((i, a) for i in selected for a in ALIGNMENTS), key=lambda t: ALL_CASES[t[0]] not in FAULT_CASES)
    x86_code.aligned_operand_sites(image)  # computed once, inherited by the workers
    try:
        if args.jobs > 1:
            with multiprocessing.get_context("fork").Pool(args.jobs) as pool:
                results = pool.map(_run_one, tasks, chunksize=1)
        else:
            results = [_run_one(t) for t in tasks]
    finally:
        if args.keep:
            print(f"scratch folders kept in {_scratch}")
        else:
            shutil.rmtree(_scratch, ignore_errors=True)
    elapsed = time.monotonic() - STARTED

    failures = {}
    instructions = 0
    for index, align, failure, count in results:
        instructions += count
        if failure is not None:
            failures.setdefault(index, []).append((align, failure))
    for i in selected:
        name = ALL_CASES[i].name
        if i not in failures:
            print(f"ok    {name}")
            continue
        print(f"FAIL  {name}")
        # Messages that differ only in addresses (stack ones move with the
        # alignment) are shown once.
        messages = {}
        for align, failure in sorted(failures[i]):
            key = re.sub(r"0x[0-9a-f]+|ESP mod 16 = \d+", "", failure)
            messages.setdefault(key, (failure, []))[1].append(align)
        for failure, aligns in messages.values():
            where = "every alignment" if len(aligns) == len(ALIGNMENTS) else \
                "ESP mod 16 = " + ", ".join(map(str, aligns))
            print(f"      at {where}: {failure}")
    print(f"{len(selected)} cases, {len(selected) - len(failures)} passed, {len(failures)} failed; "
          f"each at {len(ALIGNMENTS)} stack alignments; "
          f"{instructions:,} instructions emulated in {elapsed:.2f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
