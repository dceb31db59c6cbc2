// The engine on Win32 and WebView2: a window without a system frame whose
// client area is the web view. The page comes from `serve` under the
// application's origin through the resource-request event.
#include <shlwapi.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include "core/json.hpp"
#include "core/os/os.hpp"
#include "host/engine_data_folder.hpp"
#include "host/navigation_policy.hpp"
#include "host/restart_budget.hpp"
#include "host/trusted_origin.hpp"
#include "host/webview.hpp"
#include "host/win32_dpi.hpp"
#include "host/win32_environment_options.hpp"
#include "host/win32_error.hpp"
#include "host/win32_frame.hpp"
#include "host/win32_loader.hpp"
#include "host/win32_text.hpp"
#include "host/win32_webview2.hpp"

namespace parvo::host {

using win32::Callback;
using win32::ComPtr;
using win32::narrow;
using win32::take_co_string;
using win32::widen;

namespace {

constexpr wchar_t kWindowClass[] = L"ParvoWindow";
constexpr UINT kCallMessage = WM_APP + 1;     // lParam: a std::function<void()>* to run
constexpr UINT kDestroyMessage = WM_APP + 2;  // destroy, outside the caller's event handler
constexpr UINT kTaskbarMessage = WM_APP + 3;  // the taskbar's edges were learnt
constexpr WORD kIconGroup = 32512;
constexpr UINT_PTR kShowTimer = 1;
// The window is shown once the page has loaded, or after this long anyway.
constexpr UINT kShowAfterMs = 5000;
// The page engine is brought back so often before the user is asked.
constexpr std::size_t kRestarts = 3;
constexpr auto kRestartWindow = std::chrono::minutes(1);
// A program started again waits so long at most for the engine to let go.
constexpr DWORD kBrowserExitMs = 10000;

using Call = std::function<void()>;

}  // namespace

struct Webview::Impl {
  WebviewOptions options;
  std::string origin;
  HWND hwnd = nullptr;
  win32::CreateEnvironmentFn create_environment = nullptr;
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> view;
  std::string url;  // the page last navigated to: brought back after an engine failure
  std::function<void(std::string_view)> message_handler;
  std::function<void(Size)> resized_handler;
  std::function<void(std::string_view)> new_window_handler;
  // Read and cleared on the main thread, where dispatched calls run.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  Size last_size;
  RestartBudget restarts{kRestarts, kRestartWindow};
  bool recreating = false;
  bool giving_up = false;  // the user is asked, or the program ends
  // Set once the environment's browser process has exited and let go of
  // the data folder; none when the runtime cannot tell.
  std::shared_ptr<bool> browser_exited;
  bool show_wanted = false;  // show() was called
  bool loaded = false;       // the first navigation completed
  bool minimized = false;
  // The latest navigation to the application's own page, while it loads.
  std::optional<UINT64> page_navigation;
  TaskbarEdges taskbar{win32::system_shell()};

  // Asked off this thread; a maximised window takes the answers in once
  // they are known.
  void learn_taskbar() {
    HWND target = hwnd;
    taskbar.refresh([target] { PostMessageW(target, kTaskbarMessage, 0, 0); });
  }

  // Keys go to the page only once the engine holds the focus; the engine
  // takes it only while it is shown.
  void focus_page() {
    if (!controller || hwnd == nullptr || minimized || !IsWindowVisible(hwnd)) return;
    if (GetActiveWindow() != hwnd) return;
    controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }

  void fit_view() {
    if (!controller || hwnd == nullptr) return;
    RECT r{};
    GetClientRect(hwnd, &r);
    // The engine's own window takes the mouse wherever it lies: a strip
    // along the edges is left to the frame, which resizes the window there.
    if (!options.window.decorations) {
      const int strip = win32::resize_strip(hwnd);
      InflateRect(&r, -strip, -strip);
    }
    controller->put_Bounds(r);
  }

  void resized(WPARAM kind) {
    fit_view();
    // A hidden page is not painted: the engine stops drawing it meanwhile.
    if (kind == SIZE_MINIMIZED) {
      minimized = true;
      if (controller) controller->put_IsVisible(FALSE);
      return;
    }
    if (minimized) {
      minimized = false;
      if (controller && hwnd != nullptr && IsWindowVisible(hwnd)) {
        controller->put_IsVisible(TRUE);
        // The activation came while the engine was hidden and did not take it.
        focus_page();
      }
    }
    if (hwnd == nullptr) return;
    RECT r{};
    GetClientRect(hwnd, &r);
    Size size{r.right - r.left, r.bottom - r.top};
    if (!options.window.decorations) {
      const int strip = win32::resize_strip(hwnd);
      size.width -= 2 * strip;
      size.height -= 2 * strip;
    }
    if (size.width == last_size.width && size.height == last_size.height) return;
    last_size = size;
    if (resized_handler) resized_handler(size);
  }

  // Runs `call` from the message loop, outside the engine's event handler.
  void post(Call call) {
    auto* posted = new Call(std::move(call));
    if (hwnd == nullptr || !PostMessageW(hwnd, kCallMessage, 0, reinterpret_cast<LPARAM>(posted))) {
      delete posted;
    }
  }

