// 32-bit Windows: the maker's library uses __stdcall, where the callee takes
// its arguments off the stack. A caller of the wrong convention passes the
// same arguments but leaves the stack pointer off by their size at every call,
// which corrupts the caller's frame. A small probe makes the calls as either
// kind of caller would and measures the stack pointer instead of suffering it.

#include "device/DeviceLibrary.h"
#include "device/EntryPoints.h"
#include "support/LoaderProbe.h"
#include "support/SimTrace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

using device::DeviceLibrary;
using device::DeviceRef;

// Pushes count argument words right to left, calls fn and, for a __cdecl
// caller, removes the arguments again. Stores in stackShift how far the stack
// pointer then is from where it was before the pushes (0 when caller and
// callee agree) and puts it back, so that nothing else is disturbed.
extern "C" std::int32_t probeCall(const void* fn, const std::uint32_t* args, std::uint32_t count,
                                  std::uint32_t callerCleansUp, std::int32_t* stackShift);

asm(R"(
    .text
    .globl _probeCall
_probeCall:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
    movl %esp, %edi
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%esi,%ecx,4)
    jmp 1b
2:  call *8(%ebp)
    cmpl $0, 20(%ebp)
    je 3f
    movl 16(%ebp), %ecx
    leal (%esp,%ecx,4), %esp
3:  movl %esp, %edx
    subl %edi, %edx
    movl 24(%ebp), %ecx
    movl %edx, (%ecx)
    movl %edi, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

namespace {

// The binding calls through __stdcall types; the probe shows that this is
// what the library's exports expect.
using StdcallSetISink = std::int32_t(__attribute__((stdcall)) *)(DeviceRef*, std::uint8_t,
                                                                 std::uint8_t, std::uint8_t);
using CdeclSetISink = std::int32_t (*)(DeviceRef*, std::uint8_t, std::uint8_t, std::uint8_t);
static_assert(std::is_same_v<device::SetISinkFn, StdcallSetISink>);
static_assert(!std::is_same_v<device::SetISinkFn, CdeclSetISink>);

struct Caller {
    const char* convention;
    bool cleansUp;
};

constexpr Caller Callers[] = {{"__stdcall", false}, {"__cdecl", true}};

// Every entry point with argument values distinct from each other, so that a
// shifted or swapped argument shows in the trace. Pointer-sized words: the
// reference's address is filled in per call.
struct EntryCall {
    const char* entry;
    bool takesRef;
    std::vector<std::uint32_t> values;
    const char* traced;
};

const EntryCall EntryCalls[] = {
    {"InitJovLibraries", false, {}, "InitJovLibraries()"},
    {"OpenFirstJovDevice", true, {}, "OpenFirstJovDevice()"},
    {"SetISink", true, {3, 6, 9}, "SetISink(3,6,9)"},
    {"SetDataBit", true, {5, 2, static_cast<std::uint32_t>(-7)}, "SetDataBit(5,2,-7)"},
    {"CloseJovDevice", true, {}, "CloseJovDevice()"},
};

class CallingConventionTest : public testing::TestWithParam<Caller> {};

TEST_P(CallingConventionTest, EveryEntryPointGetsItsArgumentsAndOnlyStdcallKeepsTheStack) {
    testsupport::SimTrace trace;
    DeviceRef ref;
    ASSERT_EQ(DeviceLibrary::InitJovLibraries(), 0); // loads the library
    std::size_t lines = 1;

    for (const EntryCall& call : EntryCalls) {
        SCOPED_TRACE(call.entry);
        const void* fn = testsupport::loadedSymbol(DeviceLibrary::fileName(), call.entry);
        ASSERT_NE(fn, nullptr);
        std::vector<std::uint32_t> args;
        if (call.takesRef) {
            args.push_back(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&ref)));
        }
        args.insert(args.end(), call.values.begin(), call.values.end());

        std::int32_t shift = -1;
        const std::int32_t result = probeCall(
            fn, args.data(), static_cast<std::uint32_t>(args.size()), GetParam().cleansUp, &shift);

        // The arguments arrive either way: the conventions differ only in
        // who takes them off the stack.
        EXPECT_EQ(result, 0);
        const auto calls = trace.calls();
        ASSERT_EQ(calls.size(), ++lines);
        EXPECT_EQ(calls.back().signature(), call.traced);
        if (call.takesRef) {
            EXPECT_EQ(calls.back().ref, testsupport::traceAddress(&ref));
        }
        // The exports take their arguments off the stack themselves; a caller
        // that does it again is left that many bytes off.
        const auto argumentBytes = static_cast<std::int32_t>(4 * args.size());
        EXPECT_EQ(shift, GetParam().cleansUp ? argumentBytes : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Callers, CallingConventionTest, testing::ValuesIn(Callers),
                         [](const auto& param) {
                             return std::string(param.param.convention + 2); // no "__"
                         });

} // namespace
