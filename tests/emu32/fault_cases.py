"""Failure injection: each fallible call fails once, at its first and at a
later occurrence, inside one of two stories, and what must hold afterwards
is checked for the phase of the story the failure landed in.

Besides the checks here, every run must survive (no fault of any kind, no
write outside the host's records) and leave nothing behind: no global
memory block, heap block, file handle or search (Env.finish).

The files story:
    load        C:\\run\\ATS.INI names slot 20 and SPEED; meter.csv holds
                (0,0) (100,50); meter.ini does not exist yet
    reload 1    a thread attach after meter.csv gained the point (50,1000)
                at its start and the user rewrote meter.ini by hand
    reload 2    a thread attach with nothing changed: the retry
After each phase a frame at speed 50 shows the table in force in slot 20:
0 (no table), 25 (the first file), 1000 (the second); after the retry a
frame at speed 300 shows the point on the second file's last line.

The clipboard story: key 0 five times, the clipboard held by another
program at the second and the fourth; between them the hand-set value
moves (1, 101, 101, 100, 100).
"""

from cases import ATS_INI, SETTINGS, TABLE, Case, check, equal, ini, plugin, settings_in
from standins import LARGE_ALLOCATION

SETTINGS_FROM_ATS = {"develop": "0", "OutputPanel": "20", "InputData": "SPEED"}
# Points far from 50 follow, so that the first half of either file holds
# enough to change slot 20 if a half-read file were merged. Notes after the
# points make each file long enough that holding it takes an allocation the
# "malloc-large" failures reach; the second file's last line is a point of
# its own (300 -> 1), which only a whole read gives.
NOTES = ("# " + "-" * 77 + "\n") * 60
TABLE_1 = "0,0\n100,50\n" + "".join(f"{1000 + i},{500 + i}\n" for i in range(8)) + NOTES
TABLE_2 = "50,1000\n0,0\n100,50\n" + "".join(f"{200 + i},{i}\n" for i in range(8)) + NOTES + "300,1\n"
assert min(len(TABLE_1), len(TABLE_2)) >= LARGE_ALLOCATION
USER_SETTINGS = b"; written by hand\r\n[DATA]\r\ndevelop=0\r\nOutputPanel=20\r\nInputData=SPEED\r\n"
NOT_WRITTEN = 0x13579BDF
OUTPUT_AFTER = {None: 0, "load": 25, "reload 1": 1000, "reload 2": 1000}


def _whole(data):
    return data is None or set(settings_in(data)) == set(SETTINGS_FROM_ATS)


def _ats_unread(plan):
    """Whether the existence test of ./ATS.INI or the look at it failed: then
    no settings are known and nothing need be written to slot 20."""
    return any(f.name in ("FindFirstFile", "GetFileAttributesEx") and "ATS.INI" in f.detail.upper()
               for f in plan.fired)


def files_story(env, call, occurrence):
    h = env.host(faults={call: {occurrence}})
    h.files.write(TABLE, TABLE_1)
    h.files.write(ATS_INI, ini(panel=20, input="SPEED"))
    h.output_slot = 20   # the only slot any settings of this story name
    plan = h.model.faults
    good_table = None    # the phase whose table must be in force

    for phase, action in (("load", h.load), ("reload 1", h.start_thread), ("reload 2", h.start_thread)):
        if phase == "reload 1":
            h.files.write(TABLE, TABLE_2)
            if h.files.read(SETTINGS) is not None:
                h.files.write(SETTINGS, USER_SETTINGS)
        before = h.files.read(SETTINGS)
        plan.phase = phase
        action()
        after = h.files.read(SETTINGS)
        hits = [f for f in plan.fired if f.phase == phase]
        h.panel[20] = NOT_WRITTEN
        h.Elapse(speed=50)
        shown = h.panel[20]

        where = f"after {phase} ({call} #{occurrence} failed {'here' if hits else 'elsewhere'})"
        # The settings file ends absent or whole; one this attach created
        # holds what was in force; one that was there is never rewritten.
        check(_whole(after), f"meter.ini {where} is neither absent nor whole: {after!r}")
        if before is None and after is not None:
            equal(settings_in(after), SETTINGS_FROM_ATS, f"settings in the meter.ini created {where}")
        if before is not None:
            equal(after, before, f"meter.ini {where}")
        if hits and call in ("FindFirstFile", "GetFileAttributesEx") and hits[0].detail.lower().endswith(".ini"):
            # "Cannot tell" is not "missing": nothing is created.
            equal(after, before, f"meter.ini {where} (it could not be looked at)")

        # The table in force: the new one, unless this attach's table read
        # failed; then the one before, never a part of the new one.
        table_read_failed = hits and (call in ("GetModuleFileName", "CreateEvent") or
                                      (call in TABLE_READ_CALLS and hits[0].detail.lower().endswith(".csv")))
        if table_read_failed:
            allowed = {OUTPUT_AFTER[good_table]}
        elif hits and call == "malloc-large":
            allowed = {OUTPUT_AFTER[good_table], OUTPUT_AFTER[phase]}
        else:
            allowed = {OUTPUT_AFTER[phase]}
        if shown != NOT_WRITTEN:
            check(shown in allowed, f"slot 20 shows {shown} {where}, expected one of {sorted(allowed)}")
            good_table = phase if shown == OUTPUT_AFTER[phase] else good_table
        else:
            # Only settings that could not be read at all leave slot 20 alone.
            check(_ats_unread(plan), f"slot 20 not written {where}")

    check(plan.fired, f"{call} #{occurrence} never happened: the case injected nothing")
    # Nothing lost: the retry brought everything back.
    final = h.files.read(SETTINGS)
    if not _ats_unread(plan):
        check(final is not None, "meter.ini still missing after the retry")
        equal(shown, 1000, "slot 20 after the retry")
        equal(h.output(speed=300), 1, "slot 20 at speed 300 (the last line of meter.csv) after the retry")