  // The window appears once its page has something to show: no white or
  // black frame first.
  void show_now() {
    if (hwnd == nullptr || IsWindowVisible(hwnd)) return;
    KillTimer(hwnd, kShowTimer);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    if (controller) controller->put_IsVisible(TRUE);
    focus_page();
  }

  void close_engine() {
    if (controller) controller->Close();
    view.Reset();
    controller.Reset();
    environment.Reset();
  }

  void gone() {
    *alive = false;
    // Calls still queued for the window will never run.
    MSG msg;
    while (PeekMessageW(&msg, hwnd, kCallMessage, kCallMessage, PM_REMOVE)) {
      delete reinterpret_cast<Call*>(msg.lParam);
    }
    close_engine();
    hwnd = nullptr;
    PostQuitMessage(0);
  }
};

namespace {

using Impl = Webview::Impl;

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    static_cast<Impl*>(create->lpCreateParams)->hwnd = hwnd;
  }
  auto* impl = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (impl == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  const bool frameless = !impl->options.window.decorations;
  // Sent to every top-level window when Explorer starts again.
  static const UINT taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
  if (message == taskbar_created) {
    impl->learn_taskbar();
    return 0;
  }
  switch (message) {
    case WM_SETTINGCHANGE:
    case WM_DISPLAYCHANGE:
      impl->learn_taskbar();
      break;
    case kTaskbarMessage:
      if (IsZoomed(hwnd)) {
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    case WM_NCCALCSIZE:
      if (frameless && wparam == TRUE) {
        win32::frameless_client_area(hwnd, reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam),
                                     impl->taskbar);
        return 0;
      }
      break;
    case WM_NCHITTEST:
      if (frameless) {
        return win32::frameless_hit_test(
            hwnd, POINT{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))});
      }
      break;
    case WM_ERASEBKGND: {
      // Seen only in the strip along the edges: black is where a transparent
      // window shows the desktop.
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wparam), &r,
               static_cast<HBRUSH>(
                   GetStockObject(impl->options.window.transparent ? BLACK_BRUSH : WHITE_BRUSH)));
      return 1;
    }
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      const SIZE minimum =
          win32::window_size(hwnd, impl->options.window.min_width, impl->options.window.min_height);
      info->ptMinTrackSize = {minimum.cx, minimum.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      const RECT* r = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      impl->resized(wparam);
      return 0;
    case WM_MOVE:
      if (impl->controller) impl->controller->NotifyParentWindowPositionChanged();
      break;
    case WM_SETFOCUS:
      impl->focus_page();
      break;
    case WM_ACTIVATE: {
      // The default gives the focus to the window itself: then to the page.
      const LRESULT r = DefWindowProcW(hwnd, message, wparam, lparam);
      if (LOWORD(wparam) != WA_INACTIVE && HIWORD(wparam) == 0) impl->focus_page();
      return r;
    }
    case kCallMessage: {
      std::unique_ptr<Call> call(reinterpret_cast<Call*>(lparam));
      if (*impl->alive) (*call)();
      return 0;
    }
    case kDestroyMessage:
      DestroyWindow(hwnd);
      return 0;
    case WM_TIMER:
      if (wparam == kShowTimer) {
        impl->show_now();
        return 0;
      }
      break;
    case WM_DESTROY:
      impl->gone();
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

Result<void> register_class(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kWindowClass;
  // The executable's icon group, when it carries one.
  wc.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconGroup), IMAGE_ICON,
                                           GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                                           LR_DEFAULTCOLOR));
  wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconGroup), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return fail("cannot register the window class: " +
                win32::hresult_text(HRESULT_FROM_WIN32(GetLastError())));
  }
  return {};
}

// Runs the message loop until `done` is set by a completion handler. False
// when the loop ended first.
bool pump_until(const bool& done) {
  MSG msg;
  while (!done) {
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) return false;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

// As pump_until, for `limit_ms` at most. False when the time ran out.
bool pump_until(const bool& done, DWORD limit_ms) {
  const ULONGLONG deadline = GetTickCount64() + limit_ms;
  MSG msg;
  while (!done) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
    while (!done && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that waits on it
        return done;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return true;
}

// What a completion handler delivers; shared with the handler, which may
// outlive the wait.
template <class T>
struct Completion {
  bool done = false;
  HRESULT result = E_FAIL;
  ComPtr<T> value;
};

// The path of an address under `origin`, without its query or fragment.
std::string path_under(std::string_view uri, std::string_view origin) {
  std::string_view path = uri.substr(origin.size());
  path = path.substr(0, path.find_first_of("?#"));
  return std::string(path);
}

std::wstring response_headers(const AssetResponse& r) {
  std::string headers;
  if (!r.content_type.empty()) headers += "Content-Type: " + r.content_type;
  if (!r.csp.empty()) {
    if (!headers.empty()) headers += "\r\n";
    headers += "Content-Security-Policy: " + r.csp;
  }
  return widen(headers);
}

// The injected scripts run in the application's own top-level pages only:
// WebView2 runs them in every frame of every document.
std::string guarded(const std::string& script, const std::vector<std::string>& origins) {
  std::string list;
  for (const auto& origin : origins) {
    if (!list.empty()) list += ",";
    list += compact(Json(origin));
  }
  return "if (window === window.top && [" + list + "].indexOf(window.location.origin) >= 0) {\n" +
         script + "\n}";
}

HRESULT serve_request(Impl& impl, ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(&request))) return S_OK;
  LPWSTR raw = nullptr;
  if (FAILED(request->get_Uri(&raw))) return S_OK;
  const std::string uri = take_co_string(raw);
  if (!from_origin(uri, {impl.origin})) return S_OK;
  const AssetResponse r = impl.options.serve(path_under(uri, impl.origin));
  const auto body = win32::adopt(SHCreateMemStream(reinterpret_cast<const BYTE*>(r.body.data()),
                                                   static_cast<UINT>(r.body.size())));
  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (FAILED(impl.environment->CreateWebResourceResponse(body.Get(), r.status,
                                                         r.status == 200 ? L"OK" : L"Not Found",
                                                         response_headers(r).c_str(), &response))) {
    return S_OK;
  }
  args->put_Response(response.Get());
  return S_OK;
}

