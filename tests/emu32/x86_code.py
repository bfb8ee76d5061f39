"""What the process needs to know about the DLL's x86 code, found with
capstone: how many instructions a basic block holds (for the count in the
summary), and which instructions need a 16-byte-aligned memory operand.

The CPU emulator does not raise #GP for a misaligned `movaps` or `addpd
xmm, m128` as a real processor does, so each such instruction gets a hook
that computes its address and reports a misaligned one as a fault. That is
how code that assumes a 16-byte-aligned stack is caught: a 32-bit host only
guarantees 4.
"""

import ctypes

import capstone
from capstone import x86_const as cs_x86
from unicorn import UC_HOOK_BLOCK, UC_HOOK_CODE
from unicorn import unicorn as uc_binding
from unicorn import x86_const as uc_x86

import pe_image
from errors import DllFault

_md = capstone.Cs(capstone.CS_ARCH_X86, capstone.CS_MODE_32)
_md_detail = capstone.Cs(capstone.CS_ARCH_X86, capstone.CS_MODE_32)
_md_detail.detail = True

# Legacy SSE instructions that accept any alignment for a 16-byte operand,
# and those whose memory operand is narrower than capstone 4 reports
# ("comisd xmm0, xmmword ptr [esi]" reads 8 bytes): scalar ones end in
# "ss" or "sd".
_NO_ALIGNMENT = {"movups", "movupd", "movdqu", "lddqu", "maskmovdqu", "cvtdq2pd", "cvtps2pd", "movlps",
                 "movhps", "movlpd", "movhpd", "movq", "movd", "movddup", "pinsrw", "pextrw", "cvtpi2ps",
                 "cvtpi2pd"}

_block_caches = {}
_aligned_sites = {}


def block_cache(dll_bytes):
    """Instruction counts of basic blocks, shared by every process of the
    same DLL: {(address - base, size): count}."""
    return _block_caches.setdefault(pe_image.content_key(dll_bytes), {})


def count_instructions(code, address):
    return sum(1 for _ in _md.disasm_lite(code, address))


def add_block_tally(uc, tally):
    """A hook counting each basic block run into tally[address << 16 | size].

    It runs for every block, so it is registered as a bare ctypes callback:
    the binding's own hook_add wraps each call in two more Python frames,
    which doubles the cost of a run that throws an exception (millions of
    instructions in the unwinder). Falls back to hook_add where the
    binding's internals differ."""
    def tally_block(handle, address, size, user_data, get=tally.get):
        key = address << 16 | size
        tally[key] = get(key, 0) + 1

    try:
        callback = uc_binding.UC_HOOK_CODE_CB(tally_block)
        handle = uc_binding.uc_hook_h()
        status = uc_binding._uc.uc_hook_add(uc._uch, ctypes.byref(handle), UC_HOOK_BLOCK, callback, None,
                                            ctypes.c_uint64(1), ctypes.c_uint64(0))
        if status == 0:
            return callback  # keep it alive as long as the hook
    except AttributeError:
        pass
    return uc.hook_add(UC_HOOK_BLOCK, lambda uc_, address, size, _: tally_block(None, address, size, None))


def aligned_operand_sites(image):
    """[(rva, base reg, index reg, scale, disp, text)] for every instruction
    of the executable sections that needs a 16-byte-aligned operand."""
    key = pe_image.content_key(image.data)
    if key in _aligned_sites:
        return _aligned_sites[key]
    sites = []
    for s in image.sections:
        if not s.executable:
            continue
        code = image.read_rva(s.rva, s.virtual_size)
        va = image.image_base + s.rva
        for addr, size, mnemonic, op_str in _md.disasm_lite(code, va):
            if ("xmmword ptr" not in op_str or mnemonic in _NO_ALIGNMENT or mnemonic.startswith("v")
                    or mnemonic.endswith(("ss", "sd"))):
                continue
            insn = next(_md_detail.disasm(code[addr - va:addr - va + size], addr))
            for op in insn.operands:
                if op.type == cs_x86.X86_OP_MEM and op.size == 16:
                    m = op.mem
                    base = insn.reg_name(m.base) if m.base else None
                    index = insn.reg_name(m.index) if m.index else None
                    sites.append((addr - image.image_base, base, index, m.scale, m.disp,
                                  f"{mnemonic} {op_str}"))
    _aligned_sites[key] = sites
    return sites


def _uc_reg(name):
    return getattr(uc_x86, "UC_X86_REG_" + name.upper())


def install_checks(proc):
    """One code hook per aligned-operand instruction of the loaded image."""
    base = proc.base
    for rva, basereg, index, scale, disp, text in aligned_operand_sites(proc.image):
        regs = (_uc_reg(basereg) if basereg else None, _uc_reg(index) if index else None)

        def check(uc, address, size, _, regs=regs, scale=scale, disp=disp, text=text):
            ea = disp
            if regs[0] is not None:
                ea += uc.reg_read(regs[0])
            if regs[1] is not None:
                ea += uc.reg_read(regs[1]) * scale
            ea &= 0xFFFFFFFF
            if ea % 16:
                raise DllFault(f"misaligned 16-byte SSE operand: `{text}` at {proc.where(address)} "
                               f"addresses {ea:#x} (ESP {uc.reg_read(uc_x86.UC_X86_REG_ESP):#x}); "
                               "a real CPU raises #GP here")

        proc.uc.hook_add(UC_HOOK_CODE, check, begin=base + rva, end=base + rva)
