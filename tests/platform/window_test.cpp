// SPDX-License-Identifier: MIT
#include "platform/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using platform::CallWindowProcA;
using platform::CreateWindowHandle;
using platform::DestroyWindowHandle;
using platform::DispatchPostedMessages;
using platform::GetWindowProc;
using platform::GWL_WNDPROC;
using platform::HWND;
using platform::LONG_PTR;
using platform::LPARAM;
using platform::LRESULT;
using platform::PostMessageA;
using platform::SetWindowLongA;
using platform::UINT;
using platform::WNDPROC;
using platform::WPARAM;

struct Delivery {
    int procedure;  // which of the test procedures got it
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Window procedures are plain function pointers, so what they see goes to test-wide state; the
// fixture clears it.
std::vector<Delivery>& deliveries() {
    static std::vector<Delivery> all;
    return all;
}

// Runs inside a procedure, after the delivery has been recorded.
std::function<void(const Delivery&)>& duringDelivery() {
    static std::function<void(const Delivery&)> hook;
    return hook;
}

template <int kId>
LRESULT procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const Delivery d{kId, window, message, wParam, lParam};
    deliveries().push_back(d);
    if (duringDelivery()) {
        duringDelivery()(d);
    }
    return kId * 1000 + static_cast<LRESULT>(message);
}

constexpr WNDPROC kFirst = &procedure<1>;
constexpr WNDPROC kSecond = &procedure<2>;

LONG_PTR asLong(WNDPROC proc) {
    return reinterpret_cast<LONG_PTR>(proc);
}

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override { reset(); }
    void TearDown() override {
        for (const HWND w : created_) {
            DestroyWindowHandle(w);
        }
        reset();
    }

    HWND create(WNDPROC proc = kFirst) {
        const HWND w = CreateWindowHandle(proc);
        created_.push_back(w);
        return w;
    }

  private:
    static void reset() {
        platform::SetMessageWakeup({});
        duringDelivery() = nullptr;
        while (DispatchPostedMessages() > 0) {
        }
        deliveries().clear();
    }
    std::vector<HWND> created_;
};

TEST_F(WindowTest, HandlesAreNonZeroDistinctAndNeverReused) {
    const HWND a = create();
    const HWND b = create();
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    ASSERT_TRUE(DestroyWindowHandle(a));
    EXPECT_FALSE(DestroyWindowHandle(a));
    const HWND c = create();
    EXPECT_NE(c, a);
    EXPECT_EQ(GetWindowProc(a), nullptr);
    EXPECT_EQ(CreateWindowHandle(nullptr), 0u);
}

TEST_F(WindowTest, SubclassInstallsAndRestoresTheProcedure) {
    const HWND w = create(kFirst);
    ASSERT_EQ(GetWindowProc(w), kFirst);

    const LONG_PTR previous = SetWindowLongA(w, GWL_WNDPROC, asLong(kSecond));
    EXPECT_EQ(previous, asLong(kFirst));
    EXPECT_EQ(GetWindowProc(w), kSecond);

    // The subclass chains to what it replaced.
    const auto original = reinterpret_cast<WNDPROC>(previous);
    EXPECT_EQ(CallWindowProcA(original, w, 7, 8, -9), 1007);
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(deliveries()[0].procedure, 1);
    EXPECT_EQ(deliveries()[0].wParam, 8u);
    EXPECT_EQ(deliveries()[0].lParam, -9);
    EXPECT_EQ(CallWindowProcA(nullptr, w, 7, 8, 9), 0);

    EXPECT_EQ(SetWindowLongA(w, GWL_WNDPROC, previous), asLong(kSecond));
    EXPECT_EQ(GetWindowProc(w), kFirst);
}

TEST_F(WindowTest, SetWindowLongRefusesWithoutChangingAnything) {
    const HWND w = create(kFirst);
    const HWND gone = create(kFirst);
    ASSERT_TRUE(DestroyWindowHandle(gone));
    struct Case {
        const char* what;
        HWND window;
        int index;
        LONG_PTR value;
    };
    const Case cases[] = {
        {"unknown handle", 0xFFFFFF00u, GWL_WNDPROC, asLong(kSecond)},
        {"null handle", 0, GWL_WNDPROC, asLong(kSecond)},
        {"destroyed window", gone, GWL_WNDPROC, asLong(kSecond)},
        {"other index", w, -21, asLong(kSecond)},
        {"null procedure", w, GWL_WNDPROC, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetWindowLongA(c.window, c.index, c.value), 0) << c.what;
        EXPECT_EQ(GetWindowProc(w), kFirst) << c.what;
    }
    EXPECT_EQ(GetWindowProc(gone), nullptr);
}