HRESULT receive_message(Impl& impl, ICoreWebView2WebMessageReceivedEventArgs* args) {
  if (!impl.message_handler) return S_OK;
  // Only the application's own pages may call; anything else is dropped.
  LPWSTR source = nullptr;
  if (FAILED(args->get_Source(&source))) return S_OK;
  if (!from_origin(take_co_string(source), impl.options.trusted_origins)) return S_OK;
  LPWSTR text = nullptr;
  if (FAILED(args->TryGetWebMessageAsString(&text))) return S_OK;
  impl.message_handler(take_co_string(text));
  return S_OK;
}

HRESULT new_window(Impl& impl, ICoreWebView2NewWindowRequestedEventArgs* args) {
  args->put_Handled(TRUE);  // never a second window
  LPWSTR uri = nullptr;
  if (FAILED(args->get_Uri(&uri))) return S_OK;
  const std::string address = take_co_string(uri);
  // Decided as a navigation is: only a web address leaves the window.
  if (decide_navigation(address, impl.options.trusted_origins) == Navigation::open_outside &&
      impl.new_window_handler) {
    impl.new_window_handler(address);
  }
  return S_OK;
}

HRESULT title_changed(Impl& impl) {
  if (!impl.view || impl.hwnd == nullptr) return S_OK;
  LPWSTR raw = nullptr;
  std::string title;
  if (SUCCEEDED(impl.view->get_DocumentTitle(&raw))) title = take_co_string(raw);
  SetWindowTextW(impl.hwnd, widen(title.empty() ? impl.options.fallback_title : title).c_str());
  return S_OK;
}

// The window loads only what decide_navigation lets through, as the Linux
// window does. A web link the user followed goes to the handler (the link
// opener) instead; one a script started is only refused.
HRESULT navigation_starting(Impl& impl, ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR raw = nullptr;
  if (FAILED(args->get_Uri(&raw))) {
    args->put_Cancel(TRUE);
    return S_OK;
  }
  const std::string uri = take_co_string(raw);
  const Navigation decision = decide_navigation(uri, impl.options.trusted_origins);
  if (decision == Navigation::load) {
    UINT64 id = 0;
    if (from_origin(uri, {impl.origin}) && SUCCEEDED(args->get_NavigationId(&id))) {
      impl.page_navigation = id;
    }
    return S_OK;
  }
  args->put_Cancel(TRUE);
  BOOL by_user = FALSE;
  if (decision == Navigation::open_outside && SUCCEEDED(args->get_IsUserInitiated(&by_user)) &&
      by_user && impl.new_window_handler) {
    impl.new_window_handler(uri);
  }
  return S_OK;
}

// What was lost: the page alone (its render process ended or hangs, or it
// did not load), or the whole web view (its browser process ended, or it
// would not even start loading the page).
enum class Lost { page, web_view };

void engine_lost(Impl& impl, Lost lost);

// The page comes back after the engine lost its processes: a new render
// process gets the page again, a new browser process a new web view.
HRESULT process_failed(Impl& impl, ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind;
  if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
  Impl* p = &impl;
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      impl.post([p] { engine_lost(*p, Lost::web_view); });
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
    // Reported every few seconds for as long as it hangs: the budget ends it.
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      impl.post([p] { engine_lost(*p, Lost::page); });
      break;
    default:
      break;  // the engine brings back its other processes itself
  }
  return S_OK;
}

// The application's page failing to load leaves a window without a page:
// counted as a lost page. Only a navigation that a later one replaced is
// let go.
HRESULT navigation_completed(Impl& impl, ICoreWebView2NavigationCompletedEventArgs* args) {
  UINT64 id = 0;
  BOOL success = TRUE;
  if (args != nullptr && impl.page_navigation && SUCCEEDED(args->get_NavigationId(&id)) &&
      id == *impl.page_navigation) {
    impl.page_navigation.reset();
    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    if (SUCCEEDED(args->get_IsSuccess(&success)) && !success &&
        (FAILED(args->get_WebErrorStatus(&status)) ||
         status != COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED)) {
      Impl* p = &impl;
      impl.post([p] { engine_lost(*p, Lost::page); });
      return S_OK;
    }
  }
  if (impl.loaded) return S_OK;
  impl.loaded = true;
  if (impl.show_wanted) impl.show_now();
  return S_OK;
}

