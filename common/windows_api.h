#pragma once

// The Windows API as the platform units use it: <windows.h> without its min/max macros and
// without the rarely used parts (sockets, cryptography, ...). Include it only under _WIN32.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
