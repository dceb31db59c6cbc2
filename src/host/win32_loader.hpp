// The WebView2 loader: WebView2Loader.dll beside the executable, loaded at
// run time.
#pragma once

#include <string>

#include "core/result.hpp"
#include "host/win32_webview2.hpp"

namespace parvo::host::win32 {

using CreateEnvironmentFn = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// The loader's CreateCoreWebView2EnvironmentWithOptions. Only the folder of
// the executable is searched, so no other copy of the DLL is picked up.
Result<CreateEnvironmentFn> load_webview2();

}  // namespace parvo::host::win32
