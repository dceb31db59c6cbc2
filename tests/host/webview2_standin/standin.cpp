// A stand-in for WebView2Loader.dll and the runtime behind it, so the Windows
// host runs under Wine, which has no WebView2. It exports the loader's entry
// point and implements, through the SDK's C vtables, the parts of the SDK's
// interfaces the host calls, behaving as the runtime does where a host can
// get it wrong: every object counts its references, an interface it does not
// implement is refused, completions come later from the message loop, and
// the controller's own child window lies over the web view's bounds and
// takes the mouse. It records what the host asks for and plays the page's
// part from a scenario file.
//
// PARVO_STANDIN_LOG names the log (one line per event, UTF-8); bodies of
// answered requests and injected scripts go to files beside it (LOG.body.N,
// LOG.inject.N). Objects are logged as "made KIND#N" and "freed KIND#N";
// each of the host's objects the stand-in held, at its last release, as
// "released WHAT left=N" with the references the host still had.
// PARVO_STANDIN_SCRIPT names the scenario, one step a line, run in order
// once the host has navigated:
//   request URL            the page asks for URL: through the resource handler
//                          when a filter of the host's matches it, else from
//                          the network (logged as "request-unfiltered URL");
//                          the response's stream is read afterwards, from the
//                          message loop, in small pieces, as the engine does
//   message SOURCE TEXT    the page at SOURCE posts the string TEXT
//   message-json SOURCE J  the page at SOURCE posts the JSON value J, no string
//   title TEXT             the page's title becomes TEXT
//   newwindow URL          the page asks for a new window showing URL
//   navigation URL         the user follows a link to URL in the page
//   navigation-script URL  a script in the page navigates to URL
// A navigation that goes on completes ("navigation-completed URL", with
// whether the host's window was visible by then).
//   fail render|browser    the render or the browser process ends, or
//   fail unresponsive|gpu  the render process hangs, or the GPU process ends
//   refuse navigate        Navigate fails from now on
//   refuse load            navigations end without a page from now on
//   refuse reply N         the next N replies to the page's calls are refused,
//                          at once or in the completion in turn
//   contextmenu field|page a right click in a text field or on the page; the
//                          menu items left are logged, or "none" for no menu
//   wait PATH              nothing more until the file PATH exists
// A press of the primary button in the top 48 pixels of the web view's
// window, left of its last 160, is the page's title bar: the page asks for
// start_dragging.
// Keys typed into the web view's window are logged as "page-key C". The
// browser process holds the user data folder (a file in it says so) until a
// while after its last web view closed, then reports its exit; another
// program's environment in that folder fails while it is ending. Every method of
// the SDK's that the stand-in lacks is logged as "unimplemented VTBL slot N".
// PARVO_STANDIN_FAIL_CONTROLLER=1 makes the controller fail to be created;
// PARVO_STANDIN_CONTROLLERS=N lets only the first N be created;
// PARVO_STANDIN_OLD_RUNTIME=1 plays a runtime of the SDK's first release,
// without ICoreWebView2Controller2 and the later settings.
#define CINTERFACE
#define COBJMACROS
#include <windows.h>
// after windows.h
#include <WebView2.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Converts a null-terminated UTF-16 string to UTF-8 in two passes: the first returns the size
// including the terminator, so the result is sized n-1 and the second pass fills it. A null
// pointer, an empty string (n is 1) or a failed conversion (n is 0) all give an empty string.
std::string narrow(const wchar_t* text) {
  if (text == nullptr) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

// The same two-pass conversion from UTF-8 to UTF-16, used for file names and for every string
// handed to the host.
std::wstring widen(const std::string& text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
  return out;
}

// Copies a string into memory from CoTaskMemAlloc, which is how the SDK's getters hand out strings
// for the host to free with CoTaskMemFree. The byte count includes the terminating null, so "ab"
// copies three wide characters.
LPWSTR co_string(const std::string& text) {
  const std::wstring wide = widen(text);
  const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  std::memcpy(out, wide.c_str(), bytes);
  return out;
}

// Reads a variable into a 4096-character buffer. An unset variable returns 0, and one that is too
// long returns the size it needs, at least 4096; both give an empty string, so callers treat empty
// as unset.
std::string env(const wchar_t* name) {
  wchar_t buffer[4096];
  const DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
  return n > 0 && n < 4096 ? narrow(buffer) : std::string();
}

// Replaces line breaks with spaces so a script that spans lines stays on one line of the log,
// which holds one event per line.
std::string one_line(std::string text) {
  for (auto& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// The vtable's type as the compiler names it: "ICoreWebView2Vtbl".
template <class Vtbl>
std::string vtbl_name() {
  // Parses the signature text that __PRETTY_FUNCTION__ gives for this instantiation, which
  // contains "Vtbl = " followed by the type and then ';' or ']'; 7 is the length of that marker.
  // Without the marker the whole signature is returned.
  const std::string f = __PRETTY_FUNCTION__;
  const auto at = f.find("Vtbl = ");
  if (at == std::string::npos) return f;
  const auto end = f.find_first_of(";]", at);
  return f.substr(at + 7, end - at - 7);
}

// Every slot of a vtable that the stand-in does not implement answers
// E_NOTIMPL and says so in the log: a host that relies on it would fail on
// the runtime. On x64 one function serves for every signature.
template <class Vtbl, std::size_t I>
HRESULT STDMETHODCALLTYPE not_implemented();
template <class Vtbl, std::size_t... I>
void fill_slots(Vtbl& vtbl, std::index_sequence<I...>) {
  auto** slots = reinterpret_cast<void**>(&vtbl);
  ((slots[I] = reinterpret_cast<void*>(&not_implemented<Vtbl, I>)), ...);
}
template <class Vtbl>
void fill(Vtbl& vtbl) {
  // The slot count is the struct's size divided by a pointer's, which holds because a C vtable
  // contains only function pointers. Each table is filled first and then the slots the host uses
  // are overwritten, so any slot left over logs when it is called.
  fill_slots(vtbl, std::make_index_sequence<sizeof(Vtbl) / sizeof(void*)>{});
}

struct View;
struct Controller;
struct Environment;

// Everything the module keeps between calls. There is one instance: start_state makes it on the
// first environment request, and every callback reaches it through the global pointer.
struct State {
  std::string log_path;
  std::ofstream log;
  std::deque<std::string> steps;
  // Shared by body and inject files, so each file gets a distinct number: after LOG.body.1, the
  // next script goes to LOG.inject.2.
  int files = 0;
  int objects = 0;
  // Counts title-bar presses; each press's drag message gets the id 900 plus this count, so 901,
  // 902 and on.
  int presses = 0;
  bool old_runtime = false;
  bool context_menus = true;  // the default context menus are enabled
  int controllers = 0;
  // The 20 ms scenario timer from start_state, killed once the scenario is done.
  UINT_PTR timer = 0;
  // Nonzero only while queued work waits, so later sets at most one timer however much is queued.
  UINT_PTR later_timer = 0;
  // Work queued by later, run in order by run_later from the host's message loop.
  std::deque<std::function<void()>> later;
  Controller* live = nullptr;  // the controller whose page the scenario plays
  std::string page;            // the address the live page shows
  // Incremented before use, so the first navigation gets id 1. Ids rise across all views, so a
  // starting event and its completion can be matched.
  UINT64 navigations = 0;      // ids given to navigations so far
  // Counts this process's environments whose browser is not ending; when the count falls to 0, the
  // hold file gets an end time.
  int browsers = 0;            // environments whose browser process runs
  std::vector<std::pair<UINT_PTR, Environment*>> exits;  // browser processes ending
  bool refuse_navigate = false;                          // Navigate fails from now on
  bool refuse_load = false;  // navigations end without a page from now on
  // Set by a "refuse reply N" step and counted down as replies are refused.
  int refuse_replies = 0;    // so many of the host's next replies are refused
  // Counts every reply refused so far, across steps; its parity picks how the next one is refused.
  int refused_replies = 0;

  // Flushes after every line, so the log is complete up to the last event even if the host's
  // process ends abruptly.
  void write(const std::string& line) {
    log << line << "\n";
    log.flush();
  }
  // Names a file beside the log: with log path L and two files made, next_file("body") gives
  // L.body.3.
  std::string next_file(const char* kind) {
    return log_path + "." + kind + "." + std::to_string(++files);
  }
};

// Null until the first call to the exported entry point runs start_state.
State* state = nullptr;

template <class Vtbl, std::size_t I>
HRESULT STDMETHODCALLTYPE not_implemented() {
  state->write("unimplemented " + vtbl_name<Vtbl>() + " slot " + std::to_string(I));
  return E_NOTIMPL;
}

// ---- the runtime's objects: counted references, refused interfaces ----

struct Object {
  const void* vtbl;  // the interface's lpVtbl: the object's address is its interface pointer
  // Starts at 1 for the reference the creator receives from make; release frees the object when
  // the count reaches 0.
  LONG refs = 1;
  std::string name;
  std::vector<const IID*> iids;  // answered besides IUnknown
  // Set by make to delete the right derived type. Objects that own others replace it, so they drop
  // what they own before deleting themselves.
  void (*destroy)(Object*) = nullptr;
};

template <class T>
T* make(const char* kind, const void* vtbl, std::vector<const IID*> iids) {
  auto* o = new T();
  o->vtbl = vtbl;
  o->name = std::string(kind) + "#" + std::to_string(++state->objects);
  o->iids = std::move(iids);
  o->destroy = [](Object* self) { delete static_cast<T*>(self); };
  state->write("made " + o->name);
  return o;
}

template <class I>
I* as(Object* o) {
  return reinterpret_cast<I*>(o);
}
template <class T, class I>
T* self_of(I* iface) {
  return static_cast<T*>(reinterpret_cast<Object*>(iface));
}

// Gives short log names for the listed interfaces. Any other IID is logged in its registry form in
// braces, which fits the 40-character buffer.
std::string iid_name(REFIID iid) {
  struct Known {
    const IID* iid;
    const char* name;
  };
  static const Known known[] = {
      {&IID_ICoreWebView2Controller, "Controller"},
      {&IID_ICoreWebView2Controller2, "Controller2"},
      {&IID_ICoreWebView2Controller3, "Controller3"},
      {&IID_ICoreWebView2Settings, "Settings"},
      {&IID_ICoreWebView2Settings2, "Settings2"},
      {&IID_ICoreWebView2Settings3, "Settings3"},
      {&IID_ICoreWebView2Settings4, "Settings4"},
      {&IID_ICoreWebView2Settings5, "Settings5"},
      {&IID_ICoreWebView2, "CoreWebView2"},
      {&IID_ICoreWebView2_2, "CoreWebView2_2"},
      {&IID_ICoreWebView2_11, "CoreWebView2_11"},
  };
  for (const auto& k : known) {
    if (IsEqualIID(iid, *k.iid)) return k.name;
  }
  wchar_t text[40] = L"";
  StringFromGUID2(iid, text, 40);
  return narrow(text);
}

template <class I>
HRESULT STDMETHODCALLTYPE query(I* self, REFIID iid, void** out) {
  auto* o = reinterpret_cast<Object*>(self);
  if (out == nullptr) return E_POINTER;
  bool known = IsEqualIID(iid, IID_IUnknown);
  for (const IID* i : o->iids) known = known || IsEqualIID(iid, *i);
  if (!known) {
    *out = nullptr;
    state->write("refused " + o->name + " " + iid_name(iid));
    return E_NOINTERFACE;
  }
  // Queries for IUnknown are answered without a log line.
  if (!IsEqualIID(iid, IID_IUnknown)) state->write("query " + o->name + " " + iid_name(iid));
  InterlockedIncrement(&o->refs);
  *out = self;
  return S_OK;
}
template <class I>
ULONG STDMETHODCALLTYPE add_ref(I* self) {
  return static_cast<ULONG>(InterlockedIncrement(&reinterpret_cast<Object*>(self)->refs));
}
template <class I>
ULONG STDMETHODCALLTYPE release(I* self) {
  auto* o = reinterpret_cast<Object*>(self);
  const LONG left = InterlockedDecrement(&o->refs);
  if (left < 0) state->write("over-released " + o->name);
  if (left == 0) {
    state->write("freed " + o->name);
    o->destroy(o);
  }
  return static_cast<ULONG>(left < 0 ? 0 : left);
}
// Fills the three IUnknown slots of a vtable with the shared implementations, typed for interface
// I.
#define STANDIN_UNKNOWN(vt, I)  \
  vt.QueryInterface = query<I>; \
  vt.AddRef = add_ref<I>;       \
  vt.Release = release<I>

// Gives back a reference the module holds on one of its own objects.
void drop(Object* o) {
  release(as<IUnknown>(o));
}

// The host's objects the stand-in keeps for a while, as the runtime does.
template <class I>
void hold(I* p) {
  // Takes a reference on a host object that the module keeps past the call, such as a handler,
  // options or a stream, so the host may release its own at once.
  if (p != nullptr) p->lpVtbl->AddRef(p);
}
template <class I>
void let_go(I*& p, const std::string& what) {
  if (p == nullptr) return;
  const ULONG left = p->lpVtbl->Release(p);
  p = nullptr;
  state->write("released " + what + " left=" + std::to_string(left));
}

// Runs `fn` from the host's message loop, after the call that asked for it
// has returned.
void CALLBACK run_later(HWND, UINT, UINT_PTR, DWORD) {
  // Drains the whole queue, including work queued by the work it runs, before killing the timer. A
  // thread timer with no window fires only when the host's thread dispatches messages, so queued
  // work runs after the asking call has returned.
  while (!state->later.empty()) {
    auto fn = std::move(state->later.front());
    state->later.pop_front();
    fn();
  }
  // Reset to 0 so that the next call to later starts a new timer.
  KillTimer(nullptr, state->later_timer);
  state->later_timer = 0;
}
void later(std::function<void()> fn) {
  state->later.push_back(std::move(fn));
  // A 1 ms timer is set only when none is pending; more work joins the queue that timer will
  // drain.
  if (state->later_timer == 0) state->later_timer = SetTimer(nullptr, 0, 1, run_later);
}

// ---- the objects ----

struct Settings : Object {};

struct View : Object {
  Controller* controller = nullptr;  // not counted: the controller owns the view
  // Made on the first get_Settings and kept for the view's life; the view's destroy drops it.
  Settings* settings = nullptr;
  std::string title;
  // Set when the controller closes. add_handler then refuses new handlers, and the delayed
  // Navigate work skips its events.
  bool closed = false;
  // Each handler slot holds one reference to the host's handler, taken by add_handler and given
  // back by release_handlers; there is one handler per event.
  ICoreWebView2WebResourceRequestedEventHandler* on_request = nullptr;
  ICoreWebView2WebMessageReceivedEventHandler* on_message = nullptr;
  ICoreWebView2NewWindowRequestedEventHandler* on_new_window = nullptr;
  ICoreWebView2DocumentTitleChangedEventHandler* on_title = nullptr;
  ICoreWebView2NavigationStartingEventHandler* on_navigation = nullptr;
  ICoreWebView2ProcessFailedEventHandler* on_failure = nullptr;
  ICoreWebView2NavigationCompletedEventHandler* on_completed = nullptr;
  ICoreWebView2ContextMenuRequestedEventHandler* on_context_menu = nullptr;
  // Added in order by AddWebResourceRequestedFilter, with duplicates kept; a request reaches the
  // host's handler only when one of them matches.
  std::vector<std::pair<std::string, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> filters;

  // Runs at close and again when the view is destroyed; let_go skips slots already null, so the
  // second run gives nothing back twice.
  void release_handlers() {
    let_go(on_request, "handler WebResourceRequested");
    let_go(on_message, "handler WebMessageReceived");
    let_go(on_new_window, "handler NewWindowRequested");
    let_go(on_title, "handler DocumentTitleChanged");
    let_go(on_navigation, "handler NavigationStarting");
    let_go(on_failure, "handler ProcessFailed");
    let_go(on_completed, "handler NavigationCompleted");
    let_go(on_context_menu, "handler ContextMenuRequested");
  }
};

struct Environment;
// Declared here because Controller::close calls it before Environment is complete.
void browser_ends(Environment* e, bool failed);

struct Controller : Object {
  View* view = nullptr;                // one reference
  Environment* environment = nullptr;  // one reference
  // The child window standing for the web view, made hidden by make_child and destroyed at close
  // or on a browser failure.
  HWND child = nullptr;
  bool closed = false;
  // Read by MoveFocus.
  bool visible = false;  // as put_IsVisible left it

  // Runs at most once. It removes the child window, marks the view closed, gives back the host's
  // handlers, stops the scenario from using this page and counts the web view out of its
  // environment. It is called from Close, after a browser failure with failed set, and from the
  // controller's destroy.
  void close(bool failed = false) {
    if (closed) return;
    closed = true;
    if (child != nullptr) DestroyWindow(child);
    child = nullptr;
    view->closed = true;
    view->release_handlers();
    if (state->live == this) state->live = nullptr;
    browser_ends(environment, failed);
  }
};

// The browser process holds its user data folder from the environment's
// creation until a while after its last web view closed (or it failed),
// and then reports its exit. Another program's environment in that folder
// fails while it is ending. The hold is a file in the folder: "PID UNTIL",
// UNTIL 0 while the process runs, else the time (in 100 ns) it lets go.
struct Environment : Object {
  std::string folder;
  // Controllers made in this environment that have not closed yet; the browser's exit is scheduled
  // when the last one closes.
  int web_views = 0;
  // Set once the exit is scheduled, so browser_ends and the environment's destroy never count its
  // browser out twice.
  bool ending = false;
  // One handler at a time, held until it is replaced or removed, or the environment is destroyed.
  ICoreWebView2BrowserProcessExitedEventHandler* on_exit = nullptr;
};

// A browser process that failed takes longer to let go than one closed.
constexpr UINT kBrowserExitMs = 1000;
// Both delays are in milliseconds, but the hold file's time is in 100 ns units, so 1000 ms becomes
// 10,000,000 added to the current time.
constexpr UINT kFailedBrowserExitMs = 5000;

// Every process using the same folder uses this one file name, which is how another program's hold
// is seen.
std::string hold_file(const std::string& folder) {
  return folder + "\\standin-browser.hold";
}
// The system time as one 64-bit count of 100 ns intervals, the unit of UNTIL in the hold file.
ULONGLONG now_100ns() {
  FILETIME t;
  GetSystemTimeAsFileTime(&t);
  return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}
void write_hold(const std::string& folder, ULONGLONG until) {
  // Creates the folder if it is missing, ignoring the failure when it exists, then overwrites the
  // file with "PID UNTIL".
  CreateDirectoryW(widen(folder).c_str(), nullptr);
  std::ofstream(hold_file(folder), std::ios::binary | std::ios::trunc)
      << GetCurrentProcessId() << " " << until;
}
// True while another program's browser process in `folder` is ending: one
// that runs is shared, as the runtime shares it.
bool held_by_another(const std::string& folder) {
  // A missing or unreadable file, or one this process wrote, leaves the folder free. So does UNTIL
  // 0, which means a running browser, and an UNTIL already past. Only another process's UNTIL in
  // the future holds the folder.
  std::ifstream in(hold_file(folder), std::ios::binary);
  DWORD pid = 0;
  ULONGLONG until = 0;
  if (!(in >> pid >> until) || pid == GetCurrentProcessId()) return false;
  return until != 0 && now_100ns() < until;
}

struct Response : Object {
  int status = 0;
  std::string reason, headers;
  // One reference, taken when the response is made and given back when the response is freed.
  IStream* stream = nullptr;
};

struct Request : Object {
  std::string uri;
};

// What the engine says asked for an address: the page's own markup, a
// script, a style sheet... by its ending, as the page asks for them.
COREWEBVIEW2_WEB_RESOURCE_CONTEXT kind_of(const std::string& uri) {
  std::string path = uri.substr(0, uri.find_first_of("?#"));
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
  }
  // The extension is compared in lower case, so "app.JS?x=1" counts as a script.
  std::string ext = path.substr(dot + 1);
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Kind {
    const char* ext;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT kind;
  };
  static const Kind kinds[] = {
      {"html", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT},
      {"htm", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT},
      {"js", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT},
      {"mjs", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT},
      {"css", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET},
      {"png", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE},
      {"jpg", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE},
      {"jpeg", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE},
      {"gif", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE},
      {"svg", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE},
      {"ico", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE},
      {"webp", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE},
      {"woff", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT},
      {"woff2", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT},
      {"ttf", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT},
      {"otf", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT},
      {"json", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH},
      {"webmanifest", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MANIFEST},
      {"mp3", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA},
      {"mp4", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA},
      {"webm", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA},
  };
  for (const auto& k : kinds) {
    if (ext == k.ext) return k.kind;
  }
  // Any extension not in the table counts as other, which a filter reaches only through the ALL
  // context.
  return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER;
}

struct RequestArgs : Object {
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT kind{};
  // Each holds one reference, given back by the args' destroy set in request.
  Request* request = nullptr;
  Response* response = nullptr;
};

struct MessageArgs : Object {
  std::string source, text;
  // False for message-json steps; then TryGetWebMessageAsString fails and the JSON text is passed
  // through unquoted.
  bool is_string = true;
};

struct NewWindowArgs : Object {
  std::string uri;
  // Set by the host's put_Handled and logged after its handler returns.
  BOOL handled = FALSE;
  // Set when the host hands over a web view of its own to show the new window.
  bool new_window = false;
};

struct NavigationArgs : Object {
  UINT64 id = 0;
  std::string uri;
  BOOL by_user = FALSE;
  // The host's verdict, read once its handler has returned.
  BOOL cancel = FALSE;
};

struct FailureArgs : Object {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
};

// A View is its own ICoreWebView2 pointer, passed as the sender to every handler.
ICoreWebView2* iface(View* v) {
  return as<ICoreWebView2>(v);
}

// ---- the page's side ----

View* live_view(const std::string& step) {
  // Scenario steps act only on the live controller's view. When there is none, or it closed
  // through Close or a browser failure, the step is logged as no-view and skipped.
  if (state->live == nullptr || state->live->closed) {
    state->write("no-view " + step);
    return nullptr;
  }
  return state->live->view;
}

// A filter's URI pattern: `*` stands for any run of characters.
bool matches(const std::string& pattern, const std::string& uri) {
  // Matches with backtracking: star remembers the last '*' and resume the uri position it started
  // from. On a mismatch, the star takes one more character and matching restarts right after it.
  std::size_t p = 0, u = 0, star = std::string::npos, resume = 0;
  while (u < uri.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = u;
    } else if (p < pattern.size() && pattern[p] == uri[u]) {
      ++p;
      ++u;
    } else if (star != std::string::npos) {
      p = star + 1;
      u = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool filtered(const View* view, const std::string& uri) {
  // A filter applies when its context is ALL or equals the kind guessed from the address, and its
  // pattern matches; the first such filter decides.
  for (const auto& [pattern, context] : view->filters) {
    if ((context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || context == kind_of(uri)) &&
        matches(pattern, uri)) {
      return true;
    }
  }
  return false;
}

// The engine reads a response's stream after the handler has returned, on
// its own time and in pieces; the host may have let go of it by then.
void read_response(Response* r, const std::string& uri) {
  // Runs from the message loop after request has returned, reading the host's stream in 4096-byte
  // pieces until Read fails or gives nothing. The reference request took keeps the response alive
  // even if the host released its own.
  later([r, uri] {
    std::string body;
    if (r->stream != nullptr) {
      char buffer[4096];
      ULONG got = 0;
      while (SUCCEEDED(IStream_Read(r->stream, buffer, sizeof buffer, &got)) && got > 0) {
        body.append(buffer, got);
      }
    }
    const std::string body_file = state->next_file("body");
    std::ofstream(body_file, std::ios::binary) << body;
    state->write("response " + std::to_string(r->status) + " " + uri + " " + body_file);
    const std::string& headers = r->headers;
    std::size_t at = 0;
    // Logs each CRLF-separated header line and skips empty ones: "A: 1\r\nB: 2\r\n" gives "A: 1"
    // and "B: 2", and the final empty piece ends the loop.
    while (at <= headers.size()) {
      const std::size_t end = headers.find("\r\n", at);
      const std::string line = headers.substr(at, end == std::string::npos ? end : end - at);
      if (!line.empty()) state->write("header " + line);
      if (end == std::string::npos) break;
      at = end + 2;
    }
    // Gives back the reference request took for this read; if it was the last one, the response
    // and its stream are freed here.
    drop(r);
  });
}

// Plays a page request. An unfiltered address is only logged. Otherwise request args go to the
// host's handler, and any response it set is read later.
void request(const std::string& uri) {
  View* view = live_view("request " + uri);
  if (view == nullptr) return;
  if (!filtered(view, uri)) {
    state->write("request-unfiltered " + uri);
    return;
  }
  // Each vtable in this file is built once, on first use: every slot is first set to log as
  // unimplemented, then the slots the host uses are overwritten.
  static ICoreWebView2WebResourceRequestVtbl request_vt = [] {
    ICoreWebView2WebResourceRequestVtbl vt;
    fill(vt);
    STANDIN_UNKNOWN(vt, ICoreWebView2WebResourceRequest);
    vt.get_Uri = [](ICoreWebView2WebResourceRequest* self, LPWSTR* out) -> HRESULT {
      *out = co_string(self_of<Request>(self)->uri);
      return S_OK;
    };
    return vt;
  }();
  static ICoreWebView2WebResourceRequestedEventArgsVtbl args_vt = [] {
    ICoreWebView2WebResourceRequestedEventArgsVtbl vt;
    fill(vt);
    STANDIN_UNKNOWN(vt, ICoreWebView2WebResourceRequestedEventArgs);
    vt.get_Request = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                        ICoreWebView2WebResourceRequest** out) -> HRESULT {
      // A COM getter hands out a reference that the caller owns, hence the add_ref.
      auto* r = self_of<RequestArgs>(self)->request;
      add_ref(as<IUnknown>(r));
      *out = as<ICoreWebView2WebResourceRequest>(r);
      return S_OK;
    };
    vt.put_Response = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                         ICoreWebView2WebResourceResponse* response) -> HRESULT {
      auto* args = self_of<RequestArgs>(self);
      // The new response gets its reference before the old one is dropped, so setting the same
      // response twice keeps it alive. The response is taken to be one made by
      // CreateWebResourceResponse.
      if (response != nullptr) response->lpVtbl->AddRef(response);
      if (args->response != nullptr) drop(args->response);
      args->response = self_of<Response>(response);
      return S_OK;
    };
    vt.get_ResourceContext = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                                COREWEBVIEW2_WEB_RESOURCE_CONTEXT* out) -> HRESULT {
      *out = self_of<RequestArgs>(self)->kind;
      return S_OK;
    };
    return vt;
  }();
  auto* req = make<Request>("request", &request_vt, {&IID_ICoreWebView2WebResourceRequest});
  req->uri = uri;
  auto* args = make<RequestArgs>("request-args", &args_vt,
                                 {&IID_ICoreWebView2WebResourceRequestedEventArgs});
  args->request = req;
  args->kind = kind_of(uri);
  // The args own one reference to the request and one to any response, and give both back once the
  // host and this function have let go of the args.
  args->destroy = [](Object* self) {
    auto* a = static_cast<RequestArgs*>(self);
    drop(a->request);
    if (a->response != nullptr) drop(a->response);
    delete a;
  };
  // Without a handler the request is logged as unhandled, and no "response none" line follows.
  if (view->on_request == nullptr) {
    state->write("request-unhandled " + uri);
  } else {
    view->on_request->lpVtbl->Invoke(view->on_request, iface(view),
                                     as<ICoreWebView2WebResourceRequestedEventArgs>(args));
  }
  // An extra reference lets the response outlive the args dropped below, so read_response can read
  // it after this call returns.
  if (Response* r = args->response) {
    add_ref(as<IUnknown>(r));
    read_response(r, uri);
  } else if (view->on_request != nullptr) {
    state->write("response none " + uri);
  }
  // Drops this function's reference; the args live on only if the host kept one.
  drop(args);
}

void message(View* view, const std::string& source, const std::string& text, bool is_string) {
  static ICoreWebView2WebMessageReceivedEventArgsVtbl vt = [] {
    ICoreWebView2WebMessageReceivedEventArgsVtbl vt;
    fill(vt);
    STANDIN_UNKNOWN(vt, ICoreWebView2WebMessageReceivedEventArgs);
    vt.get_Source = [](ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* out) -> HRESULT {
      *out = co_string(self_of<MessageArgs>(self)->source);
      return S_OK;
    };
    vt.TryGetWebMessageAsString = [](ICoreWebView2WebMessageReceivedEventArgs* self,
                                     LPWSTR* out) -> HRESULT {
      // A message-json step posts no string, so the host must fall back to the JSON getter.
      auto* args = self_of<MessageArgs>(self);
      if (!args->is_string) {
        *out = nullptr;
        return E_INVALIDARG;
      }
      *out = co_string(args->text);
      return S_OK;
    };
    vt.get_WebMessageAsJson = [](ICoreWebView2WebMessageReceivedEventArgs* self,
                                 LPWSTR* out) -> HRESULT {
      auto* args = self_of<MessageArgs>(self);
      // For strings, quotes the text and escapes only '"' and '\\', so a"b becomes "a\"b".
      std::string json = args->text;
      if (args->is_string) {
        json = "\"";
        for (char c : args->text)
          json += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
        json += "\"";
      }
      *out = co_string(json);
      return S_OK;
    };
    return vt;
  }();
  auto* args =
      make<MessageArgs>("message-args", &vt, {&IID_ICoreWebView2WebMessageReceivedEventArgs});
  args->source = source;
  args->text = text;
  args->is_string = is_string;
  // Logged before the handler runs, so the log shows the message before whatever the host does
  // about it.
  state->write(std::string(is_string ? "message " : "message-json ") + source + " " + text);
  if (view->on_message != nullptr) {
    view->on_message->lpVtbl->Invoke(view->on_message, iface(view),
                                     as<ICoreWebView2WebMessageReceivedEventArgs>(args));
  }
  drop(args);
}

void new_window(const std::string& uri) {
  View* view = live_view("newwindow " + uri);
  if (view == nullptr) return;
  static ICoreWebView2NewWindowRequestedEventArgsVtbl vt = [] {
    ICoreWebView2NewWindowRequestedEventArgsVtbl vt;
    fill(vt);
    STANDIN_UNKNOWN(vt, ICoreWebView2NewWindowRequestedEventArgs);
    vt.get_Uri = [](ICoreWebView2NewWindowRequestedEventArgs* self, LPWSTR* out) -> HRESULT {
      *out = co_string(self_of<NewWindowArgs>(self)->uri);
      return S_OK;
    };
    vt.put_Handled = [](ICoreWebView2NewWindowRequestedEventArgs* self, BOOL handled) -> HRESULT {
      self_of<NewWindowArgs>(self)->handled = handled;
      return S_OK;
    };
    vt.get_Handled = [](ICoreWebView2NewWindowRequestedEventArgs* self, BOOL* out) -> HRESULT {
      *out = self_of<NewWindowArgs>(self)->handled;
      return S_OK;
    };
    vt.put_NewWindow = [](ICoreWebView2NewWindowRequestedEventArgs* self,
                          ICoreWebView2*) -> HRESULT {
      self_of<NewWindowArgs>(self)->new_window = true;
      return S_OK;
    };
    // Every new window the scenario asks for counts as started by the user.
    vt.get_IsUserInitiated = [](ICoreWebView2NewWindowRequestedEventArgs*, BOOL* out) -> HRESULT {
      *out = TRUE;
      return S_OK;
    };
    return vt;
  }();
  auto* args =
      make<NewWindowArgs>("newwindow-args", &vt, {&IID_ICoreWebView2NewWindowRequestedEventArgs});
  args->uri = uri;
  if (view->on_new_window != nullptr) {
    view->on_new_window->lpVtbl->Invoke(view->on_new_window, iface(view),
                                        as<ICoreWebView2NewWindowRequestedEventArgs>(args));
  }
  // Logged after the handler, with what it decided.
  state->write("newwindow " + uri + " handled=" + (args->handled ? "1" : "0") +
               " second-window=" + (args->new_window ? "1" : "0"));
  drop(args);
}

// The runtime asks before every navigation, the host's own included. True
// when the host let it go on.
bool navigation_starting(View* view, const std::string& uri, const char* what, bool by_user,
                         UINT64* id_out = nullptr) {
  // Raised for the scenario's navigation steps and for the host's own Navigate. Ids come from the
  // state's navigations counter, and id_out lets Navigate report the same id at completion.
  static ICoreWebView2NavigationStartingEventArgsVtbl vt = [] {
    ICoreWebView2NavigationStartingEventArgsVtbl vt;
    fill(vt);
    STANDIN_UNKNOWN(vt, ICoreWebView2NavigationStartingEventArgs);
    vt.get_Uri = [](ICoreWebView2NavigationStartingEventArgs* self, LPWSTR* out) -> HRESULT {
      *out = co_string(self_of<NavigationArgs>(self)->uri);
      return S_OK;
    };
    vt.get_IsUserInitiated = [](ICoreWebView2NavigationStartingEventArgs* self,
                                BOOL* out) -> HRESULT {
      *out = self_of<NavigationArgs>(self)->by_user;
      return S_OK;
    };
    vt.get_IsRedirected = [](ICoreWebView2NavigationStartingEventArgs*, BOOL* out) -> HRESULT {
      *out = FALSE;
      return S_OK;
    };
    vt.get_Cancel = [](ICoreWebView2NavigationStartingEventArgs* self, BOOL* out) -> HRESULT {
      *out = self_of<NavigationArgs>(self)->cancel;
      return S_OK;
    };
    vt.put_Cancel = [](ICoreWebView2NavigationStartingEventArgs* self, BOOL cancel) -> HRESULT {
      self_of<NavigationArgs>(self)->cancel = cancel;
      return S_OK;
    };
    vt.get_NavigationId = [](ICoreWebView2NavigationStartingEventArgs* self,
                             UINT64* out) -> HRESULT {
      *out = self_of<NavigationArgs>(self)->id;
      return S_OK;
    };
    return vt;
  }();
  auto* args =
      make<NavigationArgs>("navigation-args", &vt, {&IID_ICoreWebView2NavigationStartingEventArgs});
  args->uri = uri;
  args->id = ++state->navigations;
  if (id_out != nullptr) *id_out = args->id;
  args->by_user = by_user ? TRUE : FALSE;
  if (view->on_navigation != nullptr) {
    view->on_navigation->lpVtbl->Invoke(view->on_navigation, iface(view),
                                        as<ICoreWebView2NavigationStartingEventArgs>(args));
  }
  // The navigation goes on unless the host set cancel; only Navigate follows a navigation that
  // goes on with a completion.
  const bool go_on = !args->cancel;
  state->write(std::string(what) + " " + uri + " cancel=" + (go_on ? "0" : "1"));
  drop(args);
  return go_on;
}

void process_failed(const std::string& which) {
  View* view = live_view("fail " + which);
  if (view == nullptr) return;
  static ICoreWebView2ProcessFailedEventArgsVtbl vt = [] {
    ICoreWebView2ProcessFailedEventArgsVtbl vt;
    fill(vt);
    STANDIN_UNKNOWN(vt, ICoreWebView2ProcessFailedEventArgs);
    vt.get_ProcessFailedKind = [](ICoreWebView2ProcessFailedEventArgs* self,
                                  COREWEBVIEW2_PROCESS_FAILED_KIND* out) -> HRESULT {
      *out = self_of<FailureArgs>(self)->kind;
      return S_OK;
    };
    return vt;
  }();
  // "browser", "unresponsive" and "gpu" pick their own kinds; any other word, "render" included,
  // is a render process exit.
  const bool browser = which == "browser";
  auto* args = make<FailureArgs>("failure-args", &vt, {&IID_ICoreWebView2ProcessFailedEventArgs});
  args->kind = browser ? COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED
               : which == "unresponsive"
                   ? COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE
               : which == "gpu" ? COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED
                                : COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
  state->write("failed " + which);
  // The browser process takes the web view with it: it is closed, and its
  // page stops until the host makes a new one.
  Controller* controller = view->controller;
  // On a browser failure, the child window goes and the live page is cleared before the host's
  // handler runs. The handler thus sees no page, and later steps log no-view.
  if (browser) {
    if (controller->child != nullptr) DestroyWindow(controller->child);
    controller->child = nullptr;
    state->live = nullptr;
  }
  if (view->on_failure != nullptr) {
    view->on_failure->lpVtbl->Invoke(view->on_failure, iface(view),
                                     as<ICoreWebView2ProcessFailedEventArgs>(args));
  }
  // Closed after the handler with failed set, so the browser keeps its folder for the longer
  // delay.
  if (browser) controller->close(true);
  drop(args);
}

struct CompletedArgs : Object {
  UINT64 id = 0;
  bool success = true;
};

// Reports the end of a navigation the host let go on; a failure carries CONNECTION_ABORTED as its
// status.
void navigation_completed(View* view, const std::string& uri, UINT64 id, bool success) {
  static ICoreWebView2NavigationCompletedEventArgsVtbl vt = [] {
    ICoreWebView2NavigationCompletedEventArgsVtbl vt;
    fill(vt);
    STANDIN_UNKNOWN(vt, ICoreWebView2NavigationCompletedEventArgs);
    vt.get_IsSuccess = [](ICoreWebView2NavigationCompletedEventArgs* self, BOOL* out) -> HRESULT {
      *out = self_of<CompletedArgs>(self)->success ? TRUE : FALSE;
      return S_OK;
    };
    vt.get_WebErrorStatus = [](ICoreWebView2NavigationCompletedEventArgs* self,
                               COREWEBVIEW2_WEB_ERROR_STATUS* out) -> HRESULT {
      *out = self_of<CompletedArgs>(self)->success
                 ? COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN
                 : COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED;
      return S_OK;
    };
    vt.get_NavigationId = [](ICoreWebView2NavigationCompletedEventArgs* self,
                             UINT64* out) -> HRESULT {
      *out = self_of<CompletedArgs>(self)->id;
      return S_OK;
    };
    return vt;
  }();
  auto* args =
      make<CompletedArgs>("completed-args", &vt, {&IID_ICoreWebView2NavigationCompletedEventArgs});
  args->id = id;
  args->success = success;
  // The parent is the host's window the child was made in; once the child is gone, that window is
  // logged as not visible.
  HWND parent = view->controller->child != nullptr ? GetParent(view->controller->child) : nullptr;
  state->write("navigation-completed " + uri +
               " parent-visible=" + (parent != nullptr && IsWindowVisible(parent) ? "1" : "0") +
               (success ? "" : " failed"));
  if (view->on_completed != nullptr) {
    view->on_completed->lpVtbl->Invoke(view->on_completed, iface(view),
                                       as<ICoreWebView2NavigationCompletedEventArgs>(args));
  }
  drop(args);
}

// ---- the context menu: its items, its target and its event ----

struct MenuItem : Object {
  std::string item_name;
};
struct MenuItems : Object {
  // Each item holds one reference from menu_item; removing one drops it, and the collection's
  // destroy drops those left.
  std::vector<MenuItem*> items;  // one reference each
};
struct MenuTarget : Object {
  bool editable = false;
};
struct MenuArgs : Object {
  MenuItems* items = nullptr;
  MenuTarget* target = nullptr;
  BOOL handled = FALSE;
};

MenuItem* menu_item(const std::string& name) {
  static ICoreWebView2ContextMenuItemVtbl vt = [] {
    ICoreWebView2ContextMenuItemVtbl vt;
    fill(vt);
    STANDIN_UNKNOWN(vt, ICoreWebView2ContextMenuItem);
    vt.get_Name = [](ICoreWebView2ContextMenuItem* self, LPWSTR* out) -> HRESULT {
      *out = co_string(self_of<MenuItem>(self)->item_name);
      return S_OK;
    };
    return vt;
  }();
  auto* item = make<MenuItem>("menu-item", &vt, {&IID_ICoreWebView2ContextMenuItem});
  item->item_name = name;
  return item;
}

void context_menu(const std::string& where) {
  View* view = live_view("contextmenu " + where);
  if (view == nullptr) return;
  // "field" is a text field; any other word counts as the page.
  const bool field = where == "field";
  // The engine's own menus, in its order and with its names.
  const std::vector<std::string> names =
      field ? std::vector<std::string>{"emoji",
                                       "undo",
                                       "redo",
                                       "cut",
                                       "copy",
                                       "paste",
                                       "pasteAndMatchStyle",
                                       "selectAll",
                                       "spellCheck",
                                       "inspectElement"}
            : std::vector<std::string>{"back",  "forward", "reload",     "saveAs",
                                       "print", "share",   "webCapture", "inspectElement"};
  // Lists the items left, joined by commas, or "none": a host that removed all but copy and paste
  // gives "copy,paste".
  const auto listed = [](const MenuItems* items) {
    std::string out;
    for (const MenuItem* item : items->items) out += (out.empty() ? "" : ",") + item->item_name;
    return out.empty() ? std::string("none") : out;
  };
  static ICoreWebView2ContextMenuItemCollectionVtbl items_vt = [] {
    ICoreWebView2ContextMenuItemCollectionVtbl vt;
    fill(vt);
    STANDIN_UNKNOWN(vt, ICoreWebView2ContextMenuItemCollection);
    vt.get_Count = [](ICoreWebView2ContextMenuItemCollection* self, UINT32* out) -> HRESULT {
      *out = static_cast<UINT32>(self_of<MenuItems>(self)->items.size());
      return S_OK;
    };
    vt.GetValueAtIndex = [](ICoreWebView2ContextMenuItemCollection* self, UINT32 i,
                            ICoreWebView2ContextMenuItem** out) -> HRESULT {
      auto& items = self_of<MenuItems>(self)->items;
      // An index past the end fails with E_INVALIDARG, as it does in RemoveValueAtIndex.
      if (i >= items.size()) return E_INVALIDARG;
      add_ref(as<IUnknown>(items[i]));
      *out = as<ICoreWebView2ContextMenuItem>(items[i]);
      return S_OK;
    };
    // Removal shifts later items down by one, so index i then names the item that followed.
    vt.RemoveValueAtIndex = [](ICoreWebView2ContextMenuItemCollection* self, UINT32 i) -> HRESULT {
      auto& items = self_of<MenuItems>(self)->items;
      if (i >= items.size()) return E_INVALIDARG;
      drop(items[i]);
      items.erase(items.begin() + i);
      return S_OK;
    };
    return vt;
  }();
  static ICoreWebView2ContextMenuTargetVtbl target_vt = [] {
    ICoreWebView2ContextMenuTargetVtbl vt;
    fill(vt);
    STANDIN_UNKNOWN(vt, ICoreWebView2ContextMenuTarget);
    vt.get_IsEditable = [](ICoreWebView2ContextMenuTarget* self, BOOL* out) -> HRESULT {
      *out = self_of<MenuTarget>(self)->editable ? TRUE : FALSE;
      return S_OK;
    };
    return vt;
  }();
  static ICoreWebView2ContextMenuRequestedEventArgsVtbl args_vt = [] {
    ICoreWebView2ContextMenuRequestedEventArgsVtbl vt;
    fill(vt);
    STANDIN_UNKNOWN(vt, ICoreWebView2ContextMenuRequestedEventArgs);
    vt.get_MenuItems = [](ICoreWebView2ContextMenuRequestedEventArgs* self,
                          ICoreWebView2ContextMenuItemCollection** out) -> HRESULT {
      auto* items = self_of<MenuArgs>(self)->items;
      add_ref(as<IUnknown>(items));
      *out = as<ICoreWebView2ContextMenuItemCollection>(items);
      return S_OK;
    };
    vt.get_ContextMenuTarget = [](ICoreWebView2ContextMenuRequestedEventArgs* self,
                                  ICoreWebView2ContextMenuTarget** out) -> HRESULT {
      auto* target = self_of<MenuArgs>(self)->target;
      add_ref(as<IUnknown>(target));
      *out = as<ICoreWebView2ContextMenuTarget>(target);
      return S_OK;
    };
    vt.put_Handled = [](ICoreWebView2ContextMenuRequestedEventArgs* self, BOOL v) -> HRESULT {
      self_of<MenuArgs>(self)->handled = v;
      return S_OK;
    };
    vt.get_Handled = [](ICoreWebView2ContextMenuRequestedEventArgs* self, BOOL* out) -> HRESULT {
      *out = self_of<MenuArgs>(self)->handled;
      return S_OK;
    };
    return vt;
  }();
  auto* items =
      make<MenuItems>("menu-items", &items_vt, {&IID_ICoreWebView2ContextMenuItemCollection});
  for (const auto& name : names) items->items.push_back(menu_item(name));
  // Drops the items still in the list, those the host did not remove.
  items->destroy = [](Object* self) {
    auto* list = static_cast<MenuItems*>(self);
    for (MenuItem* item : list->items) drop(item);
    delete list;
  };
  auto* target = make<MenuTarget>("menu-target", &target_vt, {&IID_ICoreWebView2ContextMenuTarget});
  target->editable = field;
  auto* args =
      make<MenuArgs>("menu-args", &args_vt, {&IID_ICoreWebView2ContextMenuRequestedEventArgs});
  args->items = items;
  args->target = target;
  // The args own the collection and the target, each with the reference make gave it.
  args->destroy = [](Object* self) {
    auto* a = static_cast<MenuArgs*>(self);
    drop(a->items);
    drop(a->target);
    delete a;
  };
  // With the default menus off the engine shows none and asks nobody.
  if (!state->context_menus) {
    state->write("contextmenu " + where + " none");
  } else {
    // With menus enabled and no host handler, every default item is shown.
    if (view->on_context_menu != nullptr) {
      view->on_context_menu->lpVtbl->Invoke(view->on_context_menu, iface(view),
                                            as<ICoreWebView2ContextMenuRequestedEventArgs>(args));
    }
    // Handled without a menu of the host's: none is shown.
    state->write("contextmenu " + where + " " + (args->handled ? "none" : listed(items)));
  }
  drop(args);
}

void set_title(const std::string& title) {
  View* view = live_view("title " + title);
  if (view == nullptr) return;
  view->title = title;
  if (view->on_title != nullptr) {
    // The handler gets no args; the host reads the new title through get_DocumentTitle.
    view->on_title->lpVtbl->Invoke(view->on_title, iface(view), nullptr);
  }
}

// One step per tick; a `wait` holds the rest back until its file exists, and
// nothing runs while no page is shown.
void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
  // Steps wait for a live controller whose page has loaded. The page is set only by a navigation
  // that completed with success, and it is cleared when a new controller is made.
  if (state->live == nullptr || state->page.empty()) return;
  while (!state->steps.empty()) {
    const std::string step = state->steps.front();
    const auto space = step.find(' ');
    const std::string verb = step.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : step.substr(space + 1);
    if (verb == "wait") {
      // The wait step stays at the front of the queue; the 20 ms timer checks the file again on
      // its next tick.
      if (GetFileAttributesW(widen(rest).c_str()) == INVALID_FILE_ATTRIBUTES) return;
      state->write("waited " + rest);
      state->steps.pop_front();
      // A passed wait lets the next step run in the same tick.
      continue;
    }
    state->steps.pop_front();
    if (verb == "request") {
      request(rest);
    } else if (verb == "message" || verb == "message-json") {
      const auto gap = rest.find(' ');
      if (View* view = live_view(step)) {
        message(view, rest.substr(0, gap), gap == std::string::npos ? "" : rest.substr(gap + 1),
                verb == "message");
      }
    } else if (verb == "title") {
      set_title(rest);
    } else if (verb == "newwindow") {
      new_window(rest);
    } else if (verb == "navigation" || verb == "navigation-script") {
      if (View* view = live_view(step)) {
        navigation_starting(view, rest, verb.c_str(), verb == "navigation");
      }
    } else if (verb == "fail") {
      process_failed(rest);
    } else if (verb == "contextmenu") {
      context_menu(rest);
    } else if (step == "refuse navigate") {
      state->refuse_navigate = true;
    } else if (step == "refuse load") {
      state->refuse_load = true;
    } else if (verb == "refuse" && rest.starts_with("reply ")) {
      // The number after "reply " is how many replies to refuse, replacing any count left over.
      state->refuse_replies = std::stoi(rest.substr(6));
    } else {
      state->write("unknown-step " + step);
    }
    return;  // the host's answers run before the next step
  }
  // Logged once the queue is empty and a page is live; the timer is then killed.
  state->write("scenario-done");
  KillTimer(nullptr, state->timer);
}

