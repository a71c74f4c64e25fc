// SPDX-License-Identifier: MIT
// A stand-in for libanalyser.so that lacks one of the five routines (PEGELWERK_OMIT_<routine>),
// for the start-up that must refuse it. The routines it has do nothing.

#define ANALYSER_BUILDING_LIBRARY
#include "analyser/analyser.h"

extern "C" {

#ifndef PEGELWERK_OMIT_InitDLL
void InitDLL(void) {}
#endif

#ifndef PEGELWERK_OMIT_WaveInStart
int32_t WaveInStart(int32_t, int32_t) {
    return -1;
}
#endif

#ifndef PEGELWERK_OMIT_WaveInStop
void WaveInStop(void) {}
#endif

#ifndef PEGELWERK_OMIT_SetDisplayInfo
int32_t SetDisplayInfo(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return 0;
}
#endif

#ifndef PEGELWERK_OMIT_About
void About(void) {}
#endif
}
