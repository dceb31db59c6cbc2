// The completion and event handlers the WebView2 SDK calls back: one small
// COM object per handler that forwards Invoke to a function.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <utility>

namespace parvo::host::win32 {

using Microsoft::WRL::ComPtr;

// Takes over a reference the caller already owns. mingw-w64's
// ComPtr::Attach adds one more (Microsoft's does not), which would keep the
// object alive for good.
template <class T>
ComPtr<T> adopt(T* raw) {
  ComPtr<T> out;
  *out.GetAddressOf() = raw;
  return out;
}

// IUnknown for one interface of ours: `Derived` answers to IUnknown and
// `iid`, counts its references and deletes itself at the last Release.
template <class Derived, class Interface>
class ComObject : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

 protected:
  explicit ComObject(const IID& iid) : iid_(iid) {}
  ~ComObject() = default;

 private:
  const IID& iid_;
  std::atomic<ULONG> refs_{1};
};

template <class Interface, class... Args>
class Callback final : public ComObject<Callback<Interface, Args...>, Interface> {
 public:
  using Fn = std::function<HRESULT(Args...)>;

  // The SDK's handler interfaces each have their own IID.
  static ComPtr<Interface> make(const IID& iid, Fn fn) {
    return adopt<Interface>(new Callback(iid, std::move(fn)));
  }

  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_(args...); }

 private:
  friend class ComObject<Callback, Interface>;
  Callback(const IID& iid, Fn fn) : ComObject<Callback, Interface>(iid), fn_(std::move(fn)) {}
  ~Callback() = default;

  Fn fn_;
};

}  // namespace parvo::host::win32
