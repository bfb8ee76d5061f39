"""The simulator's side: loads the plug-in into an emulated process and
calls its sixteen exports as the 32-bit host does, with the host's records
laid out byte for byte.

Every call is made with ESP mod 16 == `align` at the call instruction. The
host's thread runs its x87 with the control word `fpu_control`: so do the
exports, the process attach (LoadLibrary) and the detach; a thread the
host starts begins with Windows' default, as every new thread does. The
only host memory the plug-in may write is the Handles record during Elapse
and the one panel slot the settings choose (`output_slot`); the process
faults on any other write.
"""

import struct

from errors import DllFault
from process import HOST_RECORDS_BASE, PAGE, X87_CONTROL_DEFAULT, Process
from standins import FaultPlan, Win32Model
from vfs import WindowsFiles

PLUGIN_VERSION = 0x00020000

HANDLES = HOST_RECORDS_BASE
PANEL = HOST_RECORDS_BASE + PAGE
SOUND = HOST_RECORDS_BASE + 2 * PAGE

# Bytes of arguments each export removes: 4 per int32, 20 for VehicleSpec,
# 16 for BeaconData, 52 for Elapse (result pointer, 40-byte VehicleState,
# two array pointers).
ARGUMENT_BYTES = {
    "Load": 0, "Dispose": 0, "GetPluginVersion": 0, "SetVehicleSpec": 20, "Initialize": 4,
    "Elapse": 52, "SetPower": 4, "SetBrake": 4, "SetReverser": 4, "KeyDown": 4, "KeyUp": 4,
    "HornBlow": 4, "DoorOpen": 0, "DoorClose": 0, "SetSignal": 4, "SetBeaconData": 16,
}

# VehicleState: float32 fields by offset; the rest is not read by the plug-in.
VEHICLE_FIELDS = {"speed": 8, "bc": 16, "mr": 20, "er": 24, "bp": 28, "current": 36}


def vehicle_state(**values):
    """A 40-byte VehicleState; fields not named are filled with a pattern
    the plug-in must not pick up."""
    raw = bytearray(b"\x7f\x7f\x7f\x7f" * 10)
    for name, offset in VEHICLE_FIELDS.items():
        struct.pack_into("<f", raw, offset, float(values.get(name, 0.0)))
    return bytes(raw)