// The menu the engine offers on a right click: on the page none; in a field
// that takes text its cut, copy, paste and select all, so that a key can be
// pasted with the mouse.
bool is_edit_item(const std::string& name) {
  return name == "cut" || name == "copy" || name == "paste" || name == "selectAll";
}

HRESULT context_menu(ICoreWebView2ContextMenuRequestedEventArgs* args) {
  ComPtr<ICoreWebView2ContextMenuTarget> target;
  BOOL editable = FALSE;
  if (FAILED(args->get_ContextMenuTarget(&target)) || !target ||
      FAILED(target->get_IsEditable(&editable))) {
    editable = FALSE;
  }
  ComPtr<ICoreWebView2ContextMenuItemCollection> items;
  UINT32 count = 0;
  if (!editable || FAILED(args->get_MenuItems(&items)) || !items ||
      FAILED(items->get_Count(&count))) {
    args->put_Handled(TRUE);  // handled without a menu of our own: none is shown
    return S_OK;
  }
  for (UINT32 i = count; i-- > 0;) {
    ComPtr<ICoreWebView2ContextMenuItem> item;
    LPWSTR raw = nullptr;
    const bool keep = SUCCEEDED(items->GetValueAtIndex(i, &item)) && item &&
                      SUCCEEDED(item->get_Name(&raw)) && is_edit_item(take_co_string(raw));
    if (!keep) items->RemoveValueAtIndex(i);
  }
  if (FAILED(items->get_Count(&count)) || count == 0) args->put_Handled(TRUE);
  return S_OK;
}

// The engine's own features that the page does not use: zooming, and in the
// optimised program the developer tools, the browser's keys (reload, print,
// find...) and its context menu but for the edit items of text fields
// (`edit_menu`: the menu is filtered). Older runtimes lack some settings.
void apply_settings(ICoreWebView2* view, bool edit_menu) {
  ComPtr<ICoreWebView2Settings> settings;
  if (FAILED(view->get_Settings(&settings)) || !settings) return;
  settings->put_IsZoomControlEnabled(FALSE);
#ifdef NDEBUG
  constexpr BOOL kDebugging = FALSE;
#else
  constexpr BOOL kDebugging = TRUE;
#endif
  settings->put_AreDevToolsEnabled(kDebugging);
  settings->put_AreDefaultContextMenusEnabled(kDebugging || edit_menu);
  ComPtr<ICoreWebView2Settings3> settings3;
  if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings3,
                                         reinterpret_cast<void**>(settings3.GetAddressOf())))) {
    settings3->put_AreBrowserAcceleratorKeysEnabled(kDebugging);
  }
  ComPtr<ICoreWebView2Settings5> settings5;
  if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings5,
                                         reinterpret_cast<void**>(settings5.GetAddressOf())))) {
    settings5->put_IsPinchZoomEnabled(FALSE);
  }
}

// Adds the page scripts and waits until the engine has taken each, so that
// the first document already runs them.
Result<void> add_scripts(Impl& impl) {
  struct Pending {
    std::size_t left = 0;
    bool done = false;
    HRESULT result = S_OK;
  };
  auto pending = std::make_shared<Pending>();
  pending->left = impl.options.scripts.size();
  pending->done = pending->left == 0;
  for (const auto& script : impl.options.scripts) {
    const HRESULT hr = impl.view->AddScriptToExecuteOnDocumentCreated(
        widen(guarded(script, impl.options.trusted_origins)).c_str(),
        Callback<
            ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT,
            LPCWSTR>::make(IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                           [pending](HRESULT result, LPCWSTR) {
                             if (FAILED(result)) pending->result = result;
                             if (--pending->left == 0) pending->done = true;
                             return S_OK;
                           })
            .Get());
    if (FAILED(hr)) return fail("cannot add the page's scripts: " + win32::hresult_text(hr));
  }
  if (!pump_until(pending->done))
    return fail("the window closed while the page's scripts were added");
  if (FAILED(pending->result)) {
    return fail("cannot add the page's scripts: " + win32::hresult_text(pending->result));
  }
  return {};
}

// A handler the engine would not take is a feature missing without a word:
// the start-up fails with its name instead.
Result<void> registered(HRESULT hr, const char* what) {
  if (FAILED(hr)) {
    return fail(std::string("cannot register the page's ") + what +
                " handler: " + win32::hresult_text(hr));
  }
  return {};
}

