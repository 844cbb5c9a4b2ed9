// The memory kept aside for the out-of-memory error is given back by the
// new-handler of whichever thread runs out first; threads that run out at
// the same moment must each get their bad_alloc, and the reserve must be
// given back once.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <thread>
#include <vector>

#include "platform/memory_reserve.h"

namespace {

TEST(MemoryReserve, ThreadsThatRunOutAtOnceEachGetBadAlloc) {
    constexpr int kThreads = 8;
    for (int round = 0; round < 50; ++round) {
        ASSERT_TRUE(koble::ReserveMemoryForErrors());
        const std::new_handler handler = std::get_new_handler();
        ASSERT_NE(handler, nullptr);
        std::atomic<int> waiting{kThreads};
        std::atomic<int> caught{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                // All start together, as workers that fail on one shortage.
                waiting.fetch_sub(1);
                while (waiting.load() > 0) std::this_thread::yield();
                try {
                    handler();
                } catch (const std::bad_alloc&) {
                    caught.fetch_add(1);
                }
            });
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(caught.load(), kThreads);
        // Given back: later shortages fail at once, without a handler.
        EXPECT_EQ(std::get_new_handler(), nullptr);
    }
}

}  // namespace
