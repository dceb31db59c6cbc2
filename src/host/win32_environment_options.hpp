// The options the WebView2 environment is created with: the browser
// arguments, and the runtime version this SDK targets.
#pragma once

#include "host/win32_webview2.hpp"

namespace parvo::host::win32 {

// A new options object holding `browser_args`, with one reference.
ComPtr<ICoreWebView2EnvironmentOptions> environment_options(const std::wstring& browser_args);

}  // namespace parvo::host::win32
