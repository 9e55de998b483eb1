#include "PortBridge.h"

#include <signal.h>
#include <sys/ptrace.h>

#include <algorithm>
#include <cstdio>

namespace emu {

namespace {

constexpr size_t kCodeWindow = 16;
constexpr uint64_t kPage = 4096;

}  // namespace

const PortInstruction* PortBridge::decode(Tracee& child, uint64_t address) {
    if (auto known = decoded_.find(address); known != decoded_.end()) return &known->second;
    uint8_t code[kCodeWindow] = {};
    // The window may run into an unmapped page: read to the page end, then try the rest.
    const size_t first = std::min<uint64_t>(kCodeWindow, kPage - address % kPage);
    if (!child.read(address, code, first)) {
        error_ = "cannot read the program's code at the stopped address";
        return nullptr;
    }
    size_t size = first;
    if (first < kCodeWindow && child.read(address + first, code + first, kCodeWindow - first)) size = kCodeWindow;
    const DecodedPort decoded = decode_port_instruction(code, size, !child.i386());
    if (!decoded.ok) {
        char where[32];
        std::snprintf(where, sizeof where, " at 0x%llx", static_cast<unsigned long long>(address));
        error_ = decoded.error + where;
        return nullptr;
    }
    return &decoded_.emplace(address, decoded.instruction).first->second;
}

PortBridge::Result PortBridge::carry_out(Tracee& child) {
    // A port instruction without the grant raises a general protection
    // fault, which the kernel reports as SI_KERNEL; page faults and signals
    // sent by someone else carry other codes.
    siginfo_t info{};
    if (ptrace(PTRACE_GETSIGINFO, child.pid(), nullptr, &info) != 0 || info.si_code != SI_KERNEL)
        return Result::NotPortFault;
    user_regs_struct& regs = child.regs();
    const PortInstruction* instruction = decode(child, regs.rip);
    if (!instruction) return Result::Unsupported;
    const unsigned port = instruction->port_in_dx ? static_cast<unsigned>(regs.rdx & 0xFFFF) : instruction->immediate;
    last_port_ = port;
    for (int k = 0; k < instruction->width; ++k)
        if (!bus_.granted(static_cast<unsigned short>(port + k))) return Result::NoGrant;
    if (instruction->out) {
        for (int k = 0; k < instruction->width; ++k)
            bus_.out(static_cast<unsigned short>(port + k), static_cast<unsigned char>(regs.rax >> (8 * k)));
    } else {
        uint64_t value = 0;
        for (int k = 0; k < instruction->width; ++k)
            value |= static_cast<uint64_t>(bus_.in(static_cast<unsigned short>(port + k))) << (8 * k);
        // AL and AX keep the rest of the register; a 32-bit result clears the upper half.
        if (instruction->width == 4) regs.rax = value;
        else regs.rax = (regs.rax & ~((uint64_t{1} << (8 * instruction->width)) - 1)) | value;
    }
    regs.rip += instruction->length;
    child.changed();
    return Result::Done;
}

}  // namespace emu
