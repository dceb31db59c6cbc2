// A stand-in for WebView2Loader.dll and the runtime behind it, so the Windows
// host runs under Wine, which has no WebView2. It exports the loader's entry
// point and implements, through the SDK's C vtables, the parts of the SDK's
// interfaces the host calls. It records what the host asks for and plays the
// page's part from a scenario file.
//
// PARVO_STANDIN_LOG names the log (one line per event, UTF-8); bodies of
// answered requests and injected scripts go to files beside it (LOG.body.N,
// LOG.inject.N). PARVO_STANDIN_SCRIPT names the scenario, one step a line,
// run in order once the host has navigated:
//   request URL            the page asks for URL through the resource handler
//   message SOURCE TEXT    the page at SOURCE posts the string TEXT
//   title TEXT             the page's title becomes TEXT
//   newwindow URL          the page asks for a new window showing URL
//   wait PATH              nothing more until the file PATH exists
// PARVO_STANDIN_FAIL_CONTROLLER=1 makes the controller fail to be created.
#define CINTERFACE
#define COBJMACROS
#include <windows.h>
// after windows.h
#include <WebView2.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string narrow(const wchar_t* text) {
  if (text == nullptr) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring widen(const std::string& text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
  return out;
}

LPWSTR co_string(const std::string& text) {
  const std::wstring wide = widen(text);
  const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  std::memcpy(out, wide.c_str(), bytes);
  return out;
}

std::string env(const wchar_t* name) {
  wchar_t buffer[4096];
  const DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
  return n > 0 && n < 4096 ? narrow(buffer) : std::string();
}

// Every slot of a vtable that the host should never call answers E_NOTIMPL;
// on x64 one function serves for every signature.
HRESULT STDMETHODCALLTYPE not_implemented() {
  return E_NOTIMPL;
}
template <class Vtbl>
void fill(Vtbl& vtbl) {
  auto** slots = reinterpret_cast<void**>(&vtbl);
  for (std::size_t i = 0; i < sizeof(Vtbl) / sizeof(void*); ++i) {
    slots[i] = reinterpret_cast<void*>(not_implemented);
  }
}

// The objects live as long as the process; counting references is not needed.
template <class T>
ULONG STDMETHODCALLTYPE add_ref(T*) {
  return 1;
}
template <class T>
ULONG STDMETHODCALLTYPE release(T*) {
  return 1;
}
template <class T>
HRESULT STDMETHODCALLTYPE query(T* self, REFIID, void** out) {
  *out = self;
  return S_OK;
}
#define STANDIN_UNKNOWN(vt, T)  \
  vt.QueryInterface = query<T>; \
  vt.AddRef = add_ref<T>;       \
  vt.Release = release<T>

struct Response {
  ICoreWebView2WebResourceResponse iface;
  int status = 0;
  std::string reason, headers, body;
};

struct State {
  std::string log_path;
  std::ofstream log;
  std::deque<std::string> steps;
  bool navigated = false;
  int files = 0;
  std::string title;
  UINT_PTR timer = 0;

  ICoreWebView2Environment environment;
  ICoreWebView2Controller2 controller;
  ICoreWebView2 view;
  ICoreWebView2EnvironmentVtbl environment_vt;
  ICoreWebView2Controller2Vtbl controller_vt;
  ICoreWebView2Vtbl view_vt;
  ICoreWebView2WebResourceResponseVtbl response_vt;

  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environment_done = nullptr;
  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* controller_done = nullptr;
  ICoreWebView2WebResourceRequestedEventHandler* on_request = nullptr;
  ICoreWebView2WebMessageReceivedEventHandler* on_message = nullptr;
  ICoreWebView2NewWindowRequestedEventHandler* on_new_window = nullptr;
  ICoreWebView2DocumentTitleChangedEventHandler* on_title = nullptr;

  void write(const std::string& line) {
    log << line << "\n";
    log.flush();
  }
  std::string next_file(const char* kind) {
    return log_path + "." + kind + "." + std::to_string(++files);
  }
};

