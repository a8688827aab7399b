/*
 * Checks how the end of a function run in a child process is reported: by its return value, an
 * uncaught exception, a signal or a timeout. A table lists these endings for one parameterised
 * test. Two more tests check that the child's writes stay out of the parent's memory and that an
 * address-space limit takes effect.
 */
#include "platform/KeIsolated.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace
{
using namespace std::chrono_literals;

struct IsolatedCase
{
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    int (*body)();
    EKeIsolatedResult expected;
};

const IsolatedCase kCases[] = {
    {"ReturnsZero", [] { return 0; }, EKeIsolatedResult::Ok},
    {"ReturnsOne", [] { return 1; }, EKeIsolatedResult::Failed},
    {"Throws", []() -> int { throw 1; }, EKeIsolatedResult::Failed},
    {"Segfaults", [] { return std::raise(SIGSEGV); }, EKeIsolatedResult::Crashed},
    {"Aborts", []() -> int { std::abort(); }, EKeIsolatedResult::Crashed},
    {"Hangs",
     []
     {
         for (;;)
             std::this_thread::sleep_for(1s);
         // Never reached, but without it the lambda would return void and not convert to int
         // (*)().
         return 0;
     },
     EKeIsolatedResult::TimedOut},
};

class Isolated : public ::testing::TestWithParam<IsolatedCase>
{
};

TEST_P(Isolated, ReportsHowTheChildEnded)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(keRunIsolated(GetParam().body, {.time = 300ms}), GetParam().expected);
    // With a limit of 300 ms, even the hanging child must be given up well within this bound.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

INSTANTIATE_TEST_SUITE_P(Children, Isolated, ::testing::ValuesIn(kCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(IsolatedChild, SeesTheParentsMemoryButCannotChangeIt)
{
    int value = 7;
    EXPECT_EQ(keRunIsolated(
                  [&]
                  {
                      value = 8;
                      // A child that did not see its own write would return 1 and be reported as
                      // Failed.
                      return value == 8 ? 0 : 1;
                  },
                  {}),
              EKeIsolatedResult::Ok);
    EXPECT_EQ(value, 7);
}

TEST(IsolatedChild, RunsOutOfAddressSpace)
{
    if (!keCanLimitIsolatedAddressSpace())
        GTEST_SKIP() << "no address-space limit under AddressSanitizer";
    // Reserved, barely touched: a gigabyte costs no time without the limit.
    // The pointer escapes so the compiler cannot drop the allocation.
    const auto allocate = []
    {
        const std::unique_ptr<char[]> big(new char[size_t{1} << 30]);
        static char* volatile escaped = nullptr;
        escaped = big.get();
        escaped[12345] = 1;
        return 0;
    };
    // The same gigabyte must succeed without a limit, so the failure below can only come from the
    // 256 MiB limit.
    EXPECT_EQ(keRunIsolated(allocate, {}), EKeIsolatedResult::Ok);
    // operator new throws bad_alloc, which ends the child with a failure.
    EXPECT_NE(keRunIsolated(allocate, {.addressSpaceBytes = uint64_t{256} << 20}),
              EKeIsolatedResult::Ok);
}
} // namespace