Result<void> set_up_view(Impl& impl) {
  ICoreWebView2* view = impl.view.Get();
  EventRegistrationToken token;
  Impl* p = &impl;
#ifdef NDEBUG
  // Runtimes before the menu event keep the whole menu off.
  ComPtr<ICoreWebView2_11> view11;
  if (SUCCEEDED(view->QueryInterface(IID_ICoreWebView2_11,
                                     reinterpret_cast<void**>(view11.GetAddressOf())))) {
    auto added = registered(
        view11->add_ContextMenuRequested(
            Callback<ICoreWebView2ContextMenuRequestedEventHandler, ICoreWebView2*,
                     ICoreWebView2ContextMenuRequestedEventArgs*>::
                make(IID_ICoreWebView2ContextMenuRequestedEventHandler,
                     [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
                       return context_menu(args);
                     })
                    .Get(),
            &token),
        "context menu");
    if (!added) return added;
  }
  apply_settings(view, view11 != nullptr);
#else
  apply_settings(view, false);
#endif
  if (auto added = add_scripts(impl); !added) return added;
  HRESULT hr = view->AddWebResourceRequestedFilter(widen(impl.origin + "/*").c_str(),
                                                   COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  if (FAILED(hr)) return fail("cannot serve the page: " + win32::hresult_text(hr));
  const Result<void> added[] = {
      registered(
          view->add_WebResourceRequested(
              Callback<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                       ICoreWebView2WebResourceRequestedEventArgs*>::
                  make(IID_ICoreWebView2WebResourceRequestedEventHandler,
                       [p](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                         return serve_request(*p, args);
                       })
                      .Get(),
              &token),
          "resource request"),
      registered(view->add_WebMessageReceived(
                     Callback<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                              ICoreWebView2WebMessageReceivedEventArgs*>::
                         make(IID_ICoreWebView2WebMessageReceivedEventHandler,
                              [p](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                                return receive_message(*p, args);
                              })
                             .Get(),
                     &token),
                 "message"),
      registered(view->add_NewWindowRequested(
                     Callback<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                              ICoreWebView2NewWindowRequestedEventArgs*>::
                         make(IID_ICoreWebView2NewWindowRequestedEventHandler,
                              [p](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                                return new_window(*p, args);
                              })
                             .Get(),
                     &token),
                 "new window"),
      registered(view->add_DocumentTitleChanged(
                     Callback<ICoreWebView2DocumentTitleChangedEventHandler, ICoreWebView2*,
                              IUnknown*>::make(IID_ICoreWebView2DocumentTitleChangedEventHandler,
                                               [p](ICoreWebView2*, IUnknown*) {
                                                 return title_changed(*p);
                                               })
                         .Get(),
                     &token),
                 "title"),
      registered(view->add_NavigationStarting(
                     Callback<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                              ICoreWebView2NavigationStartingEventArgs*>::
                         make(IID_ICoreWebView2NavigationStartingEventHandler,
                              [p](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                                return navigation_starting(*p, args);
                              })
                             .Get(),
                     &token),
                 "navigation"),
      registered(view->add_NavigationCompleted(
                     Callback<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                              ICoreWebView2NavigationCompletedEventArgs*>::
                         make(IID_ICoreWebView2NavigationCompletedEventHandler,
                              [p](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                                return navigation_completed(*p, args);
                              })
                             .Get(),
                     &token),
                 "page load"),
      registered(view->add_ProcessFailed(
                     Callback<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                              ICoreWebView2ProcessFailedEventArgs*>::
                         make(IID_ICoreWebView2ProcessFailedEventHandler,
                              [p](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                                return process_failed(*p, args);
                              })
                             .Get(),
                     &token),
                 "engine failure"),
  };
  for (const auto& r : added) {
    if (!r) return r;
  }
  return {};
}

// The runtime releases the data folder only once the browser process has
// exited, which it reports; an older runtime does not.
std::shared_ptr<bool> watch_browser_exit(ICoreWebView2Environment* environment) {
  ComPtr<ICoreWebView2Environment5> environment5;
  if (FAILED(environment->QueryInterface(IID_ICoreWebView2Environment5,
                                         reinterpret_cast<void**>(environment5.GetAddressOf())))) {
    return nullptr;
  }
  auto exited = std::make_shared<bool>(false);
  EventRegistrationToken token;
  const HRESULT hr = environment5->add_BrowserProcessExited(
      Callback<ICoreWebView2BrowserProcessExitedEventHandler, ICoreWebView2Environment*,
               ICoreWebView2BrowserProcessExitedEventArgs*>::
          make(IID_ICoreWebView2BrowserProcessExitedEventHandler,
               [exited](ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs*) {
                 *exited = true;
                 return S_OK;
               })
              .Get(),
      &token);
  return SUCCEEDED(hr) ? exited : nullptr;
}

// Creates the environment, then the controller in the window, waiting for
// each on the message loop. The window is not shown meanwhile.
Result<void> create_engine(Impl& impl) {
  // Always named: without one the engine puts its profile beside Parvo.exe.
  const auto folder = engine_data_folder(os::local_app_data_dir(), impl.options.identifier);
  if (!folder) return fail(folder.error());
  auto env = std::make_shared<Completion<ICoreWebView2Environment>>();
  HRESULT hr = impl.create_environment(
      nullptr, folder->wstring().c_str(),
      win32::environment_options(widen(impl.options.window.browser_args)).Get(),
      Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
               ICoreWebView2Environment*>::
          make(IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
               [env](HRESULT result, ICoreWebView2Environment* created) {
                 env->result = result;
                 env->value = created;
                 env->done = true;
                 return S_OK;
               })
              .Get());
  if (SUCCEEDED(hr) && !pump_until(env->done)) hr = E_ABORT;
  if (SUCCEEDED(hr)) hr = env->result;
  if (SUCCEEDED(hr) && !env->value) hr = E_POINTER;
  if (FAILED(hr)) return fail("cannot create the WebView2 environment: " + win32::hresult_text(hr));
  impl.environment = std::move(env->value);
  impl.browser_exited = watch_browser_exit(impl.environment.Get());

  auto controller = std::make_shared<Completion<ICoreWebView2Controller>>();
  hr = impl.environment->CreateCoreWebView2Controller(
      impl.hwnd, Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                          ICoreWebView2Controller*>::
                     make(IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                          [controller](HRESULT result, ICoreWebView2Controller* created) {
                            controller->result = result;
                            controller->value = created;
                            controller->done = true;
                            return S_OK;
                          })
                         .Get());
  if (SUCCEEDED(hr) && !pump_until(controller->done)) hr = E_ABORT;
  if (SUCCEEDED(hr)) hr = controller->result;
  if (SUCCEEDED(hr) && !controller->value) hr = E_POINTER;
  if (SUCCEEDED(hr)) hr = controller->value->get_CoreWebView2(&impl.view);
  if (FAILED(hr)) return fail("cannot create the WebView2 controller: " + win32::hresult_text(hr));
  impl.controller = std::move(controller->value);

  if (impl.options.window.transparent) {
    ComPtr<ICoreWebView2Controller2> controller2;
    // mingw has no __uuidof for the SDK's interfaces: ask by the IID. An
    // older runtime has no background colour: the page is then opaque.
    if (SUCCEEDED(impl.controller->QueryInterface(
            IID_ICoreWebView2Controller2, reinterpret_cast<void**>(controller2.GetAddressOf())))) {
      controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{0, 0, 0, 0});
    }
  }
  impl.fit_view();
  return set_up_view(impl);
}

