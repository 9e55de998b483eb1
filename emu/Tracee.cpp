/*
 * Gives access to the registers and memory of a stopped child. The registers are fetched once into
 * a cache; skip_syscall and other writers edit that cache and mark it changed, and flush() has to
 * run before the child resumes or the edits are lost. Memory is read and written directly and
 * never touches the cache.
 */
#include "Tracee.h"

#include <sys/ptrace.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace emu {

namespace {

constexpr uint64_t kPage = 4096;

[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string(what) + " of the traced program failed: " + std::strerror(errno));
}

}  // namespace

user_regs_struct& Tracee::regs() {
    if (!loaded_) {
        if (ptrace(PTRACE_GETREGS, pid_, nullptr, &regs_) != 0) fail("reading the registers");
        loaded_ = true;
    }
    return regs_;
}

void Tracee::flush() {
    if (dirty_ && ptrace(PTRACE_SETREGS, pid_, nullptr, &regs_) != 0) fail("writing the registers");
    loaded_ = dirty_ = false;
}

uint64_t Tracee::arg(int index, bool i386_table) {
    const user_regs_struct& r = regs();
    // The index runs from 0 to 5 in both tables and is not checked. Here the cast keeps the low 32
    // bits, so an argument of -1 comes back as 0xffffffff.
    if (i386_table) {
        const unsigned long long args[] = {r.rbx, r.rcx, r.rdx, r.rsi, r.rdi, r.rbp};
        return static_cast<uint32_t>(args[index]);
    }
    // The fourth argument is in r10, because the syscall instruction itself overwrites rcx.
    const unsigned long long args[] = {r.rdi, r.rsi, r.rdx, r.r10, r.r8, r.r9};
    return args[index];
}

void Tracee::skip_syscall(long result) {
    // At a seccomp stop, system-call number -1 skips the call; the kernel
    // then leaves the result register as the tracer wrote it.
    user_regs_struct& r = regs();
    r.orig_rax = static_cast<unsigned long long>(-1LL);
    // An i386 child gets -2 as 0xfffffffe with the upper half clear; a 64-bit child gets it
    // sign-extended.
    r.rax = i386_ ? static_cast<uint32_t>(result) : static_cast<unsigned long long>(result);
    changed();
}

bool Tracee::read(uint64_t address, void* into, size_t size) {
    iovec local{into, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    return process_vm_readv(pid_, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

bool Tracee::write(uint64_t address, const void* from, size_t size) {
    iovec local{const_cast<void*>(from), size};
    iovec remote{reinterpret_cast<void*>(address), size};
    if (process_vm_writev(pid_, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size)) return true;
    // Read-only mappings refuse process_vm_writev; ptrace writes word by word as a debugger does.
    const auto* bytes = static_cast<const unsigned char*>(from);
    for (size_t done = 0; done < size;) {
        // With address 0x1003 and size 7, the first pass fetches the word at 0x1000 and replaces
        // its bytes 3 to 7, the second the word at 0x1008 and its bytes 0 and 1. Fetching first
        // keeps the neighbouring bytes.
        const uint64_t word_at = (address + done) & ~uint64_t{7};
        // A word of -1 is valid data, so only errno can tell a failed peek.
        errno = 0;
        long word = ptrace(PTRACE_PEEKDATA, pid_, reinterpret_cast<void*>(word_at), nullptr);
        if (errno != 0) return false;
        auto* word_bytes = reinterpret_cast<unsigned char*>(&word);
        for (size_t k = (address + done) - word_at; k < 8 && done < size; ++k) word_bytes[k] = bytes[done++];
        if (ptrace(PTRACE_POKEDATA, pid_, reinterpret_cast<void*>(word_at), reinterpret_cast<void*>(word)) != 0)
            return false;
    }
    return true;
}

std::optional<std::string> Tracee::read_string(uint64_t address, size_t limit) {
    std::string text;
    while (text.size() < limit) {
        // One page at a time: the string may end just before an unmapped one.
        const size_t chunk = std::min<uint64_t>(kPage - (address % kPage), limit - text.size());
        char buffer[kPage];
        if (!read(address, buffer, chunk)) return std::nullopt;
        const void* end = std::memchr(buffer, 0, chunk);
        if (end) return text.append(buffer, static_cast<const char*>(end) - buffer);
        text.append(buffer, chunk);
        address += chunk;
    }
    // With no NUL within the limit, the text comes back cut at the limit.
    return text;
}

}  // namespace emu
