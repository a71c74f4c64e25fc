// SPDX-License-Identifier: MIT
#pragma once

// The Win32 headers, and the values of the macros the platform's names stand for. Win32 defines
// its constants as macros, which would replace the platform's typed constants of the same names
// wherever they are written; so their values are taken here as typed constants and the macros are
// removed. Every header of this mapping includes this one first.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, whose types it uses.
#include <mmsystem.h>

#include <cstdint>

namespace platform::win32 {

inline constexpr DWORD kSrcCopy = SRCCOPY;
inline constexpr DWORD kSrcAnd = SRCAND;
inline constexpr DWORD kNotSrcCopy = NOTSRCCOPY;
inline constexpr int kWndProcIndex = -4;  // GWL_WNDPROC, also GWLP_WNDPROC on 64-bit Windows
inline constexpr UINT kMbOk = MB_OK;
inline constexpr UINT kMbIconInformation = MB_ICONINFORMATION;
inline constexpr int kIdOk = IDOK;
inline constexpr MMRESULT kNoError = MMSYSERR_NOERROR;
inline constexpr MMRESULT kError = MMSYSERR_ERROR;
inline constexpr MMRESULT kBadDeviceId = MMSYSERR_BADDEVICEID;
inline constexpr MMRESULT kAllocated = MMSYSERR_ALLOCATED;
inline constexpr MMRESULT kInvalidHandle = MMSYSERR_INVALHANDLE;
inline constexpr MMRESULT kNoDriver = MMSYSERR_NODRIVER;
inline constexpr MMRESULT kNoMem = MMSYSERR_NOMEM;
inline constexpr MMRESULT kInvalidFlag = MMSYSERR_INVALFLAG;
inline constexpr MMRESULT kInvalidParam = MMSYSERR_INVALPARAM;
inline constexpr MMRESULT kBadFormat = WAVERR_BADFORMAT;
inline constexpr MMRESULT kStillPlaying = WAVERR_STILLPLAYING;
inline constexpr MMRESULT kUnprepared = WAVERR_UNPREPARED;
inline constexpr UINT kWaveMapper = WAVE_MAPPER;
inline constexpr DWORD kCallbackNull = CALLBACK_NULL;
inline constexpr DWORD kCallbackWindow = CALLBACK_WINDOW;
inline constexpr UINT kWimOpen = MM_WIM_OPEN;
inline constexpr UINT kWimClose = MM_WIM_CLOSE;
inline constexpr UINT kWimData = MM_WIM_DATA;
inline constexpr DWORD kHeaderDone = WHDR_DONE;
inline constexpr DWORD kHeaderPrepared = WHDR_PREPARED;
inline constexpr DWORD kHeaderInQueue = WHDR_INQUEUE;
inline constexpr WORD kFormatPcm = WAVE_FORMAT_PCM;

}  // namespace platform::win32

#undef SRCCOPY
#undef SRCAND
#undef NOTSRCCOPY
#undef GWL_WNDPROC
#undef MB_OK
#undef MB_ICONINFORMATION
#undef IDOK
#undef MMSYSERR_NOERROR
#undef MMSYSERR_ERROR
#undef MMSYSERR_BADDEVICEID
#undef MMSYSERR_ALLOCATED
#undef MMSYSERR_INVALHANDLE
#undef MMSYSERR_NODRIVER
#undef MMSYSERR_NOMEM
#undef MMSYSERR_INVALFLAG
#undef MMSYSERR_INVALPARAM
#undef WAVERR_BADFORMAT
#undef WAVERR_STILLPLAYING
#undef WAVERR_UNPREPARED
#undef WAVE_MAPPER
#undef CALLBACK_NULL
#undef CALLBACK_WINDOW
#undef MM_WIM_OPEN
#undef MM_WIM_CLOSE
#undef MM_WIM_DATA
#undef WHDR_DONE
#undef WHDR_PREPARED
#undef WHDR_INQUEUE
#undef WAVE_FORMAT_PCM
