#ifndef ANALYSER_ANALYSER_H
#define ANALYSER_ANALYSER_H

/* The interface of libanalyser.so: five functions with C linkage, bound by name.
 *
 * Every function is called on the caller's user-interface thread, the thread that dispatches the
 * messages of the window handed to WaveInStart; the library takes no locks. All arguments and
 * results are 32-bit integers. No function throws, aborts or logs, whatever its arguments. */

#include <stdint.h>

#if defined(ANALYSER_BUILDING_LIBRARY)
#define ANALYSER_API __attribute__((visibility("default")))
#else
#define ANALYSER_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Does nothing; may be called any number of times. */
ANALYSER_API void InitDLL(void);

/* Builds the filter bank for `sampleRateHz`, takes over the window procedure of `window` and
 * starts recording from the default input into 20 queued buffers of 40 ms. Returns 0 when
 * recording runs, -1 when `window` is 0, recording is already running (which then goes on
 * undisturbed), or the device cannot be opened, fed or started (the window is then as before).
 * While recording, an input that goes away shows as silence, and recording resumes by itself
 * when the input is back. */
ANALYSER_API int32_t WaveInStart(int32_t window, int32_t sampleRateHz);

/* Stops recording, releases the buffers, closes the device and gives the window its own procedure
 * back. Harmless when nothing is recording. Also runs when the library is unloaded. Returns
 * within about half a second, also when the sound system no longer answers. */
ANALYSER_API void WaveInStop(void);

/* Stores the meter geometry and the two surfaces (source strip, destination panel), and paints
 * the 31 band columns once. Positions and sizes in pixels. Returns the milliseconds the paint
 * took. Any values are accepted; copies the surfaces refuse are skipped. */
ANALYSER_API int32_t SetDisplayInfo(int32_t sourceDc, int32_t destDc, int32_t x0, int32_t y0,
                                    int32_t gap, int32_t width, int32_t height, int32_t steps);

/* Shows the About box through the platform's message-box service and returns when it is closed
 * (or at once, after writing the text to stderr, when no service is registered). */
ANALYSER_API void About(void);

/* Types for binding the functions with dlsym. */
typedef void (*InitDLLFn)(void);
typedef int32_t (*WaveInStartFn)(int32_t, int32_t);
typedef void (*WaveInStopFn)(void);
typedef int32_t (*SetDisplayInfoFn)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                    int32_t);
typedef void (*AboutFn)(void);

#ifdef __cplusplus
}
#endif

#endif
