#pragma once
// The WinTab declarations the pen client and the test driver share: the entry points taken by name,
// the context record, the axis record and the packet layout the client asks for.

#include <windows.h>

#include <cstdint>

using HCTX = HANDLE;
using WintabFix32 = DWORD;  // 16.16 fixed point

inline constexpr UINT kWtiInterface = 0;
inline constexpr UINT kWtiDefContext = 3;
inline constexpr UINT kWtiDevices = 100;
inline constexpr UINT kDvcNormalPressure = 15;
inline constexpr UINT kDvcOrientation = 17;

inline constexpr UINT kWintabMessageBase = 30000;
inline constexpr UINT kWtPacket = kWintabMessageBase + 0;
inline constexpr UINT kWtProximity = kWintabMessageBase + 5;

/// Cursor, buttons, x, y, normal pressure, orientation.
inline constexpr DWORD kPenPacketData = 0x15E0;
/// System cursor context (1) and messages (4).
inline constexpr UINT kPenContextOptions = 5;

struct WintabAxis {
    LONG axMin;
    LONG axMax;
    UINT axUnits;
    WintabFix32 axResolution;
};

struct WintabLogContextA {
    char lcName[40];
    UINT lcOptions, lcStatus, lcLocks, lcMsgBase, lcDevice, lcPktRate;
    DWORD lcPktData, lcPktMode, lcMoveMask, lcBtnDnMask, lcBtnUpMask;
    LONG lcInOrgX, lcInOrgY, lcInOrgZ, lcInExtX, lcInExtY, lcInExtZ;
    LONG lcOutOrgX, lcOutOrgY, lcOutOrgZ, lcOutExtX, lcOutExtY, lcOutExtZ;
    WintabFix32 lcSensX, lcSensY, lcSensZ;
    BOOL lcSysMode;
    int lcSysOrgX, lcSysOrgY, lcSysExtX, lcSysExtY;
    WintabFix32 lcSysSensX, lcSysSensY;
};

/// The packet of data mask kPenPacketData, fields in WinTab's bit order.
struct WintabPenPacket {
    UINT cursor;
    DWORD buttons;
    LONG x;
    LONG y;
    UINT normalPressure;
    int azimuth;
    int altitude;
    int twist;
};

extern "C" {
using WTInfoAFn = UINT(WINAPI*)(UINT, UINT, LPVOID);
using WTOpenAFn = HCTX(WINAPI*)(HWND, WintabLogContextA*, BOOL);
using WTGetAFn = BOOL(WINAPI*)(HCTX, WintabLogContextA*);
using WTSetAFn = BOOL(WINAPI*)(HCTX, WintabLogContextA*);
using WTCloseFn = BOOL(WINAPI*)(HCTX);
using WTPacketFn = BOOL(WINAPI*)(HCTX, UINT, LPVOID);
using WTEnableFn = BOOL(WINAPI*)(HCTX, BOOL);
using WTOverlapFn = BOOL(WINAPI*)(HCTX, BOOL);
using WTSaveFn = BOOL(WINAPI*)(HCTX, LPVOID);
using WTConfigFn = BOOL(WINAPI*)(HCTX, HWND);
using WTRestoreFn = HCTX(WINAPI*)(HWND, LPVOID, BOOL);
using WTExtSetFn = BOOL(WINAPI*)(HCTX, UINT, LPVOID);
using WTExtGetFn = BOOL(WINAPI*)(HCTX, UINT, LPVOID);
using WTQueueSizeSetFn = BOOL(WINAPI*)(HCTX, int);
using WTDataPeekFn = int(WINAPI*)(HCTX, UINT, UINT, int, LPVOID, LPINT);
using WTPacketsGetFn = int(WINAPI*)(HCTX, int, LPVOID);
using WTQueuePacketsExFn = BOOL(WINAPI*)(HCTX, UINT*, UINT*);
}
