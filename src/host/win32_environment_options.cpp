/*
 * Builds the options object that WebView2 environment creation is given. It is a COM object: each
 * getter hands out a CoTaskMemAlloc copy of a string it holds, and each setter replaces that
 * string. environment_options creates one holding the browser arguments and the SDK's target
 * version, and adopt puts its one reference into a ComPtr.
 */
#include "host/win32_environment_options.hpp"

#include <cstring>

#include "host/win32_com.hpp"

namespace parvo::host::win32 {
namespace {

// The copy includes the terminating null. For "ab", bytes is (2 + 1) * sizeof(wchar_t), which is
// 6. The caller owns the block and frees it with CoTaskMemFree.
HRESULT copy_out(const std::wstring& text, LPWSTR* value) {
  if (value == nullptr) return E_POINTER;
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *value = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*value == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*value, text.c_str(), bytes);
  return S_OK;
}

class Options final : public ComObject<Options, ICoreWebView2EnvironmentOptions> {
 public:
  explicit Options(std::wstring args)
      : ComObject(IID_ICoreWebView2EnvironmentOptions),
        args_(std::move(args)),
        target_(CORE_WEBVIEW_TARGET_PRODUCT_VERSION) {}

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return copy_out(args_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    // A null from the caller is stored as an empty string, so the getters always have text to
    // copy.
    args_ = value != nullptr ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    return copy_out(language_, value);
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    language_ = value != nullptr ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return copy_out(target_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    target_ = value != nullptr ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (allow == nullptr) return E_POINTER;
    *allow = single_sign_on_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    single_sign_on_ = allow;
    return S_OK;
  }

 private:
  friend class ComObject<Options, ICoreWebView2EnvironmentOptions>;
  // The destructor is private, so only Options itself and its friend ComObject can delete the
  // object, through reference counting.
  ~Options() = default;

  std::wstring args_, language_, target_;
  // Single sign-on with the OS account stays off until a caller puts TRUE.
  BOOL single_sign_on_ = FALSE;
};

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> environment_options(const std::wstring& browser_args) {
  return adopt<ICoreWebView2EnvironmentOptions>(new Options(browser_args));
}

}  // namespace parvo::host::win32
