"""The case table: what the plug-in must do, seen from a 32-bit host.

Each case gets an Env and builds one or more emulated processes with it;
it fails by raising CaseFailure (a wrong result) or DllFault (something a
real process would not survive). Every case runs once per host stack
alignment. Failure-injection cases are in fault_cases.py.

A case's files: the plug-in at C:\\sim\\meter.dll, its table
C:\\sim\\meter.csv and settings C:\\sim\\meter.ini; the host's current
directory is C:\\run (where "./ATS.INI" is looked for) and the Windows
folder C:\\WINDOWS.
"""

import os
import struct
from dataclasses import dataclass

from unicorn import UC_PROT_WRITE

import profile_ini
from case_file import CaseFile, number_pair, table_text
from errors import DllFault
from host import PLUGIN_VERSION, PluginHost
from process import PAGE, X87_CONTROL_DEFAULT
from standins import FILE_SHARE_DELETE, FILE_SHARE_READ, FILE_SHARE_WRITE

TABLE = "C:\\sim\\meter.csv"
SETTINGS = "C:\\sim\\meter.ini"
CURRENT_DIR = "C:\\run"
ATS_INI = "C:\\run\\ATS.INI"
WINDOWS_ATS_INI = "C:\\WINDOWS\\ATS.INI"
INT_MIN, INT_MAX = -2 ** 31, 2 ** 31 - 1
RELOCATED_BASE = 0x10000000


class CaseFailure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise CaseFailure(message)


def equal(actual, expected, what):
    if actual != expected:
        raise CaseFailure(f"{what}: got {actual!r}, expected {expected!r}")


@dataclass
class Case:
    name: str
    run: object           # function(env)


class Env:
    """What one run of a case works with: the DLL, the host stack alignment
    and a scratch folder. Every host made here is unloaded at the end of
    the run and must leave nothing behind."""

    def __init__(self, dll, align, scratch):
        self.dll = dll
        self.align = align
        self.scratch = scratch
        self.hosts = []

    def host(self, **options):
        options.setdefault("current_dir", CURRENT_DIR)
        root = os.path.join(self.scratch, f"host{len(self.hosts)}")
        h = PluginHost(self.dll, root, align=self.align, **options)
        self.hosts.append(h)
        return h

    def finish(self):
        for h in self.hosts:
            if h.loaded:
                problems = h.finish()
                if problems:
                    raise DllFault("; ".join(problems))

    def release(self):
        for h in self.hosts:
            h.release()

    @property
    def instructions(self):
        return sum(h.instructions for h in self.hosts)


def ini(develop=None, panel=None, input=None, section="DATA"):
    """A settings file as a person writes it."""
    lines = [f"[{section}]"]
    for key, value in (("develop", develop), ("OutputPanel", panel), ("InputData", input)):
        if value is not None:
            lines.append(f"{key}={value}")
    return "\r\n".join(lines) + "\r\n"


def settings_in(text):
    """{trimmed key: value} of the DATA section of a settings file."""
    text = text.decode("latin-1")
    return {k: profile_ini.read_value(text, "DATA", k) for k in profile_ini.key_names(text, "DATA")}


def plugin(env, csv="0,0\n100,50\n", settings=None, slot=None, **options):
    """A loaded plug-in with the given files; `slot` is the panel slot the
    settings name (the only host memory Elapse may write besides Handles)."""
    h = env.host(**options)
    if csv is not None:
        h.files.write(TABLE, csv)
    if settings is not None:
        h.files.write(SETTINGS, settings)
    h.load()
    h.output_slot = slot
    return h


# ---------------------------------------------------------------------------
# The boundary: exports, handles, the result record
# ---------------------------------------------------------------------------

def all_exports(env):
    h = plugin(env, settings=ini(panel=20, input="SPEED"), slot=20)
    equal(h.GetPluginVersion(), PLUGIN_VERSION, "GetPluginVersion")
    h.Load()
    h.SetBrake(2)
    before = h.Elapse(speed=40), h.panel[20]
    # The exports that do nothing must change nothing a frame could show.
    h.SetVehicleSpec()
    h.KeyUp(8)
    h.HornBlow(1)
    h.DoorOpen()
    h.DoorClose()
    h.SetSignal(3)
    h.SetBeaconData()
    after = h.Elapse(speed=40), h.panel[20]
    equal(after, before, "handles and output after the exports that do nothing")
    equal(before[1], 20, "output at speed 40 with the points (0,0) and (100,50)")
    h.Dispose()


def handles_pass_through(env):
    h = plugin(env)
    equal(h.Elapse()[:3], [0, 0, 0], "handles before any SetBrake/SetPower/SetReverser")
    for brake, power, reverser in ((5, 3, -1), (INT_MAX, INT_MIN, 1), (0, -4, 0)):
        h.SetBrake(brake)
        h.SetPower(power)
        h.SetReverser(reverser)
        equal(h.Elapse(speed=10)[:3], [brake, power, reverser], "Handles brake, power, reverser")
    h.Initialize(7)
    equal(h.Elapse()[:3], [0, -4, 0], "handles after Initialize")