TEST_F(WindowTest, DispatchDeliversInPostingOrderToTheCurrentProcedure) {
    const HWND a = create(kFirst);
    const HWND b = create(kFirst);
    int payload = 0;
    const auto pointer = reinterpret_cast<LPARAM>(&payload);
    ASSERT_TRUE(PostMessageA(a, 1, 10, pointer));
    ASSERT_TRUE(PostMessageA(b, 2, 20, -1));
    ASSERT_TRUE(PostMessageA(a, 3, ~WPARAM{0}, 0));
    // Swapped after posting: the procedure is chosen when the message is delivered.
    SetWindowLongA(a, GWL_WNDPROC, asLong(kSecond));

    EXPECT_EQ(DispatchPostedMessages(), 3u);
    ASSERT_EQ(deliveries().size(), 3u);
    EXPECT_EQ(deliveries()[0].procedure, 2);
    EXPECT_EQ(deliveries()[0].window, a);
    EXPECT_EQ(deliveries()[0].message, 1u);
    EXPECT_EQ(reinterpret_cast<int*>(deliveries()[0].lParam), &payload);
    EXPECT_EQ(deliveries()[1].procedure, 1);
    EXPECT_EQ(deliveries()[1].window, b);
    EXPECT_EQ(deliveries()[1].lParam, -1);
    EXPECT_EQ(deliveries()[2].message, 3u);
    EXPECT_EQ(deliveries()[2].wParam, ~WPARAM{0});
    EXPECT_EQ(DispatchPostedMessages(), 0u);
}

TEST_F(WindowTest, MessagesForDestroyedWindowsAreDroppedAndPostingToThemFails) {
    const HWND keep = create();
    const HWND doomed = create();
    ASSERT_TRUE(PostMessageA(doomed, 1, 0, 0));
    ASSERT_TRUE(PostMessageA(keep, 2, 0, 0));
    ASSERT_TRUE(PostMessageA(doomed, 3, 0, 0));
    ASSERT_TRUE(DestroyWindowHandle(doomed));

    EXPECT_FALSE(PostMessageA(doomed, 4, 0, 0));
    EXPECT_FALSE(PostMessageA(0, 4, 0, 0));
    EXPECT_FALSE(PostMessageA(0xFFFFFF00u, 4, 0, 0));

    EXPECT_EQ(DispatchPostedMessages(), 1u);
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(deliveries()[0].window, keep);
    EXPECT_EQ(deliveries()[0].message, 2u);
}

TEST_F(WindowTest, ProceduresMayPostDestroyAndSubclassDuringDispatch) {
    const HWND a = create(kFirst);
    const HWND b = create(kFirst);
    duringDelivery() = [&](const Delivery& d) {
        if (d.message == 1) {
            // Re-posting must not keep this dispatch going; destroying b drops its queued
            // message; a swap takes effect for a's next message.
            EXPECT_TRUE(PostMessageA(a, 100, 0, 0));
            EXPECT_TRUE(DestroyWindowHandle(b));
            EXPECT_EQ(SetWindowLongA(a, GWL_WNDPROC, asLong(kSecond)), asLong(kFirst));
        }
    };
    ASSERT_TRUE(PostMessageA(a, 1, 0, 0));
    ASSERT_TRUE(PostMessageA(b, 2, 0, 0));
    ASSERT_TRUE(PostMessageA(a, 3, 0, 0));

    EXPECT_EQ(DispatchPostedMessages(), 2u);
    ASSERT_EQ(deliveries().size(), 2u);
    EXPECT_EQ(deliveries()[0].message, 1u);
    EXPECT_EQ(deliveries()[1].message, 3u);
    EXPECT_EQ(deliveries()[1].procedure, 2);

    duringDelivery() = nullptr;
    EXPECT_EQ(DispatchPostedMessages(), 1u);
    EXPECT_EQ(deliveries().back().message, 100u);
}