// ---- the web view's own window, over its bounds ----

constexpr wchar_t kChildClass[] = L"ParvoStandinWebView";

LRESULT CALLBACK child_proc(HWND hwnd, UINT message_id, WPARAM wparam, LPARAM lparam) {
  // Null for messages that arrive before make_child stores the controller, which is why the press
  // handler checks for it.
  auto* controller = reinterpret_cast<Controller*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message_id) {
    case WM_LBUTTONDOWN: {
      // The coordinates pass through short, so positions left of or above the window come out
      // negative.
      const int x = static_cast<short>(LOWORD(lparam)), y = static_cast<short>(HIWORD(lparam));
      RECT r;
      GetClientRect(hwnd, &r);
      state->write("page-press " + std::to_string(x) + "," + std::to_string(y));
      // For a web view 1160 wide, a press with y below 48 and x below 1000 posts the drag request;
      // a closed controller posts nothing.
      if (controller != nullptr && !controller->closed && y < 48 && x < r.right - 160) {
        const std::string id = std::to_string(900 + ++state->presses);
        message(controller->view, state->page,
                "{\"id\":" + id + ",\"cmd\":\"plugin:window|start_dragging\",\"args\":{}}", true);
      }
      return 0;
    }
    case WM_CHAR:
      // What the user types reaches the page only while it holds the focus.
      state->write("page-key " + std::string(1, static_cast<char>(wparam)));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      HBRUSH page = CreateSolidBrush(RGB(247, 248, 250));
      FillRect(dc, &paint.rcPaint, page);
      DeleteObject(page);
      EndPaint(hwnd, &paint);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message_id, wparam, lparam);
  }
}