CLIPBOARD_COPIES = [(8, False), (12, True), (None, False), (7, True), (None, False)]  # key before, busy


def clipboard_story(env, call, occurrence):
    h = plugin(env, settings=ini(develop=1, panel=20, input="SPEED"), slot=20, faults={call: {occurrence}})
    plan = h.model.faults
    h.Initialize(0)
    held = None
    for i, (key, busy) in enumerate(CLIPBOARD_COPIES, 1):
        if key is not None:
            h.KeyDown(key)
        value = h.output()
        h.model.clipboard.busy = busy
        plan.phase = f"copy {i}"
        h.KeyDown(0)
        h.model.clipboard.busy = False
        hit = any(f.phase == plan.phase for f in plan.fired)
        if busy or (hit and call in ("GlobalAlloc", "GlobalLock", "OpenClipboard")):
            expected = held                  # no copy: what was there stays
        elif hit and call == "SetClipboardData":
            expected = None                  # emptied, then the block refused
        else:
            expected = str(value).encode()   # a failed unlock, empty or close changes nothing
        where = f"after copy {i} ({call} #{occurrence} failed {'here' if hit else 'elsewhere'})"
        equal(h.model.clipboard.text, expected, f"clipboard text {where}")
        equal(h.output(), value, f"hand-set value {where}")
        held = expected
    check(plan.fired, f"{call} #{occurrence} never happened: the case injected nothing")


TABLE_READ_CALLS = ("CreateFile", "GetFileAttributesEx", "ReadFile")

FILE_FAULTS = [  # call, occurrences, what must hold afterwards
    ("CreateFile", (1, 2), "that attach changes no table; the next one reads it"),
    # The looks, in order: ./ATS.INI before and after its reads at the load,
    # the table before and after its read, then at each reload the table and
    # meter.ini likewise.
    ("GetFileAttributesEx", (1, 3, 6, 7), "that file is not read, nothing merged; the next attach reads it"),
    ("CreateEvent", (1, 2), "the table read is void, nothing merged; the next attach reads it"),
    ("ReadFile", (1, 2), "a half-read file changes nothing; the next attach reads it whole"),
    ("malloc-large", (1, 2, 3), "the old table or the new one, never a mixture; the retry completes it"),
    ("FindFirstFile", (1, 2, 3), "cannot tell is not missing: meter.ini neither created nor rewritten"),
    ("GetModuleFileName", (1, 2), "that attach reads and creates nothing; the next one does it all"),
    ("WritePrivateProfileString", (1, 2, 3), "meter.ini ends absent or whole; the next attach creates it"),
]

CLIPBOARD_FAULTS = [
    ("GlobalAlloc", (1, 3), "no copy, the clipboard keeps its text"),
    ("GlobalLock", (1, 3), "no copy, the block freed"),
    ("GlobalUnlock", (1, 3), "the copy still happens"),
    ("GlobalFree", (1, 2), "nothing else goes wrong"),
    ("OpenClipboard", (1, 3), "no copy, the block freed"),
    ("EmptyClipboard", (1, 2), "the block is offered anyway: the copy happens"),
    ("SetClipboardData", (1, 2), "the clipboard is left empty, the block freed"),
    ("CloseClipboard", (1, 2), "the copy happened"),
]


def _case(story, call, occurrence, must_hold):
    return Case(f"fault: {call} #{occurrence} fails: {must_hold}", lambda env: story(env, call, occurrence))


FAULT_CASES = [_case(files_story, c, n, h) for c, ns, h in FILE_FAULTS for n in ns] + \
              [_case(clipboard_story, c, n, h) for c, ns, h in CLIPBOARD_FAULTS for n in ns]