// The application's page in the web view. A navigation the engine refuses
// leaves the window without a page: the web view counts as lost.
void load_page(Impl& impl) {
  if (!impl.view || impl.url.empty()) return;
  if (FAILED(impl.view->Navigate(widen(impl.url).c_str()))) {
    Impl* p = &impl;
    impl.post([p] { engine_lost(*p, Lost::web_view); });
  }
}

// The browser process is gone, and the web view with it: a new one in the
// same window, showing the page it showed.
Result<void> recreate_engine(Impl& impl) {
  impl.close_engine();
  if (auto made = create_engine(impl); !made) return made;
  if (impl.hwnd != nullptr && IsWindowVisible(impl.hwnd) && !impl.minimized) {
    impl.controller->put_IsVisible(TRUE);
    impl.focus_page();
  }
  load_page(impl);
  return {};
}

// Starts the program again, as it was started.
void restart_program() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return;
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  std::wstring command = GetCommandLineW();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "cannot start the program again: %s\n",
                 win32::hresult_text(HRESULT_FROM_WIN32(GetLastError())).c_str());
    return;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

// The engine cannot be brought back: a window without a page would be
// empty (transparent, so nothing at all) for good. The user is told and
// chooses between starting again and quitting; the program ends either way.
void give_up(Impl& impl, const std::string& why) {
  std::fprintf(stderr, "the page engine stopped: %s\n", why.c_str());
  std::fflush(stderr);
  impl.giving_up = true;
  // Kept until the browser process has gone: it reports that to its
  // environment.
  const ComPtr<ICoreWebView2Environment> environment = impl.environment;
  const std::shared_ptr<bool> exited = impl.browser_exited;
  impl.close_engine();
  HWND hwnd = impl.hwnd;
  if (hwnd == nullptr) return;
  KillTimer(hwnd, kShowTimer);
  ShowWindow(hwnd, SW_HIDE);
  const int choice = MessageBoxW(nullptr,
                                 widen("Parvo 的页面引擎已停止运行，无法恢复。\n\n"
                                       "选择“重试”重新启动 Parvo，选择“取消”退出。")
                                     .c_str(),
                                 widen(impl.options.fallback_title).c_str(),
                                 MB_RETRYCANCEL | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
  if (choice == IDRETRY) {
    // A program started while the runtime still holds the data folder
    // cannot make its engine.
    if (exited && !pump_until(*exited, kBrowserExitMs)) {
      std::fprintf(stderr, "the page engine did not let go within %lu ms\n", kBrowserExitMs);
    }
    restart_program();
  }
  if (impl.hwnd != nullptr) PostMessageW(impl.hwnd, kDestroyMessage, 0, 0);
}

// A process of the engine ended. Brought back a few times; a runtime that
// fails at once, or that cannot make a new web view, ends the program.
void engine_lost(Impl& impl, Lost lost) {
  if (impl.recreating || impl.giving_up || impl.hwnd == nullptr) return;
  if (!impl.restarts.take(RestartBudget::Clock::now())) {
    give_up(impl, "it failed " + std::to_string(kRestarts) + " times within a minute");
    return;
  }
  if (lost == Lost::page && impl.view) {
    load_page(impl);
    return;
  }
  impl.recreating = true;
  auto made = recreate_engine(impl);
  impl.recreating = false;
  if (!made) give_up(impl, made.error());
}

// A script the engine refuses, at once or in its completion, is tried
// `retries` times more, then `fallback` runs in its place: a call of the
// page's must end even when its answer cannot reach it.
void run_script(Impl& impl, std::wstring script, std::wstring fallback, int retries) {
  if (!impl.view) return;
  Impl* p = &impl;
  auto alive = impl.alive;
  auto again = [p, alive, script, fallback, retries] {
    if (!*alive) return;
    if (retries > 0) {
      run_script(*p, script, fallback, retries - 1);
    } else if (!fallback.empty()) {
      run_script(*p, fallback, {}, 0);
    }
  };
  const HRESULT hr = impl.view->ExecuteScript(
      script.c_str(), Callback<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>::make(
                          IID_ICoreWebView2ExecuteScriptCompletedHandler,
                          [p, alive, again](HRESULT result, LPCWSTR) {
                            if (*alive && FAILED(result)) p->post(again);
                            return S_OK;
                          })
                          .Get());
  if (FAILED(hr)) impl.post(again);
}

// A program that cannot make its window and engine shows nothing at all;
// what it writes to the standard error stream nobody sees who started it
// from the desktop, or whom the program started again.
std::unexpected<std::string> no_window(const std::string& title, std::string why) {
  MessageBoxW(nullptr,
              widen("Parvo 的页面引擎无法启动，窗口打不开。\n\n" + why +
                    "\n\n请安装或修复 Microsoft Edge WebView2 运行时后再试。")
                  .c_str(),
              widen(title).c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
  return fail(std::move(why));
}

}  // namespace

Result<std::unique_ptr<Webview>> Webview::create(WebviewOptions options) {
  win32::use_per_monitor_dpi();
  const std::string title = options.fallback_title;
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) return no_window(title, "cannot set up COM: " + win32::hresult_text(hr));
  auto create_environment = win32::load_webview2();
  if (!create_environment) return no_window(title, create_environment.error());

  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (auto registered = register_class(instance); !registered) {
    return no_window(title, registered.error());
  }

  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);
  impl->origin = origin_of(impl->options.scheme);
  impl->create_environment = *create_environment;
  const WindowConfig& w = impl->options.window;
  const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  impl->hwnd = CreateWindowExW(0, kWindowClass, widen(impl->options.fallback_title).c_str(), style,
                               CW_USEDEFAULT, CW_USEDEFAULT, w.width, w.height, nullptr, nullptr,
                               instance, impl.get());
  if (impl->hwnd == nullptr) {
    return no_window(title, "cannot create the window: " +
                                win32::hresult_text(HRESULT_FROM_WIN32(GetLastError())));
  }
  std::unique_ptr<Webview> webview(new Webview(std::move(impl)));
  Impl& i = *webview->impl_;
  if (!w.decorations) {
    win32::compose_frameless(i.hwnd, w.transparent);
    i.learn_taskbar();
  }
  const RECT r = win32::placed(i.hwnd, win32::window_size(i.hwnd, w.width, w.height),
                               win32::window_size(i.hwnd, w.min_width, w.min_height), w.center);
  // The frame goes away once the window recomputes its client area.
  SetWindowPos(i.hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  if (auto engine = create_engine(i); !engine) {
    i.close_engine();
    ShowWindow(i.hwnd, SW_HIDE);
    return no_window(title, engine.error());
  }
  return webview;
}

