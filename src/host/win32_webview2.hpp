// The WebView2 SDK's header, and the runtime version it targets. The build
// gives this header's users -Wno-unknown-pragmas: the SDK carries MSVC ones.
#pragma once

#include <windows.h>
// after windows.h
#include <WebView2.h>
#include <WebView2TargetVersion.h>

#include <string>

#include "host/win32_com.hpp"
