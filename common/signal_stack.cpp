/*
 * Gives a thread a mapped alternate signal stack and ties its release to the thread's end.
 * ensure_signal_stack leaves an already enabled stack as it is; otherwise it maps one, registers
 * it and records it in t_signal_stack, whose destructor undoes both steps.
 */
#include "common/signal_stack.hpp"

#include <signal.h>
#include <sys/mman.h>

#include <cstddef>

namespace halvo::common {

namespace {

// The crash handler formats one short line on it; 64 KiB leave ample room.
constexpr std::size_t kSignalStackBytes = 64 * 1024;

struct ThreadSignalStack {
    void* memory = nullptr;
    ~ThreadSignalStack() {
        if (!memory) return;
        // Disabled before the unmapping, so the kernel never keeps the address of memory that is
        // gone.
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(memory, kSignalStackBytes);
    }
};

thread_local ThreadSignalStack t_signal_stack;

}  // namespace

void ensure_signal_stack() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    void* memory = ::mmap(nullptr, kSignalStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                          -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kSignalStackBytes;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(memory, kSignalStackBytes);
        return;
    }
    t_signal_stack.memory = memory;
}

}  // namespace halvo::common