def handles_continue_field(env):
    """The fourth Handles field is 0 ("continue") after every frame,
    whatever the host's result slot held."""
    h = plugin(env)
    for fill in (0x5A5A5A5A, 1, 2):
        h.handles_fill = [0x11111111, 0x22222222, 0x33333333, fill]
        equal(h.Elapse(speed=5)[3], 0, f"fourth Handles field with the slot pre-filled with {fill:#x}")


# ---------------------------------------------------------------------------
# The meter: inputs, curve, output slot
# ---------------------------------------------------------------------------

# The shared cases of tests/cases/.
KEYWORD_CASES = CaseFile("input_keywords.txt")
CURVE_CASES = CaseFile("curves.txt")
SETTLE_CASES = CaseFile("settle_window.txt")


def input_keyword(env, input_data, expected):
    """One frame with the vehicle, arrays and table of input_keywords.txt."""
    values = KEYWORD_CASES.values
    slot = int(values["slot"])
    h = plugin(env, csv=table_text(values["table"]), settings=ini(panel=slot, input=input_data), slot=slot)
    h.panel = [1000 + n for n in range(256)]
    h.sound = [2000 + n for n in range(256)]
    vehicle = dict(speed=values["speed"], bc=values["brake cylinder"], mr=values["main reservoir"],
                   er=values["equalising reservoir"], bp=values["brake pipe"], current=values["current"])
    sound_before = list(h.sound)
    equal(h.output(**{k: float(v) for k, v in vehicle.items()}), expected, f"output with InputData {input_data}")
    equal(h.sound, sound_before, "sound array")


def curve(env, table, points):
    h = plugin(env, csv=table_text(table), settings=ini(panel=20, input="AM"), slot=20)
    for x, expected in points:
        equal(h.output(current=x), expected, f"output at input {x} with the table {table!r}")


# Points and outputs that need float64 throughout: with float32 precision
# anywhere (reading the table, or the curve on an x87 at 24-bit precision)
# the outputs come out as 16777216, 66777216, -16777216 and 216777216.
PRECISION_TABLE = "0,0\n1,16777217\n3,116777217\n"
PRECISION_POINTS = [(1, 16777217), (2, 66777217), (-1, -16777217), (5, 216777217)]


def float32_input(env):
    """An input from an array entry is rounded to float32 before the curve."""
    h = plugin(env, csv="0,0\n1,1\n", settings=ini(panel=20, input="PANEL0"), slot=20)
    h.panel[0] = 16777217
    equal(h.output(), 16777216, "output for panel entry 16777217 through the identity curve")
    h.panel[0] = -16777219
    equal(h.output(), -16777220, "output for panel entry -16777219 (ties to even)")


def single_precision_host(env, control, during_load):
    """A host whose thread runs the x87 at 24-bit precision (as Direct3D 9
    leaves it), for the frames and, where the host loads the plug-in after
    setting it, for the process attach that reads the table: the plug-in
    computes with SSE2, so nothing changes."""
    h = env.host(fpu_control=control if during_load else X87_CONTROL_DEFAULT)
    h.files.write(TABLE, PRECISION_TABLE)
    h.files.write(SETTINGS, ini(panel=20, input="AM"))
    h.load()
    h.fpu_control = control
    h.output_slot = 20
    for x, expected in PRECISION_POINTS:
        equal(h.output(current=x), expected, f"output at {x} with x87 control word {control:#06x}")


def too_few_points(env, table):
    h = plugin(env, csv=table, settings=ini(panel=20, input="SPEED"), slot=20)
    h.panel[20] = 12345
    equal(h.output(speed=50), 0, f"output with the table {table!r}")


def output_slot(env, panel, written):
    h = plugin(env, settings=ini(panel=panel, input="SPEED"), slot=panel if written else None)
    h.panel = [-7] * 256
    h.Elapse(speed=100)
    if written:
        equal(h.panel[panel], 50, f"panel slot {panel}")
    equal(sum(v != -7 for v in h.panel), 1 if written else 0, f"panel slots written with OutputPanel {panel}")


# ---------------------------------------------------------------------------
# Developer mode and the clipboard
# ---------------------------------------------------------------------------

KEY_STEPS = {7: -1, 8: 1, 9: -10, 10: 10, 11: -100, 12: 100, 13: -1000, 14: 1000}


def developer_keys(env):
    h = plugin(env, settings=ini(develop=1, panel=20, input="SPEED"), slot=20)
    h.Initialize(0)
    for key, step in KEY_STEPS.items():
        before = h.output(speed=50)
        h.KeyDown(key)
        equal(h.output(speed=50), before + step, f"hand-set value after key {key}")
    for key in (1, 2, 3, 4, 5, 6, 15, -1):
        h.KeyDown(key)
    equal(h.output(speed=50), sum(KEY_STEPS.values()), "value after keys that are not steps")
    h.Initialize(0)
    for key in (8, 8, 12, 13):
        h.KeyDown(key)
    equal(h.output(speed=50), -898, "keys 8, 8, 12, 13 after Initialize")
    equal(h.model.clipboard.texts, [], "clipboard before key 0")
    h.KeyDown(0)
    equal(h.model.clipboard.texts, [(b"-898", 5)], "clipboard text and block size after key 0")
    equal(h.model.log,
          ["GlobalAlloc", "GlobalLock", "GlobalUnlock", "OpenClipboard", "EmptyClipboard",
           "SetClipboardData", "CloseClipboard"], "the clipboard calls, in order")
    equal(h.output(speed=50), -898, "hand-set value after key 0")