State* state = nullptr;

std::string one_line(std::string text) {
  for (auto& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// ---- the page's side: the scenario ----

struct Request {
  ICoreWebView2WebResourceRequest iface;
  ICoreWebView2WebResourceRequestVtbl vt;
  std::string uri;
};

struct RequestArgs {
  ICoreWebView2WebResourceRequestedEventArgs iface;
  ICoreWebView2WebResourceRequestedEventArgsVtbl vt;
  Request* request;
  Response* response = nullptr;
};

void request(const std::string& uri) {
  Request req{};
  fill(req.vt);
  STANDIN_UNKNOWN(req.vt, ICoreWebView2WebResourceRequest);
  req.vt.get_Uri = [](ICoreWebView2WebResourceRequest* self, LPWSTR* out) -> HRESULT {
    *out = co_string(reinterpret_cast<Request*>(self)->uri);
    return S_OK;
  };
  req.iface.lpVtbl = &req.vt;
  req.uri = uri;
  RequestArgs args{};
  fill(args.vt);
  STANDIN_UNKNOWN(args.vt, ICoreWebView2WebResourceRequestedEventArgs);
  args.vt.get_Request = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                           ICoreWebView2WebResourceRequest** out) -> HRESULT {
    *out = &reinterpret_cast<RequestArgs*>(self)->request->iface;
    return S_OK;
  };
  args.vt.put_Response = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                            ICoreWebView2WebResourceResponse* response) -> HRESULT {
    reinterpret_cast<RequestArgs*>(self)->response = reinterpret_cast<Response*>(response);
    return S_OK;
  };
  args.vt.get_ResourceContext = [](ICoreWebView2WebResourceRequestedEventArgs*,
                                   COREWEBVIEW2_WEB_RESOURCE_CONTEXT* out) -> HRESULT {
    *out = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
    return S_OK;
  };
  args.iface.lpVtbl = &args.vt;
  args.request = &req;
  if (state->on_request == nullptr) {
    state->write("request-unhandled " + uri);
    return;
  }
  state->on_request->lpVtbl->Invoke(state->on_request, &state->view, &args.iface);
  if (args.response == nullptr) {
    state->write("response none " + uri);
    return;
  }
  const std::string body_file = state->next_file("body");
  std::ofstream(body_file, std::ios::binary) << args.response->body;
  state->write("response " + std::to_string(args.response->status) + " " + uri + " " + body_file);
  std::string headers = args.response->headers;
  std::size_t at = 0;
  while (at <= headers.size()) {
    const std::size_t end = headers.find("\r\n", at);
    const std::string line = headers.substr(at, end == std::string::npos ? end : end - at);
    if (!line.empty()) state->write("header " + line);
    if (end == std::string::npos) break;
    at = end + 2;
  }
}

struct MessageArgs {
  ICoreWebView2WebMessageReceivedEventArgs iface;
  ICoreWebView2WebMessageReceivedEventArgsVtbl vt;
  std::string source, text;
};

void message(const std::string& source, const std::string& text) {
  MessageArgs args{};
  fill(args.vt);
  STANDIN_UNKNOWN(args.vt, ICoreWebView2WebMessageReceivedEventArgs);
  args.vt.get_Source = [](ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* out) -> HRESULT {
    *out = co_string(reinterpret_cast<MessageArgs*>(self)->source);
    return S_OK;
  };
  args.vt.TryGetWebMessageAsString = [](ICoreWebView2WebMessageReceivedEventArgs* self,
                                        LPWSTR* out) -> HRESULT {
    *out = co_string(reinterpret_cast<MessageArgs*>(self)->text);
    return S_OK;
  };
  args.iface.lpVtbl = &args.vt;
  args.source = source;
  args.text = text;
  state->write("message " + source + " " + text);
  if (state->on_message != nullptr) {
    state->on_message->lpVtbl->Invoke(state->on_message, &state->view, &args.iface);
  }
}