Webview::Webview(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Webview::~Webview() {
  if (impl_->hwnd != nullptr) DestroyWindow(impl_->hwnd);
  *impl_->alive = false;
}

std::string Webview::origin_of(std::string_view scheme) {
  // WebView2 serves no custom scheme to the page; the application's own
  // addresses live under a host of the loopback name that the resource
  // handler answers before any network is asked.
  return "http://" + std::string(scheme) + ".localhost";
}

void Webview::on_message(std::function<void(std::string_view)> handler) {
  impl_->message_handler = std::move(handler);
}

void Webview::on_resized(std::function<void(Size)> handler) {
  impl_->resized_handler = std::move(handler);
}

void Webview::on_new_window(std::function<void(std::string_view)> handler) {
  impl_->new_window_handler = std::move(handler);
}

void Webview::navigate(const std::string& url) {
  impl_->url = url;
  load_page(*impl_);
}

void Webview::show() {
  if (impl_->hwnd == nullptr) return;
  impl_->show_wanted = true;
  if (impl_->loaded) {
    impl_->show_now();
  } else {
    SetTimer(impl_->hwnd, kShowTimer, kShowAfterMs, nullptr);
  }
}

void Webview::run() {
  MSG msg;
  while (impl_->hwnd != nullptr && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

std::function<void(std::function<void()>)> Webview::dispatcher() {
  return [hwnd = impl_->hwnd](std::function<void()> fn) {
    auto* call = new Call(std::move(fn));
    // A window that is gone takes no message: the call is dropped.
    if (!PostMessageW(hwnd, kCallMessage, 0, reinterpret_cast<LPARAM>(call))) delete call;
  };
}

void Webview::eval(const std::string& script, const std::string& if_undelivered) {
  run_script(*impl_, widen(script), widen(if_undelivered), 1);
}

bool Webview::is_maximized() {
  return impl_->hwnd != nullptr && IsZoomed(impl_->hwnd);
}
bool Webview::is_minimized() {
  return impl_->hwnd != nullptr && IsIconic(impl_->hwnd);
}
bool Webview::is_fullscreen() {
  return false;  // the window never goes full screen
}
bool Webview::is_focused() {
  return impl_->hwnd != nullptr && GetForegroundWindow() == impl_->hwnd;
}
bool Webview::is_decorated() {
  return impl_->options.window.decorations;
}
bool Webview::is_resizable() {
  return impl_->hwnd != nullptr && (GetWindowLongPtrW(impl_->hwnd, GWL_STYLE) & WS_THICKFRAME);
}
bool Webview::is_visible() {
  return impl_->hwnd != nullptr && IsWindowVisible(impl_->hwnd);
}

// The page's own area: inside the strip where the frame resizes the window.
Size Webview::inner_size() {
  RECT r{};
  if (impl_->hwnd == nullptr) return {};
  GetClientRect(impl_->hwnd, &r);
  const int strip = impl_->options.window.decorations ? 0 : win32::resize_strip(impl_->hwnd);
  return {r.right - r.left - 2 * strip, r.bottom - r.top - 2 * strip};
}
Size Webview::outer_size() {
  RECT r{};
  if (impl_->hwnd != nullptr) GetWindowRect(impl_->hwnd, &r);
  return {r.right - r.left, r.bottom - r.top};
}
Position Webview::inner_position() {
  if (impl_->hwnd == nullptr) return {};
  const int strip = impl_->options.window.decorations ? 0 : win32::resize_strip(impl_->hwnd);
  POINT p{strip, strip};
  ClientToScreen(impl_->hwnd, &p);
  return {p.x, p.y};
}
Position Webview::outer_position() {
  RECT r{};
  if (impl_->hwnd != nullptr) GetWindowRect(impl_->hwnd, &r);
  return {r.left, r.top};
}
double Webview::scale_factor() {
  const UINT dpi = impl_->hwnd != nullptr ? win32::dpi_of(impl_->hwnd) : 0;
  return dpi != 0 ? static_cast<double>(dpi) / USER_DEFAULT_SCREEN_DPI : 1.0;
}
std::string Webview::title() {
  if (impl_->hwnd == nullptr) return {};
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(impl_->hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(impl_->hwnd, text.data(), static_cast<int>(text.size()))));
  return narrow(text);
}

void Webview::minimize() {
  if (impl_->hwnd != nullptr) ShowWindow(impl_->hwnd, SW_MINIMIZE);
}
void Webview::maximize() {
  if (impl_->hwnd != nullptr) ShowWindow(impl_->hwnd, SW_MAXIMIZE);
}
void Webview::unmaximize() {
  if (impl_->hwnd != nullptr) ShowWindow(impl_->hwnd, SW_RESTORE);
}
// Both keep the window inside its monitor's work area, shrunk to fit: the
// page's restore asks for a size that a small screen may not have.
void Webview::set_size(Size logical) {
  if (impl_->hwnd == nullptr) return;
  const WindowConfig& w = impl_->options.window;
  const RECT r =
      win32::placed(impl_->hwnd, win32::window_size(impl_->hwnd, logical.width, logical.height),
                    win32::window_size(impl_->hwnd, w.min_width, w.min_height), false);
  SetWindowPos(impl_->hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}
void Webview::center() {
  if (impl_->hwnd == nullptr) return;
  const Size size = outer_size();
  const WindowConfig& w = impl_->options.window;
  const RECT r = win32::placed(impl_->hwnd, {size.width, size.height},
                               win32::window_size(impl_->hwnd, w.min_width, w.min_height), true);
  SetWindowPos(impl_->hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}
void Webview::hide() {
  if (impl_->hwnd != nullptr) ShowWindow(impl_->hwnd, SW_HIDE);
}
void Webview::close() {
  if (impl_->hwnd != nullptr) PostMessageW(impl_->hwnd, WM_CLOSE, 0, 0);
}
void Webview::destroy() {
  // The page's call is still being handled: the window goes once it returns.
  if (impl_->hwnd != nullptr) PostMessageW(impl_->hwnd, kDestroyMessage, 0, 0);
}

Result<void> Webview::start_dragging() {
  if (impl_->hwnd == nullptr) return fail("the window is gone");
  // The primary button is the right one when the user swapped them.
  const int primary = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
  if ((GetAsyncKeyState(primary) & 0x8000) == 0) return fail("no mouse button is pressed");
  POINT p;
  GetCursorPos(&p);
  // The web view holds the mouse; the caption drag starts from the window.
  ReleaseCapture();
  PostMessageW(impl_->hwnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(p.x, p.y));
  return {};
}

}  // namespace parvo::host