def developer_mode_off(env):
    h = plugin(env, settings=ini(develop=0, panel=20, input="SPEED"), slot=20)
    for key in (8, 12, 14, 0):
        h.KeyDown(key)
    equal(h.output(speed=50), 25, "output with developer mode off after keys")
    equal(h.model.clipboard.texts, [], "clipboard")
    check("GlobalAlloc" not in h.model.log, "developer mode off obtained a global memory block")


def _find_hand_set_value(h):
    """The address of the hand-set value in the plug-in's writable memory,
    found as a debugger would: the one int32 cell that follows the value
    through three key presses. The keys cannot reach the ends of the int32
    range in reasonable time, so the wrap-around case sets it there."""
    proc = h.proc
    ranges = [(p, p + PAGE) for p, prot in sorted(proc.page_prot.items()) if prot & UC_PROT_WRITE]
    ranges += [(b.addr, b.addr + b.size) for b in proc.heap.live_blocks()]
    candidates = None
    for key in (12, 12, 8):
        h.KeyDown(key)
        value = h.output()
        found = set()
        for lo, hi in ranges:
            data = bytes(proc.uc.mem_read(lo, hi - lo))
            want = struct.pack("<i", value)
            i = data.find(want)
            while i >= 0:
                if i % 4 == 0:
                    found.add(lo + i)
                i = data.find(want, i + 1)
        candidates = found if candidates is None else candidates & found
    check(candidates is not None and len(candidates) == 1,
          f"cannot single out the hand-set value in memory ({len(candidates or ())} candidates)")
    return candidates.pop()


def key_wrap_around(env, start, key, expected):
    h = plugin(env, settings=ini(develop=1, panel=20, input="SPEED"), slot=20)
    cell = _find_hand_set_value(h)
    h.proc.uc.mem_write(cell, struct.pack("<i", start))
    equal(h.output(), start, "hand-set value placed in memory")
    h.KeyDown(key)
    equal(h.output(), expected, f"{start} and key {key}")
    h.KeyDown(0)
    text = str(expected).encode()
    equal(h.model.clipboard.texts[-1], (text, len(text) + 1), "clipboard text and block size")


def busy_clipboard(env):
    h = plugin(env, settings=ini(develop=1, panel=20, input="SPEED"), slot=20)
    h.KeyDown(14)
    h.model.clipboard.busy = True
    h.KeyDown(0)
    equal(h.model.clipboard.texts, [], "clipboard while another program holds it")
    check("GlobalFree" in h.model.log, "the block was not freed when the clipboard could not be opened")
    equal(h.output(), 1000, "hand-set value after the refused copy")
    h.model.clipboard.busy = False
    h.KeyDown(0)
    equal(h.model.clipboard.texts, [(b"1000", 5)], "clipboard once it is free again")


# ---------------------------------------------------------------------------
# Files: the settings file, ATS.INI, reloads
# ---------------------------------------------------------------------------

DEFAULT_SETTINGS = {"develop": "0", "OutputPanel": "-1", "InputData": "AM"}


def settings_created(env):
    h = plugin(env, slot=None)
    data = h.files.read(SETTINGS)
    check(data is not None, "meter.ini was not created beside the DLL")
    equal(settings_in(data), DEFAULT_SETTINGS, "settings in the new meter.ini")
    keys = [line.split(b"=")[0] for line in data.split(b"\r\n") if b"=" in line]
    equal(sorted(len(k) for k in keys), [17, 17, 17], "key names padded to 17 characters")
    equal(h.Elapse(speed=50)[:3], [0, 0, 0], "handles (no panel slot written with OutputPanel -1)")


def settings_folders(env, where, expected_slot, written_panel):
    """Which settings files are read: "./ATS.INI" (the current directory),
    not ATS.INI in the Windows folder; meter.ini over both."""
    h = env.host()
    h.files.write(TABLE, "0,0\n100,50\n")
    files = {"current": (ATS_INI, ini(panel=5, input="SPEED")),
             "windows": (WINDOWS_ATS_INI, ini(panel=7, input="SPEED")),
             "meter.ini": (SETTINGS, ini(panel=9, input="SPEED"))}
    for name in where:
        path, text = files[name]
        h.files.write(path, text)
    before = {name: h.files.read(files[name][0]) for name in where}
    h.load()
    h.output_slot = expected_slot
    h.Elapse(speed=100)
    if expected_slot is not None and expected_slot >= 0:
        equal(h.panel[expected_slot], 50, f"output slot {expected_slot}")
    for name in where:
        equal(h.files.read(files[name][0]), before[name], f"{name} settings file after the attach")
    if "meter.ini" not in where:
        equal(settings_in(h.files.read(SETTINGS) or b"").get("OutputPanel"), str(written_panel),
              "OutputPanel in the meter.ini created")