struct NewWindowArgs {
  ICoreWebView2NewWindowRequestedEventArgs iface;
  ICoreWebView2NewWindowRequestedEventArgsVtbl vt;
  std::string uri;
  BOOL handled = FALSE;
  bool new_window = false;
};

void new_window(const std::string& uri) {
  NewWindowArgs args{};
  fill(args.vt);
  STANDIN_UNKNOWN(args.vt, ICoreWebView2NewWindowRequestedEventArgs);
  args.vt.get_Uri = [](ICoreWebView2NewWindowRequestedEventArgs* self, LPWSTR* out) -> HRESULT {
    *out = co_string(reinterpret_cast<NewWindowArgs*>(self)->uri);
    return S_OK;
  };
  args.vt.put_Handled = [](ICoreWebView2NewWindowRequestedEventArgs* self,
                           BOOL handled) -> HRESULT {
    reinterpret_cast<NewWindowArgs*>(self)->handled = handled;
    return S_OK;
  };
  args.vt.get_Handled = [](ICoreWebView2NewWindowRequestedEventArgs* self, BOOL* out) -> HRESULT {
    *out = reinterpret_cast<NewWindowArgs*>(self)->handled;
    return S_OK;
  };
  args.vt.put_NewWindow = [](ICoreWebView2NewWindowRequestedEventArgs* self,
                             ICoreWebView2*) -> HRESULT {
    reinterpret_cast<NewWindowArgs*>(self)->new_window = true;
    return S_OK;
  };
  args.vt.get_IsUserInitiated = [](ICoreWebView2NewWindowRequestedEventArgs*,
                                   BOOL* out) -> HRESULT {
    *out = TRUE;
    return S_OK;
  };
  args.iface.lpVtbl = &args.vt;
  args.uri = uri;
  if (state->on_new_window != nullptr) {
    state->on_new_window->lpVtbl->Invoke(state->on_new_window, &state->view, &args.iface);
  }
  state->write("newwindow " + uri + " handled=" + (args.handled ? "1" : "0") +
               " second-window=" + (args.new_window ? "1" : "0"));
}

void set_title(const std::string& title) {
  state->title = title;
  if (state->on_title != nullptr) {
    state->on_title->lpVtbl->Invoke(state->on_title, &state->view, nullptr);
  }
}

// One step per tick; a `wait` holds the rest back until its file exists.
void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
  if (!state->navigated) return;
  while (!state->steps.empty()) {
    const std::string step = state->steps.front();
    const auto space = step.find(' ');
    const std::string verb = step.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : step.substr(space + 1);
    if (verb == "wait") {
      if (GetFileAttributesW(widen(rest).c_str()) == INVALID_FILE_ATTRIBUTES) return;
      state->write("waited " + rest);
      state->steps.pop_front();
      continue;
    }
    state->steps.pop_front();
    if (verb == "request") {
      request(rest);
    } else if (verb == "message") {
      const auto gap = rest.find(' ');
      message(rest.substr(0, gap), gap == std::string::npos ? "" : rest.substr(gap + 1));
    } else if (verb == "title") {
      set_title(rest);
    } else if (verb == "newwindow") {
      new_window(rest);
    } else {
      state->write("unknown-step " + step);
    }
    return;  // the host's answers run before the next step
  }
  state->write("scenario-done");
  KillTimer(nullptr, state->timer);
}

// ---- the runtime's side: what the host calls ----

void set_up_response_vt() {
  auto& vt = state->response_vt;
  fill(vt);
  STANDIN_UNKNOWN(vt, ICoreWebView2WebResourceResponse);
  vt.get_StatusCode = [](ICoreWebView2WebResourceResponse* self, int* out) -> HRESULT {
    *out = reinterpret_cast<Response*>(self)->status;
    return S_OK;
  };
}

void set_up_view_vt() {
  auto& vt = state->view_vt;
  fill(vt);
  STANDIN_UNKNOWN(vt, ICoreWebView2);
  vt.Navigate = [](ICoreWebView2*, LPCWSTR uri) -> HRESULT {
    state->write("navigate " + narrow(uri));
    state->navigated = true;
    return S_OK;
  };
  vt.AddScriptToExecuteOnDocumentCreated =
      [](ICoreWebView2*, LPCWSTR script,
         ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) -> HRESULT {
    const std::string file = state->next_file("inject");
    std::ofstream(file, std::ios::binary) << narrow(script);
    state->write("inject " + file);
    if (done != nullptr) done->lpVtbl->Invoke(done, S_OK, L"script-id");
    return S_OK;
  };
  vt.ExecuteScript = [](ICoreWebView2*, LPCWSTR script,
                        ICoreWebView2ExecuteScriptCompletedHandler* done) -> HRESULT {
    state->write("script " + one_line(narrow(script)));
    if (done != nullptr) done->lpVtbl->Invoke(done, S_OK, L"null");
    return S_OK;
  };
  vt.AddWebResourceRequestedFilter = [](ICoreWebView2*, LPCWSTR uri,
                                        COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) -> HRESULT {
    state->write("filter " + narrow(uri) + " " + std::to_string(static_cast<int>(context)));
    return S_OK;
  };
  vt.add_WebResourceRequested = [](ICoreWebView2*,
                                   ICoreWebView2WebResourceRequestedEventHandler* handler,
                                   EventRegistrationToken* token) -> HRESULT {
    handler->lpVtbl->AddRef(handler);
    state->on_request = handler;
    token->value = 1;
    return S_OK;
  };
  vt.add_WebMessageReceived = [](ICoreWebView2*,
                                 ICoreWebView2WebMessageReceivedEventHandler* handler,
                                 EventRegistrationToken* token) -> HRESULT {
    handler->lpVtbl->AddRef(handler);
    state->on_message = handler;
    token->value = 2;
    return S_OK;
  };
  vt.add_NewWindowRequested = [](ICoreWebView2*,
                                 ICoreWebView2NewWindowRequestedEventHandler* handler,
                                 EventRegistrationToken* token) -> HRESULT {
    handler->lpVtbl->AddRef(handler);
    state->on_new_window = handler;
    token->value = 3;
    return S_OK;
  };
  vt.add_DocumentTitleChanged = [](ICoreWebView2*,
                                   ICoreWebView2DocumentTitleChangedEventHandler* handler,
                                   EventRegistrationToken* token) -> HRESULT {
    handler->lpVtbl->AddRef(handler);
    state->on_title = handler;
    token->value = 4;
    return S_OK;
  };
  vt.get_DocumentTitle = [](ICoreWebView2*, LPWSTR* out) -> HRESULT {
    *out = co_string(state->title);
    return S_OK;
  };
}

void set_up_controller_vt() {
  auto& vt = state->controller_vt;
  fill(vt);
  vt.QueryInterface = [](ICoreWebView2Controller2* self, REFIID iid, void** out) -> HRESULT {
    state->write(std::string("controller-query ") +
                 (IsEqualIID(iid, IID_ICoreWebView2Controller2) ? "Controller2" : "other"));
    *out = self;
    return S_OK;
  };
  vt.AddRef = add_ref<ICoreWebView2Controller2>;
  vt.Release = release<ICoreWebView2Controller2>;
  vt.put_IsVisible = [](ICoreWebView2Controller2*, BOOL visible) -> HRESULT {
    state->write(std::string("visible ") + (visible ? "1" : "0"));
    return S_OK;
  };
  vt.put_Bounds = [](ICoreWebView2Controller2*, RECT r) -> HRESULT {
    state->write("bounds " + std::to_string(r.right - r.left) + "x" +
                 std::to_string(r.bottom - r.top));
    return S_OK;
  };
  vt.MoveFocus = [](ICoreWebView2Controller2*, COREWEBVIEW2_MOVE_FOCUS_REASON) -> HRESULT {
    return S_OK;
  };
  vt.NotifyParentWindowPositionChanged = [](ICoreWebView2Controller2*) -> HRESULT { return S_OK; };
  vt.Close = [](ICoreWebView2Controller2*) -> HRESULT {
    state->write("controller-close");
    return S_OK;
  };
  vt.get_CoreWebView2 = [](ICoreWebView2Controller2*, ICoreWebView2** out) -> HRESULT {
    *out = &state->view;
    return S_OK;
  };
  vt.put_DefaultBackgroundColor = [](ICoreWebView2Controller2*, COREWEBVIEW2_COLOR c) -> HRESULT {
    state->write("background " + std::to_string(c.A) + " " + std::to_string(c.R) + " " +
                 std::to_string(c.G) + " " + std::to_string(c.B));
    return S_OK;
  };
}

void set_up_environment_vt() {
  auto& vt = state->environment_vt;
  fill(vt);
  STANDIN_UNKNOWN(vt, ICoreWebView2Environment);
  vt.CreateCoreWebView2Controller =
      [](ICoreWebView2Environment*, HWND parent,
         ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) -> HRESULT {
    wchar_t title[256] = L"";
    GetWindowTextW(parent, title, 256);
    state->write("controller parent-title=" + narrow(title) +
                 " parent-visible=" + (IsWindowVisible(parent) ? "1" : "0"));
    done->lpVtbl->AddRef(done);
    state->controller_done = done;
    // Completed later, on the host's message loop, as the runtime does.
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
      KillTimer(nullptr, id);
      auto* handler = state->controller_done;
      if (!env(L"PARVO_STANDIN_FAIL_CONTROLLER").empty()) {
        handler->lpVtbl->Invoke(handler, E_ACCESSDENIED, nullptr);
      } else {
        handler->lpVtbl->Invoke(handler, S_OK,
                                reinterpret_cast<ICoreWebView2Controller*>(&state->controller));
      }
    });
    return S_OK;
  };
  vt.CreateWebResourceResponse = [](ICoreWebView2Environment*, IStream* content, int status,
                                    LPCWSTR reason, LPCWSTR headers,
                                    ICoreWebView2WebResourceResponse** out) -> HRESULT {
    auto* r = new Response{};
    r->iface.lpVtbl = &state->response_vt;
    r->status = status;
    r->reason = narrow(reason);
    r->headers = narrow(headers);
    if (content != nullptr) {
      char buffer[65536];
      ULONG got = 0;
      while (SUCCEEDED(IStream_Read(content, buffer, sizeof buffer, &got)) && got > 0) {
        r->body.append(buffer, got);
      }
    }
    *out = &r->iface;
    return S_OK;
  };
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  state = new State();
  state->log_path = env(L"PARVO_STANDIN_LOG");
  state->log.open(state->log_path, std::ios::app | std::ios::binary);
  std::ifstream script(env(L"PARVO_STANDIN_SCRIPT"), std::ios::binary);
  for (std::string line; std::getline(script, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) state->steps.push_back(line);
  }
  set_up_response_vt();
  set_up_view_vt();
  set_up_controller_vt();
  set_up_environment_vt();
  state->environment.lpVtbl = &state->environment_vt;
  state->controller.lpVtbl = &state->controller_vt;
  state->view.lpVtbl = &state->view_vt;

  LPWSTR args = nullptr, target = nullptr;
  if (options != nullptr) {
    options->lpVtbl->get_AdditionalBrowserArguments(options, &args);
    options->lpVtbl->get_TargetCompatibleBrowserVersion(options, &target);
  }
  state->write("environment browser-folder=" + narrow(browser_folder));
  state->write("user-data-folder " + narrow(user_data_folder));
  state->write("browser-arguments " + narrow(args));
  state->write("target-version " + narrow(target));
  CoTaskMemFree(args);
  CoTaskMemFree(target);

  done->lpVtbl->AddRef(done);
  state->environment_done = done;
  SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    state->environment_done->lpVtbl->Invoke(state->environment_done, S_OK, &state->environment);
  });
  state->timer = SetTimer(nullptr, 0, 20, tick);
  return S_OK;
}