TEST_F(WindowTest, NestedDispatchKeepsTheOrder) {
    const HWND w = create();
    bool nested = false;
    duringDelivery() = [&](const Delivery& d) {
        if (d.message == 1 && !nested) {
            nested = true;
            DispatchPostedMessages();
        }
    };
    for (UINT m = 1; m <= 4; ++m) {
        ASSERT_TRUE(PostMessageA(w, m, 0, 0));
    }
    DispatchPostedMessages();
    ASSERT_EQ(deliveries().size(), 4u);
    for (UINT m = 1; m <= 4; ++m) {
        EXPECT_EQ(deliveries()[m - 1].message, m);
    }
}

TEST_F(WindowTest, WaitReportsWhetherMessagesArePending) {
    const HWND w = create();
    EXPECT_FALSE(platform::WaitForPostedMessages(std::chrono::milliseconds(0)));
    EXPECT_FALSE(platform::WaitForPostedMessages(std::chrono::milliseconds(-5)));
    ASSERT_TRUE(PostMessageA(w, 1, 0, 0));
    EXPECT_TRUE(platform::WaitForPostedMessages(std::chrono::milliseconds(0)));
    DispatchPostedMessages();
    EXPECT_FALSE(platform::WaitForPostedMessages(std::chrono::milliseconds(0)));
}

TEST_F(WindowTest, WakeupOncePerBatchOnThePostingThread) {
    const HWND w = create();
    std::atomic<int> wakeups{0};
    std::atomic<bool> onUiThread{false};
    const std::thread::id ui = std::this_thread::get_id();
    platform::SetMessageWakeup([&] {
        wakeups.fetch_add(1, std::memory_order_relaxed);
        onUiThread.store(std::this_thread::get_id() == ui, std::memory_order_relaxed);
    });

    std::thread poster([&] {
        for (UINT m = 0; m < 3; ++m) {
            PostMessageA(w, m, 0, 0);
        }
    });
    poster.join();
    EXPECT_EQ(wakeups.load(), 1);
    EXPECT_FALSE(onUiThread.load());

    // A message posted by a procedure during a dispatch starts the next batch.
    duringDelivery() = [&](const Delivery& d) {
        if (d.message == 0) {
            PostMessageA(w, 50, 0, 0);
        }
    };
    EXPECT_EQ(DispatchPostedMessages(), 3u);
    EXPECT_EQ(wakeups.load(), 2);
    EXPECT_EQ(DispatchPostedMessages(), 1u);

    ASSERT_TRUE(PostMessageA(w, 60, 0, 0));
    EXPECT_EQ(wakeups.load(), 3);

    // Removed: no more calls. Registered with messages waiting: called at once.
    platform::SetMessageWakeup({});
    ASSERT_TRUE(PostMessageA(w, 61, 0, 0));
    EXPECT_EQ(wakeups.load(), 3);
    int late = 0;
    platform::SetMessageWakeup([&late] { ++late; });
    EXPECT_EQ(late, 1);
    platform::SetMessageWakeup({});
}

// Several threads post while the user-interface thread waits and dispatches: nothing is lost,
// duplicated or reordered within one thread's messages.
TEST_F(WindowTest, PostingFromOtherThreads) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    const HWND w = create();
    std::atomic<int> wakeups{0};
    platform::SetMessageWakeup([&] { wakeups.fetch_add(1, std::memory_order_relaxed); });

    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([w, t] {
            for (int i = 0; i < kPerThread; ++i) {
                EXPECT_TRUE(PostMessageA(w, static_cast<UINT>(t), static_cast<WPARAM>(i), 0));
            }
        });
    }
    int dispatches = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (deliveries().size() < std::size_t{kThreads * kPerThread} &&
           std::chrono::steady_clock::now() < giveUp) {
        platform::WaitForPostedMessages(std::chrono::milliseconds(50));
        DispatchPostedMessages();
        ++dispatches;
    }
    for (std::thread& p : posters) {
        p.join();
    }
    DispatchPostedMessages();
    ++dispatches;

    ASSERT_EQ(deliveries().size(), std::size_t{kThreads * kPerThread});
    std::vector<WPARAM> next(kThreads, 0);
    for (const Delivery& d : deliveries()) {
        ASSERT_LT(d.message, static_cast<UINT>(kThreads));
        EXPECT_EQ(d.wParam, next[d.message]) << "thread " << d.message;
        next[d.message] = d.wParam + 1;
    }
    // One wake-up per batch: a batch ends only when a dispatch takes it.
    EXPECT_GE(wakeups.load(), 1);
    EXPECT_LE(wakeups.load(), dispatches + 1);
}

}  // namespace