def reload_on_thread_attach(env):
    h = plugin(env, csv="0,0\n100,50\n200,0\n", settings=ini(panel=20, input="SPEED"), slot=20)
    equal(h.output(speed=150), 25, "output at 150 before the reload")
    # New point 150, point 200 removed from the file, 100 changed; settings
    # moved to another slot and input.
    h.files.write(TABLE, "0,0\n100,60\n150,500\n")
    h.files.write(SETTINGS, ini(panel=21, input="AM"))
    thread = h.start_thread()
    h.output_slot = 21
    equal(h.output(speed=150, current=150), 500, "new point after the reload")
    equal(h.output(current=100), 60, "changed point after the reload")
    equal(h.output(current=175), 250, "removed point 200 still in the table")
    h.end_thread(thread)
    equal(h.output(current=100), 60, "output after the thread detach")


# A table rewritten in place while an attach reads it. Its lines are all of
# one length, so both versions have the same size, and a read that took the
# first half of one and the second half of the other has exactly that size:
# only the last-write time shows the change.
OLD_TABLE = "10,100\n20,200\n30,300\n40,400\n"
NEW_TABLE = "10,500\n20,600\n30,700\n40,800\n"
assert len(OLD_TABLE) == len(NEW_TABLE)
# Frames at these inputs show the old table, the new one, and the mix (the
# old first half and the new second half merged onto the old table): 450 at
# 25 comes only from the mix.
CHANGE_INPUTS = (10, 25, 40)
OLD_OUTPUTS, NEW_OUTPUTS, MIXED_OUTPUTS = (100, 250, 400), (500, 650, 800), (100, 450, 800)