// Makes the hidden child window that takes the mouse and keys over the web view's bounds, and
// points it back at its controller.
HWND make_child(HWND parent, Controller* controller) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = child_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kChildClass;
  // Registering again for a later controller fails because the class exists, and the first
  // registration is used.
  RegisterClassExW(&wc);
  // Zero size and no WS_VISIBLE keep it hidden until the host sets the bounds and the visibility.
  HWND child = CreateWindowExW(0, kChildClass, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent,
                               nullptr, wc.hInstance, nullptr);
  SetWindowLongPtrW(child, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller));
  return child;
}

// ---- the runtime's side: what the host calls ----

HRESULT log_put(const char* name, BOOL value) {
  state->write(std::string("setting ") + name + " " + (value ? "1" : "0"));
  return S_OK;
}

// One Settings5 table serves every settings version, since it begins with the earlier versions'
// slots; the old runtime differs only in which IIDs query answers.
const ICoreWebView2Settings5Vtbl* settings_vt() {
  static ICoreWebView2Settings5Vtbl vt = [] {
    ICoreWebView2Settings5Vtbl vt;
    fill(vt);
    STANDIN_UNKNOWN(vt, ICoreWebView2Settings5);
    vt.put_IsZoomControlEnabled = [](ICoreWebView2Settings5*, BOOL v) -> HRESULT {
      return log_put("zoom-control", v);
    };
    vt.put_AreDevToolsEnabled = [](ICoreWebView2Settings5*, BOOL v) -> HRESULT {
      return log_put("dev-tools", v);
    };
    vt.put_AreDefaultContextMenusEnabled = [](ICoreWebView2Settings5*, BOOL v) -> HRESULT {
      // The flag is shared by every view, and context_menu reads it when a right click is played.
      state->context_menus = v != FALSE;
      return log_put("context-menus", v);
    };
    vt.put_AreBrowserAcceleratorKeysEnabled = [](ICoreWebView2Settings5*, BOOL v) -> HRESULT {
      return log_put("accelerator-keys", v);
    };
    vt.put_IsPinchZoomEnabled = [](ICoreWebView2Settings5*, BOOL v) -> HRESULT {
      return log_put("pinch-zoom", v);
    };
    return vt;
  }();
  return &vt;
}

