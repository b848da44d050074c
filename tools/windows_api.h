// windows.h for the few calls sinov-db makes to the Windows API, without its rarely used
// parts; nothing elsewhere.
#pragma once
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif
