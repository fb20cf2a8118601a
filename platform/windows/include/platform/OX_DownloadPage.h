// The product's download page opened by the shell on Windows.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

/// The shell's execute call (ShellExecuteA's signature); tests give a recorder in its place.
using OX_ShellExecute = HINSTANCE(WINAPI*)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);

/// Opens the download page through the shell's "open" verb with the normal show state. The address is the
/// product's constant: nothing from outside reaches what is opened. Nothing is reported when the shell
/// cannot open it.
void OX_OpenDownloadPage(OX_ShellExecute execute = ShellExecuteA);
