// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/export.h"

namespace platform {

// Windows are no more than a handle and a window procedure: the engine subclasses a window by
// swapping its procedure and receives the wave-input notifications as posted messages. Nothing is
// drawn here; the toolkit that owns the real window drains the message queue on its own thread.
//
// Threads: PostMessageA may be called from any thread. Everything else belongs to the
// user-interface thread (it is safe from other threads too, but window procedures only ever run
// on the thread that calls DispatchPostedMessages).

using HWND = std::uint32_t;
using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LONG_PTR = std::intptr_t;

// Message parameters are pointer-sized, so a message can carry the address of a buffer header.
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// The calling convention of window procedures; the platform's own one has none of its own.
#define PLATFORM_CALLBACK

// The window whose handle value a caller passed as a 32-bit integer.
constexpr HWND WindowFromInt32(std::int32_t value) {
    return static_cast<HWND>(value);
}

// A window as the callback target of a device that notifies it by message.
constexpr std::uintptr_t WindowCallbackTarget(HWND window) {
    return window;
}

inline constexpr int GWL_WNDPROC = -4;

// Creates a window with `proc` as its procedure. Handles are never 0 and never handed out twice.
// Allocates; returns 0 for a null `proc` or when out of memory.
PLATFORM_API HWND CreateWindowHandle(WNDPROC proc);

// Forgets the window. Messages still queued for it are dropped when their turn comes, and posting
// to it fails from now on. Returns false for an unknown handle.
PLATFORM_API bool DestroyWindowHandle(HWND window);

// Only GWL_WNDPROC is supported: installs `newValue` (a WNDPROC cast to LONG_PTR) as the window's
// procedure and returns the previous one, so that a subclass can chain to it with
// CallWindowProcA. Returns 0 and changes nothing for an unknown handle, another index or a null
// procedure. Takes effect for every message dispatched afterwards, including ones already queued.
PLATFORM_API LONG_PTR SetWindowLongA(HWND window, int index, LONG_PTR newValue);

// The window's current procedure; nullptr for an unknown handle.
PLATFORM_API WNDPROC GetWindowProc(HWND window);

// Calls `proc` with the message on the calling thread and returns its result; 0 for a null proc.
PLATFORM_API LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wParam,
                                     LPARAM lParam);

// Appends a message for `window` to the queue. Any thread; takes a short lock and allocates;
// never waits for the user-interface thread. Messages come out in the order they were posted
// (across all posting threads, the order in which the calls took the lock). Returns false, queuing
// nothing, for an unknown or destroyed window or when out of memory.
PLATFORM_API bool PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Delivers the messages posted before this call, in order, each to the procedure its window has at
// that moment; messages whose window is gone are dropped. Messages posted while it runs (by a
// procedure or by another thread) wait for the next call, so a procedure that re-posts cannot keep
// the loop busy. No lock is held while a procedure runs: procedures may post, create and destroy
// windows, swap procedures and even dispatch (a nested call continues the same FIFO order).
// User-interface thread. Returns how many messages reached a procedure.
PLATFORM_API std::size_t DispatchPostedMessages();

// Blocks until the queue holds a message or `timeout` has passed (a negative timeout counts as 0)
// and returns whether there is one. For loops without a toolkit (tests, tools); user-interface
// thread.
PLATFORM_API bool WaitForPostedMessages(std::chrono::milliseconds timeout);

// Registers the function that asks the user-interface thread to call DispatchPostedMessages soon
// (a toolkit schedules a drain from it); an empty function removes it.
//
// It is called on the POSTING thread whenever a message arrives while no undelivered message is
// waiting (so once per batch, not once per message), and once on the registering thread if
// messages are already waiting when it is registered. It runs with the queue's lock held, which
// gives a clean hand-over: once SetMessageWakeup returns, the previous function is neither running
// nor called again. The price is the contract: it must be thread-safe, quick, must not throw and
// must not call any function of this header (in particular not DispatchPostedMessages or
// PostMessageA, which would deadlock); it should only schedule the drain.
PLATFORM_API void SetMessageWakeup(std::function<void()> wakeup);

}  // namespace platform