def table_changed_during_read(env):
    h = plugin(env, csv=OLD_TABLE, settings=ini(panel=20, input="SPEED"), slot=20)

    def outputs():
        return tuple(h.output(speed=x) for x in CHANGE_INPUTS)

    equal(outputs(), OLD_OUTPUTS, "outputs after the load")
    rewritten_at = []

    def rewrite(open_file):
        rewritten_at.append(open_file.file.tell())
        host = h.files.host_path(TABLE)
        written = os.stat(host).st_mtime_ns + 2_000_000_000
        h.files.write(TABLE, NEW_TABLE)  # the same file, truncated and written again
        os.utime(host, ns=(written, written))

    # The file arrives in halves, as from a share, and is rewritten after
    # the first half.
    h.model.most_per_read = len(OLD_TABLE) // 2
    h.model.after_read = rewrite
    h.start_thread()
    h.model.most_per_read = None
    equal(rewritten_at, [len(OLD_TABLE) // 2], "read position when the file was rewritten")
    shown = outputs()
    check(shown != MIXED_OUTPUTS, f"outputs {shown}: the attach merged the old file's first half with the "
                                  "new file's second half")
    equal(shown, OLD_OUTPUTS, "outputs after the attach whose read overlapped the rewrite")
    h.start_thread()
    equal(outputs(), NEW_OUTPUTS, "outputs after the next attach")


def _clock_past_write(h, path, seconds):
    """Sets the system clock this many seconds after the file's last write."""
    h.model.clock_ns = os.stat(h.files.host_path(path)).st_mtime_ns + int(seconds * 10**9)


def half_saved_table(env):
    """A writer that pauses part-way through a save leaves a file that looks
    finished. A thread start does not put a file written less than 2 s
    before the clock (or after it) in force, nor even open it; one after
    that reads it."""
    h = plugin(env, csv="0,0\n80,160\n100,200\n", settings=ini(panel=20, input="SPEED"), slot=20)
    equal(h.output(speed=80), 160, "output at 80 after the load")
    h.files.write(TABLE, "0,0\n80,16")  # the writer pauses here
    _clock_past_write(h, TABLE, 0.5)
    opens = len(h.model.file_opens)
    h.start_thread()
    equal(h.output(speed=80), 160, "output after a thread start in the writer's pause")
    equal(h.model.file_opens[opens:], [], "files opened by a thread start in the writer's pause")
    h.files.write(TABLE, "0,0\n80,162\n100,200\n")
    for seconds, expected, when in ((-1.9, 160, "1.9 s before the file's time"),
                                    (1.9, 160, "1.9 s after the file's time"),
                                    (2.0, 162, "2 s after the file's time")):
        _clock_past_write(h, TABLE, seconds)
        h.start_thread()
        equal(h.output(speed=80), expected, f"output after a thread start {when}")
    equal(h.model.slept_ms, 0, "ms slept at the thread starts")


def created_long_ago_saved_now(env):
    """A table made long ago and saved in place moments ago: its creation
    time is old, its last write is new. The rule goes by the last write, so
    a thread start leaves it and the load waits it out."""
    h = plugin(env, csv="0,0\n80,160\n", settings=ini(panel=20, input="SPEED"), slot=20)
    h.files.write(TABLE, "0,0\n80,16")  # saved in place: the same file, truncated and written again
    written = os.stat(h.files.host_path(TABLE)).st_mtime_ns
    h.files.set_created(TABLE, written - 3600 * 10**9)
    _clock_past_write(h, TABLE, 0.5)
    h.start_thread()
    equal(h.output(speed=80), 160, "output after a thread start 0.5 s after the save")
    loaded = env.host()
    loaded.files.write(SETTINGS, ini(panel=20, input="SPEED"))
    loaded.files.write(TABLE, "0,0\n80,162\n")
    written = os.stat(loaded.files.host_path(TABLE)).st_mtime_ns
    loaded.files.set_created(TABLE, written - 3600 * 10**9)
    _clock_past_write(loaded, TABLE, 0.5)
    loaded.load()
    loaded.output_slot = 20
    equal(loaded.model.slept_ms, 1500, "ms the load waited for the table saved 0.5 s before")
    equal(loaded.output(speed=80), 162, "output after the load")


def settle_window(env, kind, clock_past_write, thread_start_reads, load_waits, load_reads):
    """tests/cases/settle_window.txt for the table or the settings file: a
    thread start and the load with the clock where the case puts it against
    the file's last write. Every other file was written hours before."""
    table = kind == "table"
    h = env.host()
    h.files.write(ATS_INI, ini(panel=3, input="AM"))
    h.files.write(TABLE, "0,0\n100,50\n")
    h.files.write(SETTINGS, ini(panel=3) if not table else ini())
    for path in (ATS_INI, TABLE, SETTINGS):
        _written_hours_ago(h, path, 3)
    h.load()
    h.output_slot = 3
    equal(h.output(current=100), 50, "output before the file is written")
    path = TABLE if table else SETTINGS
    h.files.write(path, "0,0\n100,70\n" if table else ini(panel=4))
    _clock_past_write(h, path, clock_past_write)
    h.start_thread()
    if table:
        equal(h.output(current=100), 70 if thread_start_reads else 50, "output after a thread start")
    else:
        h.output_slot = 4 if thread_start_reads else 3
        equal(h.output(current=100), 50, f"output in slot {h.output_slot} after a thread start")
    equal(h.model.slept_ms, 0, "ms slept at the thread start")

    loaded = env.host()
    loaded.files.write(ATS_INI, ini(panel=3, input="AM"))
    loaded.files.write(TABLE, "0,0\n100,50\n")
    loaded.files.write(SETTINGS, ini())
    for other in (ATS_INI, TABLE, SETTINGS):
        _written_hours_ago(loaded, other, 3)
    loaded.files.write(path, "0,0\n100,70\n" if table else ini(panel=4))
    _clock_past_write(loaded, path, clock_past_write)
    loaded.load()
    equal(loaded.model.slept_ms, round(load_waits * 1000), "ms the load waited")
    if table:
        loaded.output_slot = 3
        equal(loaded.output(current=100), 70 if load_reads else 0, "output after the load")
    else:
        loaded.output_slot = 4 if load_reads else 3
        equal(loaded.output(current=100), 50, f"output in slot {loaded.output_slot} after the load")


def _written_hours_ago(h, path, hours):
    host = h.files.host_path(path)
    then = os.stat(host).st_mtime_ns - hours * 3600 * 10**9
    os.utime(host, ns=(then, then))


def half_saved_at_the_load(env, kind):
    """A file half saved when the host loads the plug-in: the load waits it
    out. The writer goes on while the load waits, so the file is recent
    again, and the load leaves it: no half-saved table or settings are put
    in force; a thread start once it has settled reads the whole file."""
    table = kind == "table"
    h = env.host()
    h.files.write(ATS_INI, ini(panel=3, input="SPEED"))
    h.files.write(TABLE, "0,0\n80,160\n")
    h.files.write(SETTINGS, ini())
    for path in (ATS_INI, TABLE, SETTINGS):
        _written_hours_ago(h, path, 1)
    path = TABLE if table else SETTINGS
    whole = "0,0\n80,162\n100,200\n" if table else ini(panel=12, input="SPEED")
    cut = whole[:whole.index("162") + 2] if table else whole[:whole.index("=12") + 2]  # "80,16", "=1"
    h.files.write(path, cut)
    _clock_past_write(h, path, 0.2)

    def writer_goes_on(ms):
        h.files.write(path, whole)
        os.utime(h.files.host_path(path), ns=(h.model.clock_ns, h.model.clock_ns))
        h.model.during_sleep = None

    h.model.during_sleep = writer_goes_on
    h.load()
    equal(h.model.slept_ms, 1800, "ms the load waited")
    h.output_slot = 3
    equal(h.output(speed=80), 0 if table else 160, "output after the load")
    h.model.clock_ns += 2 * 10**9
    h.start_thread()
    h.output_slot = 3 if table else 12
    equal(h.output(speed=80), 162 if table else 160, "output after a thread start 2 s later")


def half_saved_settings(env):
    """A settings file caught half saved ("OutputPanel=12" cut to "=1") at a
    thread start: the settings in force stay (slot 12), and a thread start
    once it has settled reads the whole file."""
    h = plugin(env, settings=ini(panel=12, input="SPEED"), slot=12)
    equal(h.output(speed=100), 50, "output in slot 12 after the load")
    h.files.write(SETTINGS, "[DATA]\r\nInputData=SPEED\r\nOutputPanel=1")
    _clock_past_write(h, SETTINGS, 0.3)
    h.output_slot = 12  # slot 1 must not be written
    h.start_thread()
    equal(h.output(speed=100), 50, "output in slot 12 after a thread start in the writer's pause")
    h.files.write(SETTINGS, ini(panel=13, input="SPEED"))
    _clock_past_write(h, SETTINGS, 2)
    h.start_thread()
    h.output_slot = 13
    equal(h.output(speed=100), 50, "output in slot 13 once the file has settled")


def settings_saved_during_the_reads(env):
    """The profile service reads the file once for each setting; a save that
    lands between two of those reads (here it changes the length and keeps
    the time, as FAT may) makes the looks before and after differ, and the
    settings read are dropped."""
    h = plugin(env, settings=ini(develop=0, panel=12, input="SPEED"), slot=12)
    host = h.files.host_path(SETTINGS)

    def save():
        kept = os.stat(host).st_mtime_ns
        h.files.write(SETTINGS, ini(develop=0, panel=140, input="BC"))
        os.utime(host, ns=(kept, kept))

    h.model.after_profile_read = save
    h.start_thread()
    equal(h.output(speed=100), 50, "output in slot 12 after a thread start whose reads overlapped a save")
    h.start_thread()
    h.output_slot = 140
    equal(h.output(speed=100, bc=40), 20, "output in slot 140 at the next thread start")


def size_changed_after_the_read(env):
    """A save that changes the table's length and keeps its time (FAT keeps
    last-write times to two seconds) while the plug-in reads: the writer
    truncates and writes the new table up to the old length after the
    first read, and the rest after the third, which found the end. The bytes
    read match the old size, and only the size looked at after the read
    shows the change: nothing is merged."""
    old = "10,100\n20,200\n30,300\n40,400\n"
    new = "10,500\n20,600\n30,700\n40,800\n50,900\n"
    h = plugin(env, csv=old, settings=ini(panel=20, input="SPEED"), slot=20)
    host = h.files.host_path(TABLE)
    kept = os.stat(host).st_mtime_ns
    half = len(old) // 2

    def rewrite_up_to_the_old_length(open_file):
        h.files.write(TABLE, new[:len(old)])
        os.utime(host, ns=(kept, kept))
        h.model.after_read = lambda f: setattr(h.model, "after_read", finish_after_the_end)

    def finish_after_the_end(open_file):
        equal(open_file.file.tell(), len(old), "read position when the writer finishes")
        h.files.write(TABLE, new)
        os.utime(host, ns=(kept, kept))

    h.model.most_per_read = half
    h.model.after_read = rewrite_up_to_the_old_length
    h.start_thread()
    h.model.most_per_read = None
    equal(tuple(h.output(speed=x) for x in (10, 25, 40)), (100, 250, 400),
          "outputs after a read that overlapped the save")
    h.start_thread()
    equal(tuple(h.output(speed=x) for x in (10, 25, 50)), (500, 650, 900), "outputs at the next thread start")


def _slow_folder(h, bytes_per_second, cancellable):
    """The folder delivers this many bytes a second, whole reads at a time;
    where cancellable, a read that takes time can be cancelled."""
    h.model.read_rate = bytes_per_second
    h.model.reads_cancellable = cancellable


def _held_seconds(h, action):
    before = h.model.clock_ns
    action()
    return (h.model.clock_ns - before) / 10**9


def slow_table_read(env, cancellable):
    """A folder that hands out a byte a second: an 11-byte table takes 11 s.
    Where the read can be cancelled, the load gives up after 10 s and a
    thread start after 1 s, and what is in force stays; where it cannot (the
    system returns the read only when every byte has come), the host waits
    the whole 11 s, and the table, read past the limit, is left all the
    same."""
    h = env.host()
    h.files.write(TABLE, "0,0\n100,50\n")
    h.files.write(SETTINGS, ini(panel=20, input="SPEED"))
    _slow_folder(h, 1.0, cancellable)
    held = _held_seconds(h, h.load)
    h.output_slot = 20
    check(10 <= held <= (10.01 if cancellable else 11.01), f"the load held the host {held} s")
    equal(h.output(speed=50), 0, "output after a load whose read was abandoned")
    equal(h.model.cancels > 0, cancellable, "a read was cancelled")
    h.model.read_rate = None
    h.start_thread()
    equal(h.output(speed=50), 25, "output after a thread start that reads at full speed")
    h.files.write(TABLE, "0,0\n100,90\n")
    h.model.clock_ns += 3600 * 10**9
    _slow_folder(h, 1.0, cancellable)
    held = _held_seconds(h, h.start_thread)
    check(1 <= held <= (1.01 if cancellable else 11.01), f"the thread start held the host {held} s")
    equal(h.output(speed=50), 25, "output after a thread start whose read was abandoned")


def slow_large_table(env):
    """A 1 MiB table on a folder that delivers 256 KiB a second, whole reads
    at a time, and cannot cancel them: a thread start reads it a piece at a
    time and gives up within one piece's read (a quarter of a second) of
    its second; a read of the whole file in one piece would hold the host
    4 s."""
    points = "".join(f"{i},{i}\n" for i in range(200_000))[:1 << 20]
    h = plugin(env, settings=ini(panel=20, input="SPEED"), slot=20)
    h.files.write(TABLE, points)
    h.model.clock_ns += 3600 * 10**9
    _slow_folder(h, 256 << 10, False)
    held = _held_seconds(h, h.start_thread)
    check(1 <= held <= 1.26, f"the thread start held the host {held} s")
    reads = [n for what, n in h.model.io_log if what == "read"]
    check(max(reads) <= 64 << 10, f"a read of {max(reads)} bytes: more than a piece")
    equal(h.output(speed=50), 25, "output after a thread start whose read was abandoned")


def gigabyte_table(env):
    """A sparse table of a gigabyte on a folder that delivers 4 MiB a second
    and cannot cancel a read: a thread start gives up within one piece's
    read of its second, and holds no more than it has read (no buffer of the
    file's size is asked for, let alone filled, before the clock is looked
    at)."""
    h = plugin(env, settings=ini(panel=20, input="SPEED"), slot=20)
    host = h.files.host_path(TABLE)
    with open(host, "r+b") as f:
        f.truncate(1 << 30)
    h.model.clock_ns += 3600 * 10**9
    _slow_folder(h, 4 << 20, False)
    log = len(h.model.io_log)
    held = _held_seconds(h, h.start_thread)
    check(1 <= held <= 1 + 1 / 64 + 0.001, f"the thread start held the host {held} s")
    read = 0
    for what, n in h.model.io_log[log:]:
        if what == "read":
            read += n
        else:
            check(n <= 2 * read + (128 << 10),
                  f"an allocation of {n} bytes when {read} bytes of the file had been read")
    equal(h.output(speed=50), 25, "output after a thread start whose read was abandoned")


def table_open_shared(env):
    """Others may read, write, delete and rename the table while it is open:
    an editor that saves by renaming a new file over it is never refused."""
    h = plugin(env, settings=ini(panel=20, input="SPEED"), slot=20)
    h.start_thread()
    shares = [o.share for o in h.model.file_opens if o.path.lower() == TABLE.lower()]
    share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
    equal(shares, [share_all, share_all], "share modes of the two opens of meter.csv (load, thread attach)")


def module_path_length(env, folder_chars, loads):
    """A module path of 259 characters works; one that the 260-byte area
    cuts short names another file, and nothing is read or created."""
    folder = "C:\\sim\\" + "d" * folder_chars
    path = folder + "\\meter.dll"
    h = env.host(module_path=path)
    h.files.write(folder + "\\meter.csv", "0,0\n100,50\n")
    h.files.write(ATS_INI, ini(panel=20, input="SPEED"))
    h.load()
    h.output_slot = 20
    equal(h.output(speed=100), 50 if loads else 0, f"output with a module path of {len(path)} characters")
    equal(h.files.read(folder + "\\meter.ini") is not None, loads, "meter.ini created")


def library_names(env, module_path, table, settings):
    """The table and settings paths come from the module path: its last
    four characters become ".csv", a final ".dll" in any case ".ini"."""
    h = env.host(module_path=module_path)
    h.files.write(table, "0,0\n100,50\n")
    h.files.write(settings, ini(panel=20, input="SPEED"))
    h.load()
    h.output_slot = 20
    equal(h.output(speed=100), 50, f"output for the plug-in at {module_path}")


def relocated(env):
    """The same plug-in loaded away from its preferred base."""
    h = plugin(env, csv="0,0\n10,100\n20,150\n", settings=ini(develop=0, panel=20, input="AM"), slot=20,
               base=RELOCATED_BASE)
    check(h.proc.base != h.proc.image.image_base, "not relocated")
    equal(h.GetPluginVersion(), PLUGIN_VERSION, "GetPluginVersion")
    for x, expected in [(5, 50), (25, 175), (-5, -50)]:
        equal(h.output(current=x), expected, f"output at {x}")
    h.SetPower(4)
    equal(h.Elapse()[:3], [0, 4, 0], "handles")
    h.files.write(SETTINGS, ini(develop=1, panel=20))
    h.start_thread()
    h.KeyDown(13)
    h.KeyDown(0)
    equal(h.model.clipboard.texts, [(b"-1000", 6)], "clipboard")


def _p(func, *args):
    """The case function with its row's values after the Env."""
    return lambda env: func(env, *args)


CASES = [
    Case("exports: version 0x00020000, calling convention of all sixteen", all_exports),
    Case("handles: SetBrake/SetPower/SetReverser come back from Elapse", handles_pass_through),
    Case("handles: fourth field written 0 every frame", handles_continue_field),
    *[Case(f"input keyword {k!r} -> {v}", _p(input_keyword, k, int(v))) for k, v in KEYWORD_CASES.rows],
    *[Case(f"curve {row[0]}: {' | '.join(row[1:])}", _p(curve, row[0], [number_pair(f) for f in row[1:]]))
      for row in CURVE_CASES.rows],
    Case("input from an array entry rounded to float32 (16777217 -> 16777216)", float32_input),
    *[Case(f"x87 of the host at 24-bit precision ({control:#06x}) for {what}: same results",
           _p(single_precision_host, control, during_load))
      for control, during_load, what in ((0x007F, False, "the frames"), (0x0C7F, False, "the frames"),
                                         (0x007F, True, "the load and the frames"))],
    *[Case(f"fewer than two points ({'no table file' if t is None else repr(t)}) writes 0", _p(too_few_points, t))
      for t in (None, "", "10,50\n", "# header\n")],
    *[Case(f"OutputPanel {p}: {'written' if w else 'nothing written'}", _p(output_slot, p, w))
      for p, w in ((0, True), (255, True), (256, False), (-1, False), (INT_MIN, False))],
    Case("developer keys 7..14 step -1,+1,-10,+10,-100,+100,-1000,+1000; key 0 copies", developer_keys),
    Case("developer mode off: keys change nothing, clipboard untouched", developer_mode_off),
    Case("key 8 at 2147483647 wraps to -2147483648, copied in 12 bytes", _p(key_wrap_around, INT_MAX, 8, INT_MIN)),
    Case("key 7 at -2147483648 wraps to 2147483647", _p(key_wrap_around, INT_MIN, 7, INT_MAX)),
    Case("busy clipboard: no copy, block freed, next copy works", busy_clipboard),
    Case("meter.ini created on first attach: develop 0, OutputPanel -1, InputData AM", settings_created),
    Case("./ATS.INI in the current directory is read and copied into meter.ini",
         _p(settings_folders, ["current"], 5, 5)),
    Case("ATS.INI in the Windows folder is not read", _p(settings_folders, ["windows"], None, -1)),
    Case("meter.ini overrides ./ATS.INI; neither is rewritten", _p(settings_folders, ["current", "meter.ini"], 9, None)),
    Case("reload on thread attach: points added, removed points stay, settings take effect",
         reload_on_thread_attach),
    Case("table rewritten while an attach reads it: nothing merged; the next attach reads the new table",
         table_changed_during_read),
    Case("table opened so that others may read, write, delete and rename it", table_open_shared),
    Case("table written moments ago: a thread start keeps the table in force until it has settled, unopened",
         half_saved_table),
    Case("table made long ago and saved in place moments ago: its last write counts, not its creation",
         created_long_ago_saved_now),
    *[Case(f"settle window, {kind}, clock {row[0]} s past the last write: thread start reads {row[1]}, "
           f"load waits {row[2]} s and reads {row[3]}",
           _p(settle_window, kind, float(row[0]), row[1] == "yes", float(row[2]), row[3] == "yes"))
      for kind in ("table", "settings") for row in SETTLE_CASES.rows],
    *[Case(f"{kind} half saved at the load, the writer going on while the load waits: left until settled",
           _p(half_saved_at_the_load, kind)) for kind in ("table", "settings")],
    Case("settings file half saved at a thread start: the settings in force stay", half_saved_settings),
    Case("settings file saved between the profile reads: the settings read are dropped",
         settings_saved_during_the_reads),
    Case("table's length changed after the read with its time kept: nothing merged", size_changed_after_the_read),
    Case("table on a folder that delivers a byte a second, reads cancellable: given up after 10 s at the "
         "load, 1 s at a thread start", _p(slow_table_read, True)),
    Case("table on a folder that delivers a byte a second, reads not cancellable: the whole read waited for, "
         "then left", _p(slow_table_read, False)),
    Case("1 MiB table on a folder of 256 KiB a second: read in pieces, given up within a piece of 1 s",
         slow_large_table),
    Case("sparse table of a gigabyte at a thread start: given up within its bound, holding what was read",
         gigabyte_table),
    Case("module path of 259 characters is used", _p(module_path_length, 242, True)),
    Case("module path cut at 260 characters: nothing read or created", _p(module_path_length, 243, False)),
    Case("upper-case METER.DLL: settings in METER.ini",
         _p(library_names, "C:\\sim\\METER.DLL", "C:\\sim\\METER.csv", "C:\\sim\\METER.ini")),
    Case("folder named x.dll: only the final .dll becomes .ini",
         _p(library_names, "C:\\x.dll\\meter.dll", "C:\\x.dll\\meter.csv", "C:\\x.dll\\meter.ini")),
    Case(f"relocated load at {RELOCATED_BASE:#x}: same results", relocated),
]
