"""The two ways an emulated run can stop short."""


class DllFault(Exception):
    """The DLL did something a 32-bit Windows host would not survive or must
    not see: a bad memory access, a broken calling convention, a heap error,
    a wait that never ends, a write into the host's memory."""


class Unmodelled(Exception):
    """The DLL asked for something this emulated process does not model (an
    import without a stand-in, an unsupported argument). Not a verdict on
    the DLL, but the case cannot go on."""