template <class Handler>
HRESULT add_handler(View* view, Handler*& slot, Handler* handler, EventRegistrationToken* token,
                    INT64 id) {
  // A null handler or token is refused, and a closed view refuses new handlers.
  if (handler == nullptr || token == nullptr) return E_INVALIDARG;
  if (view->closed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  // A second handler for the same event replaces the first, whose reference is given back.
  let_go(slot, "handler replaced");
  hold(handler);
  slot = handler;
  // The token is a fixed number per event: 1 to 8 here, and 9 for the browser's exit.
  token->value = id;
  return S_OK;
}

const ICoreWebView2_11Vtbl* view_vt() {
  static ICoreWebView2_11Vtbl vt11 = [] {
    ICoreWebView2Vtbl vt;
    fill(vt);
    STANDIN_UNKNOWN(vt, ICoreWebView2);
    vt.get_Settings = [](ICoreWebView2* self, ICoreWebView2Settings** out) -> HRESULT {
      auto* view = self_of<View>(self);
      // Made once per view, with the later settings IIDs unless the old runtime is played; each
      // call hands out a new reference to the same object.
      if (view->settings == nullptr) {
        std::vector<const IID*> iids{&IID_ICoreWebView2Settings};
        if (!state->old_runtime) {
          iids.insert(iids.end(), {&IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3,
                                   &IID_ICoreWebView2Settings4, &IID_ICoreWebView2Settings5});
        }
        view->settings = make<Settings>("settings", settings_vt(), std::move(iids));
      }
      add_ref(as<IUnknown>(view->settings));
      *out = as<ICoreWebView2Settings>(view->settings);
      return S_OK;
    };
    vt.Navigate = [](ICoreWebView2* self, LPCWSTR uri) -> HRESULT {
      auto* view = self_of<View>(self);
      const std::string address = narrow(uri);
      // After a "refuse navigate" step, every Navigate fails at once and no event is raised.
      if (state->refuse_navigate) {
        state->write("navigate-refused " + address);
        return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
      }
      state->write("navigate " + address);
      // The view keeps a reference until the queued work runs, so the host may release it
      // meanwhile.
      add_ref(self);
      later([view, address] {
        UINT64 id = 0;
        // Both the starting and the completed events come later, from the message loop, and are
        // skipped when the view closed first.
        if (!view->closed &&
            navigation_starting(view, address, "navigation-starting", false, &id)) {
          // After "refuse load", the navigation completes as failed and page keeps its old value,
          // so the scenario does not start on it.
          const bool loads = !state->refuse_load;
          if (loads) state->page = address;
          navigation_completed(view, address, id, loads);
        }
        drop(view);
      });
      return S_OK;
    };
    vt.AddScriptToExecuteOnDocumentCreated =
        [](ICoreWebView2*, LPCWSTR script,
           ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) -> HRESULT {
      // Each script goes to its own file, which is named in the log.
      const std::string file = state->next_file("inject");
      std::ofstream(file, std::ios::binary) << narrow(script);
      state->write("inject " + file);
      if (done != nullptr) {
        hold(done);
        // The completion runs later with the fixed id "script-id", and the held handler is given
        // back afterwards.
        later([done, file]() mutable {
          state->write("inject-done " + file);
          done->lpVtbl->Invoke(done, S_OK, L"script-id");
          let_go(done, "completion AddScriptToExecuteOnDocumentCreated");
        });
      }
      return S_OK;
    };
    vt.ExecuteScript = [](ICoreWebView2*, LPCWSTR script,
                          ICoreWebView2ExecuteScriptCompletedHandler* done) -> HRESULT {
      // Only calls that start with window.__PARVO__.__reply( count as replies to refuse.
      const std::string text = one_line(narrow(script));
      // A refused reply: at once, or in its completion, in turn.
      const bool refused =
          state->refuse_replies > 0 && text.starts_with("window.__PARVO__.__reply(");
      if (refused) --state->refuse_replies;
      state->write((refused ? "script-refused " : "script ") + text);
      // Even-numbered refusals (the 0th, the 2nd and so on) fail the call at once and raise no
      // completion. Odd ones return S_OK and then fail in the completion with E_FAIL. So with
      // "refuse reply 2" and no earlier refusals, the first reply fails at once and the second
      // fails in its completion.
      if (refused && state->refused_replies++ % 2 == 0)
        return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
      if (done != nullptr) {
        hold(done);
        later([done, refused]() mutable {
          // Accepted scripts complete with the JSON result "null".
          done->lpVtbl->Invoke(done, refused ? E_FAIL : S_OK, refused ? nullptr : L"null");
          let_go(done, "completion ExecuteScript");
        });
      }
      return S_OK;
    };
    // Only logged; no navigation events follow.
    vt.Reload = [](ICoreWebView2*) -> HRESULT {
      state->write("reload");
      return S_OK;
    };
    vt.AddWebResourceRequestedFilter = [](ICoreWebView2* self, LPCWSTR uri,
                                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) -> HRESULT {
      if (uri == nullptr) return E_INVALIDARG;
      state->write("filter " + narrow(uri) + " " + std::to_string(static_cast<int>(context)));
      // Filters are stored as given; filtered decides how they match.
      self_of<View>(self)->filters.emplace_back(narrow(uri), context);
      return S_OK;
    };
    vt.add_WebResourceRequested = [](ICoreWebView2* self,
                                     ICoreWebView2WebResourceRequestedEventHandler* h,
                                     EventRegistrationToken* token) -> HRESULT {
      return add_handler(self_of<View>(self), self_of<View>(self)->on_request, h, token, 1);
    };
    vt.add_WebMessageReceived = [](ICoreWebView2* self,
                                   ICoreWebView2WebMessageReceivedEventHandler* h,
                                   EventRegistrationToken* token) -> HRESULT {
      return add_handler(self_of<View>(self), self_of<View>(self)->on_message, h, token, 2);
    };
    vt.add_NewWindowRequested = [](ICoreWebView2* self,
                                   ICoreWebView2NewWindowRequestedEventHandler* h,
                                   EventRegistrationToken* token) -> HRESULT {
      return add_handler(self_of<View>(self), self_of<View>(self)->on_new_window, h, token, 3);
    };
    vt.add_DocumentTitleChanged = [](ICoreWebView2* self,
                                     ICoreWebView2DocumentTitleChangedEventHandler* h,
                                     EventRegistrationToken* token) -> HRESULT {
      return add_handler(self_of<View>(self), self_of<View>(self)->on_title, h, token, 4);
    };
    vt.add_NavigationStarting = [](ICoreWebView2* self,
                                   ICoreWebView2NavigationStartingEventHandler* h,
                                   EventRegistrationToken* token) -> HRESULT {
      return add_handler(self_of<View>(self), self_of<View>(self)->on_navigation, h, token, 5);
    };
    vt.add_ProcessFailed = [](ICoreWebView2* self, ICoreWebView2ProcessFailedEventHandler* h,
                              EventRegistrationToken* token) -> HRESULT {
      return add_handler(self_of<View>(self), self_of<View>(self)->on_failure, h, token, 6);
    };
    vt.add_NavigationCompleted = [](ICoreWebView2* self,
                                    ICoreWebView2NavigationCompletedEventHandler* h,
                                    EventRegistrationToken* token) -> HRESULT {
      return add_handler(self_of<View>(self), self_of<View>(self)->on_completed, h, token, 7);
    };
    vt.get_DocumentTitle = [](ICoreWebView2* self, LPWSTR* out) -> HRESULT {
      *out = co_string(self_of<View>(self)->title);
      return S_OK;
    };
    // The later interface begins with the first one's slots.
    ICoreWebView2_11Vtbl later_vt;
    fill(later_vt);
    // Copies the base slots over the filled table, leaving the later interfaces' slots as stubs
    // except add_ContextMenuRequested.
    std::memcpy(&later_vt, &vt, sizeof vt);
    later_vt.add_ContextMenuRequested = [](ICoreWebView2_11* self,
                                           ICoreWebView2ContextMenuRequestedEventHandler* h,
                                           EventRegistrationToken* token) -> HRESULT {
      return add_handler(self_of<View>(self), self_of<View>(self)->on_context_menu, h, token, 8);
    };
    return later_vt;
  }();
  return &vt11;
}

const ICoreWebView2Controller2Vtbl* controller_vt() {
  static ICoreWebView2Controller2Vtbl vt = [] {
    ICoreWebView2Controller2Vtbl vt;
    fill(vt);
    STANDIN_UNKNOWN(vt, ICoreWebView2Controller2);
    // SW_SHOWNA shows the child without activating it, so the host's window keeps the activation.
    vt.put_IsVisible = [](ICoreWebView2Controller2* self, BOOL visible) -> HRESULT {
      auto* c = self_of<Controller>(self);
      c->visible = visible != FALSE;
      state->write(std::string("visible ") + (visible ? "1" : "0"));
      if (c->child != nullptr) ShowWindow(c->child, visible ? SW_SHOWNA : SW_HIDE);
      return S_OK;
    };
    vt.put_Bounds = [](ICoreWebView2Controller2* self, RECT r) -> HRESULT {
      auto* c = self_of<Controller>(self);
      state->write("bounds " + std::to_string(r.left) + "," + std::to_string(r.top) + " " +
                   std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top));
      if (c->child != nullptr) {
        // The child is moved over the given rectangle of the host's window, which is where it
        // takes the mouse.
        SetWindowPos(c->child, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return S_OK;
    };
    // A hidden web view does not take the focus.
    vt.MoveFocus = [](ICoreWebView2Controller2* self, COREWEBVIEW2_MOVE_FOCUS_REASON) -> HRESULT {
      auto* c = self_of<Controller>(self);
      // A closed controller fails; a hidden one succeeds without taking the focus, and this is
      // logged.
      if (c->closed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
      if (!c->visible || c->child == nullptr) {
        state->write("focus-not-taken hidden");
        return S_OK;
      }
      SetFocus(c->child);
      state->write("focus");
      return S_OK;
    };
    // Accepted and ignored.
    vt.NotifyParentWindowPositionChanged = [](ICoreWebView2Controller2*) -> HRESULT {
      return S_OK;
    };
    vt.Close = [](ICoreWebView2Controller2* self) -> HRESULT {
      state->write("controller-close");
      self_of<Controller>(self)->close();
      return S_OK;
    };
    // Returns the view with a new reference that the caller owns; the controller keeps its own.
    vt.get_CoreWebView2 = [](ICoreWebView2Controller2* self, ICoreWebView2** out) -> HRESULT {
      auto* c = self_of<Controller>(self);
      add_ref(as<IUnknown>(c->view));
      *out = iface(c->view);
      return S_OK;
    };
    // Logs the colour's alpha, red, green and blue, in that order.
    vt.put_DefaultBackgroundColor = [](ICoreWebView2Controller2*, COREWEBVIEW2_COLOR c) -> HRESULT {
      state->write("background " + std::to_string(c.A) + " " + std::to_string(c.R) + " " +
                   std::to_string(c.G) + " " + std::to_string(c.B));
      return S_OK;
    };
    return vt;
  }();
  return &vt;
}

// Builds a controller that owns one reference to its view and one to its environment, and counts
// one more web view in that environment.
Controller* make_controller(HWND parent, Environment* environment) {
  std::vector<const IID*> iids{&IID_ICoreWebView2Controller};
  // Under the old runtime only the first versions are answered, so the host's queries for the
  // later ones are refused and logged.
  if (!state->old_runtime) iids.push_back(&IID_ICoreWebView2Controller2);
  auto* c = make<Controller>("controller", controller_vt(), std::move(iids));
  std::vector<const IID*> view_iids{&IID_ICoreWebView2};
  if (!state->old_runtime) view_iids.push_back(&IID_ICoreWebView2_11);
  c->view = make<View>("view", view_vt(), std::move(view_iids));
  c->view->controller = c;
  c->environment = environment;
  add_ref(as<IUnknown>(environment));
  ++environment->web_views;
  // The view gives back its handlers and its settings when it is freed.
  c->view->destroy = [](Object* self) {
    auto* v = static_cast<View*>(self);
    v->release_handlers();
    if (v->settings != nullptr) drop(v->settings);
    delete v;
  };
  // Closes first, because close uses the view and the environment, and only then drops both.
  c->destroy = [](Object* self) {
    auto* c = static_cast<Controller*>(self);
    c->close();
    drop(c->view);
    drop(c->environment);
    delete c;
  };
  c->child = make_child(parent, c);
  // Returned with make's one reference. The caller drops that reference after handing the
  // controller to the host, so a host that takes no reference frees the controller at once.
  return c;
}

// Only the status code can be read back; other getters log as unimplemented.
const ICoreWebView2WebResourceResponseVtbl* response_vt() {
  static ICoreWebView2WebResourceResponseVtbl vt = [] {
    ICoreWebView2WebResourceResponseVtbl vt;
    fill(vt);
    STANDIN_UNKNOWN(vt, ICoreWebView2WebResourceResponse);
    vt.get_StatusCode = [](ICoreWebView2WebResourceResponse* self, int* out) -> HRESULT {
      *out = self_of<Response>(self)->status;
      return S_OK;
    };
    return vt;
  }();
  return &vt;
}

struct ExitArgs : Object {};

// The timer's id finds the environment it was set for; the timer is killed first, since it reports
// only once.
void CALLBACK browser_exited(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  Environment* e = nullptr;
  for (auto it = state->exits.begin(); it != state->exits.end(); ++it) {
    if (it->first == id) {
      e = it->second;
      state->exits.erase(it);
      break;
    }
  }
  // Nothing is reported for an environment already destroyed, since its destroy removed its entry.
  if (e == nullptr) return;
  // While another environment of this process still runs, the hold is rewritten as running (UNTIL
  // 0); otherwise the file is deleted and the folder is free.
  if (state->browsers > 0) {
    write_hold(e->folder, 0);  // another environment of this program's runs
  } else {
    DeleteFileW(widen(hold_file(e->folder)).c_str());
  }
  state->write("browser-exited");
  if (e->on_exit != nullptr) {
    static ICoreWebView2BrowserProcessExitedEventArgsVtbl vt = [] {
      ICoreWebView2BrowserProcessExitedEventArgsVtbl vt;
      fill(vt);
      STANDIN_UNKNOWN(vt, ICoreWebView2BrowserProcessExitedEventArgs);
      // The exit is always reported as normal, even after a failure.
      vt.get_BrowserProcessExitKind = [](ICoreWebView2BrowserProcessExitedEventArgs*,
                                         COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* out) -> HRESULT {
        *out = COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_NORMAL;
        return S_OK;
      };
      return vt;
    }();
    auto* args =
        make<ExitArgs>("exit-args", &vt, {&IID_ICoreWebView2BrowserProcessExitedEventArgs});
    e->on_exit->lpVtbl->Invoke(e->on_exit, as<ICoreWebView2Environment>(e),
                               as<ICoreWebView2BrowserProcessExitedEventArgs>(args));
    drop(args);
  }
}

void browser_ends(Environment* e, bool failed) {
  // Counts one web view out; only the last one, in an environment not yet ending, schedules the
  // exit.
  if (e == nullptr || e->ending || --e->web_views > 0) return;
  e->ending = true;
  --state->browsers;
  const UINT after = failed ? kFailedBrowserExitMs : kBrowserExitMs;
  // The folder's end time is written only when no other environment of this process runs. Closing
  // normally at time T writes T plus 10,000,000, which is 1000 ms in 100 ns units.
  if (state->browsers == 0) write_hold(e->folder, now_100ns() + after * 10000ULL);
  // Reported to the environment while the host still holds it.
  state->exits.emplace_back(SetTimer(nullptr, 0, after, browser_exited), e);
}

const ICoreWebView2Environment5Vtbl* environment_vt() {
  static ICoreWebView2Environment5Vtbl vt5 = [] {
    ICoreWebView2EnvironmentVtbl vt;
    fill(vt);
    STANDIN_UNKNOWN(vt, ICoreWebView2Environment);
    vt.CreateCoreWebView2Controller =
        [](ICoreWebView2Environment* environment, HWND parent,
           ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) -> HRESULT {
      // A null completion handler is refused at once; nothing is logged or queued.
      if (done == nullptr) return E_INVALIDARG;
      wchar_t title[256] = L"";
      GetWindowTextW(parent, title, 256);
      const LONG_PTR style = GetWindowLongPtrW(parent, GWL_STYLE);
      const LONG_PTR ex_style = GetWindowLongPtrW(parent, GWL_EXSTYLE);
      state->write("controller parent-title=" + narrow(title) +
                   " parent-visible=" + (IsWindowVisible(parent) ? "1" : "0"));
      // Logs the parent's frame styles, so a test can check the window the host made.
      state->write(std::string("parent-style thickframe=") + ((style & WS_THICKFRAME) ? "1" : "0") +
                   " caption=" + ((style & WS_CAPTION) == WS_CAPTION ? "1" : "0") +
                   " clipchildren=" + ((style & WS_CLIPCHILDREN) ? "1" : "0") +
                   " layered=" + ((ex_style & WS_EX_LAYERED) ? "1" : "0"));
      // Both the handler and the environment keep a reference until the queued completion has run.
      hold(done);
      add_ref(environment);
      // Completed later, on the host's message loop, as the runtime does.
      later([done, parent, environment]() mutable {
        // The limit counts every attempt, failed ones included: with PARVO_STANDIN_CONTROLLERS=1,
        // the first controller is made and the second fails with E_ACCESSDENIED.
        const std::string limit = env(L"PARVO_STANDIN_CONTROLLERS");
        ++state->controllers;
        if (!env(L"PARVO_STANDIN_FAIL_CONTROLLER").empty() ||
            (!limit.empty() && state->controllers > std::stoi(limit))) {
          state->write("controller-failed");
          done->lpVtbl->Invoke(done, E_ACCESSDENIED, nullptr);
        } else {
          Controller* c = make_controller(parent, self_of<Environment>(environment));
          // The newest controller becomes the one the scenario plays, and its page stays empty
          // until its first navigation completes.
          state->live = c;
          state->page.clear();
          done->lpVtbl->Invoke(done, S_OK, as<ICoreWebView2Controller>(c));
          // After the handler, the controller lives only on the references the host took.
          drop(c);
        }
        let_go(done, "completion CreateCoreWebView2Controller");
        // Releases the reference taken when the controller was asked for.
        environment->lpVtbl->Release(environment);
      });
      return S_OK;
    };
    vt.CreateWebResourceResponse = [](ICoreWebView2Environment*, IStream* content, int status,
                                      LPCWSTR reason, LPCWSTR headers,
                                      ICoreWebView2WebResourceResponse** out) -> HRESULT {
      // Returned with one reference, which the caller owns through the out parameter.
      auto* r = make<Response>("response", response_vt(), {&IID_ICoreWebView2WebResourceResponse});
      r->destroy = [](Object* self) {
        auto* r = static_cast<Response*>(self);
        let_go(r->stream, "stream");
        delete r;
      };
      r->status = status;
      r->reason = narrow(reason);
      r->headers = narrow(headers);
      // Read only once the handler has returned (read_response).
      if (content != nullptr) {
        hold(content);
        r->stream = content;
      }
      *out = as<ICoreWebView2WebResourceResponse>(r);
      return S_OK;
    };
    // The later interface begins with the first one's slots.
    ICoreWebView2Environment5Vtbl later_vt;
    fill(later_vt);
    std::memcpy(&later_vt, &vt, sizeof vt);
    // One handler per environment; a second one replaces the first.
    later_vt.add_BrowserProcessExited = [](ICoreWebView2Environment5* self,
                                           ICoreWebView2BrowserProcessExitedEventHandler* h,
                                           EventRegistrationToken* token) -> HRESULT {
      if (h == nullptr || token == nullptr) return E_INVALIDARG;
      auto* e = self_of<Environment>(self);
      let_go(e->on_exit, "handler replaced");
      hold(h);
      e->on_exit = h;
      token->value = 9;
      return S_OK;
    };
    // The token is ignored, since there is only one handler.
    later_vt.remove_BrowserProcessExited = [](ICoreWebView2Environment5* self,
                                              EventRegistrationToken) -> HRESULT {
      let_go(self_of<Environment>(self)->on_exit, "handler BrowserProcessExited");
      return S_OK;
    };
    return later_vt;
  }();
  return &vt5;
}

// Sets up the module from its environment variables; the log is opened for appending, so earlier
// lines stay.
void start_state() {
  state = new State();
  state->log_path = env(L"PARVO_STANDIN_LOG");
  state->log.open(state->log_path, std::ios::app | std::ios::binary);
  state->old_runtime = !env(L"PARVO_STANDIN_OLD_RUNTIME").empty();
  std::ifstream script(env(L"PARVO_STANDIN_SCRIPT"), std::ios::binary);
  // Script lines lose a trailing carriage return, so files with CRLF endings work, and empty lines
  // are skipped.
  for (std::string line; std::getline(script, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) state->steps.push_back(line);
  }
  // The scenario timer fires every 20 ms on the thread that made the first environment request.
  state->timer = SetTimer(nullptr, 0, 20, tick);
}

}  // namespace

// The loader's entry point: it logs what the host asked for and completes later, from the message
// loop.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  if (done == nullptr) return E_INVALIDARG;
  // The first call sets up the state, and later calls share it.
  if (state == nullptr) start_state();
  LPWSTR args = nullptr, target = nullptr;
  if (options != nullptr) {
    options->lpVtbl->get_AdditionalBrowserArguments(options, &args);
    options->lpVtbl->get_TargetCompatibleBrowserVersion(options, &target);
  }
  state->write("environment browser-folder=" + narrow(browser_folder));
  state->write("user-data-folder " + narrow(user_data_folder));
  state->write("browser-arguments " + narrow(args));
  state->write("target-version " + narrow(target));
  // CoTaskMemFree accepts null, which covers options that were not given.
  CoTaskMemFree(args);
  CoTaskMemFree(target);

  // The options and the completion handler are held until the queued work has run.
  hold(options);
  hold(done);
  later([options, done, folder = narrow(user_data_folder)]() mutable {
    // Fails with a sharing violation while another program's browser in the same folder is ending.
    if (held_by_another(folder)) {
      state->write("environment-refused the user data folder is in use");
      done->lpVtbl->Invoke(done, HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION), nullptr);
      let_go(done, "completion CreateCoreWebView2Environment");
      let_go(options, "environment options");
      return;
    }
    std::vector<const IID*> iids{&IID_ICoreWebView2Environment};
    // Under the old runtime only the first environment interface is answered, so
    // add_BrowserProcessExited cannot be reached by a query.
    if (!state->old_runtime) iids.push_back(&IID_ICoreWebView2Environment5);
    auto* e = make<Environment>("environment", environment_vt(), std::move(iids));
    e->folder = folder;
    e->destroy = [](Object* self) {
      auto* e = static_cast<Environment*>(self);
      // Never made a web view: its browser process goes with it.
      if (!e->ending && --state->browsers == 0) {
        write_hold(e->folder, now_100ns() + kBrowserExitMs * 10000ULL);
      }
      // A pending exit report for this environment is cancelled, so no timer fires for a freed
      // object.
      for (auto it = state->exits.begin(); it != state->exits.end(); ++it) {
        if (it->second == e) {
          KillTimer(nullptr, it->first);
          state->exits.erase(it);
          break;
        }
      }
      let_go(e->on_exit, "handler BrowserProcessExited");
      delete e;
    };
    // The browser counts as running, and the folder is marked held with UNTIL 0, before the host
    // sees the environment.
    ++state->browsers;
    write_hold(folder, 0);
    // After the handler, the environment lives only on the references the host took.
    done->lpVtbl->Invoke(done, S_OK, as<ICoreWebView2Environment>(e));
    drop(e);
    let_go(done, "completion CreateCoreWebView2Environment");
    let_go(options, "environment options");
  });
  return S_OK;
}