class PluginHost:
    def __init__(self, dll_bytes, root, *, align=0, base=None, faults=None,
                 module_path="C:\\sim\\meter.dll", current_dir="C:\\sim", fpu_control=X87_CONTROL_DEFAULT):
        self.align = align
        self.fpu_control = fpu_control
        self.files = WindowsFiles(root, current_dir=current_dir)
        self.model = Win32Model(self.files, module_path=module_path, faults=FaultPlan(faults))
        self.proc = Process.for_run(dll_bytes, self.model, base=base, dll_path=module_path)
        self.proc.host_records = [(HANDLES, HANDLES + 16, "Handles record"), (PANEL, PANEL + 1024, "panel array"),
                                  (SOUND, SOUND + 1024, "sound array")]
        self.output_slot = None      # the panel slot the plug-in may write
        self.panel = [0] * 256
        self.sound = [0] * 256
        self.handles_fill = [0x5A5A5A5A] * 4   # what the result slot holds before Elapse
        self.thread = None           # the host's simulation thread
        self.loaded = False
        self.released = False
        self.instructions = 0    # emulated, counted when the host is released

    def release(self):
        """Gives the emulated process back for reuse; the host is done."""
        if not self.released:
            self.released = True
            self.instructions = self.proc.instructions
            self.proc.release()

    @property
    def heap(self):
        return self.proc.heap

    # -- life ----------------------------------------------------------------------------------

    def load(self):
        self.proc.load(self.align, self.fpu_control)
        self.thread = self.proc.main_thread
        self.loaded = True

    def start_thread(self):
        """A new host thread: the plug-in gets DLL_THREAD_ATTACH on it."""
        return self.proc.start_thread(self.align)

    def end_thread(self, thread):
        self.proc.end_thread(thread, self.align)

    def unload(self):
        self.proc.unload(self.align, self.fpu_control)
        self.loaded = False

    def finish(self):
        """Ends the threads the host started (DLL_THREAD_DETACH each), unloads
        the plug-in and returns what it left behind."""
        for t in self.proc.threads[1:]:
            if t.alive:
                self.end_thread(t)
        self.unload()
        problems = self.model.end_of_case_problems()
        leaks = [b for b in self.heap.live_blocks() if not b.startup]
        if leaks:
            problems.append(f"{len(leaks)} heap block(s) never freed: "
                            + ", ".join(f"#{b.seq} ({b.size} bytes)" for b in leaks[:8]))
        return problems

    # -- the exports -------------------------------------------------------------------------------

    def _call(self, name, args=b"", host_writes=()):
        rva = self.proc.image.exports.get(name)
        if rva is None:
            raise DllFault(f"the DLL does not export {name}")
        if len(args) != ARGUMENT_BYTES[name]:
            raise AssertionError(f"{name}: {len(args)} argument bytes built")
        self.proc.allowed_host_writes = list(host_writes)
        try:
            return self.proc.call(self.thread, self.proc.base + rva, args, ARGUMENT_BYTES[name], self.align,
                                  name, fpu_control=self.fpu_control)
        finally:
            self.proc.allowed_host_writes = []

    def Load(self):
        self._call("Load")

    def Dispose(self):
        self._call("Dispose")

    def GetPluginVersion(self):
        return self._call("GetPluginVersion")

    def SetVehicleSpec(self, values=(5, 4, 3, 2, 1)):
        self._call("SetVehicleSpec", struct.pack("<5i", *values))

    def Initialize(self, brake=0):
        self._call("Initialize", struct.pack("<i", brake))

    def SetPower(self, notch):
        self._call("SetPower", struct.pack("<i", notch))

    def SetBrake(self, notch):
        self._call("SetBrake", struct.pack("<i", notch))

    def SetReverser(self, position):
        self._call("SetReverser", struct.pack("<i", position))

    def KeyDown(self, key):
        self._call("KeyDown", struct.pack("<i", key))

    def KeyUp(self, key):
        self._call("KeyUp", struct.pack("<i", key))

    def HornBlow(self, horn):
        self._call("HornBlow", struct.pack("<i", horn))

    def DoorOpen(self):
        self._call("DoorOpen")

    def DoorClose(self):
        self._call("DoorClose")

    def SetSignal(self, signal):
        self._call("SetSignal", struct.pack("<i", signal))

    def SetBeaconData(self, values=(1, 2, 3, 4)):
        self._call("SetBeaconData", struct.pack("<4i", *values))

    def Elapse(self, **vehicle):
        """One frame. Returns the four int32 of the Handles record; the
        host's arrays are in self.panel and self.sound afterwards."""
        uc = self.proc.uc
        uc.mem_write(HANDLES, struct.pack("<4I", *(v & 0xFFFFFFFF for v in self.handles_fill)))
        uc.mem_write(PANEL, struct.pack("<256i", *self.panel))
        uc.mem_write(SOUND, struct.pack("<256i", *self.sound))
        writes = [(HANDLES, HANDLES + 16)]
        if self.output_slot is not None and 0 <= self.output_slot <= 255:
            writes.append((PANEL + 4 * self.output_slot, PANEL + 4 * self.output_slot + 4))
        args = struct.pack("<I", HANDLES) + vehicle_state(**vehicle) + struct.pack("<II", PANEL, SOUND)
        eax = self._call("Elapse", args, writes)
        if eax != HANDLES:
            raise DllFault(f"Elapse returned {eax:#x} in EAX, not the result pointer {HANDLES:#x}")
        self.panel = list(struct.unpack("<256i", uc.mem_read(PANEL, 1024)))
        return list(struct.unpack("<4i", uc.mem_read(HANDLES, 16)))

    def output(self, **vehicle):
        """One frame; the value in the output slot."""
        self.Elapse(**vehicle)
        return self.panel[self.output_slot]
