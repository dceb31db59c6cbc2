/*
 * Runs the page's window operations by name on a WindowControl. A fixed table pairs each name with
 * a lambda that calls the control and turns the answer into JSON. Queries answer with booleans,
 * numbers, strings, or {width, height} and {x, y} objects; actions answer with null. set_size
 * checks both dimensions before it touches the window, and start_dragging passes its failure on.
 */
#include "host/window_ops.hpp"

#include <cmath>
#include <functional>
#include <string>
#include <utility>

namespace parvo::host {
namespace {

using Op = std::function<Result<Json>(WindowControl&, const Json&)>;

// Actions answer with JSON null so the page still receives a value.
Result<Json> done() {
  return Json(nullptr);
}

Json size_json(Size s) {
  return Json{{"width", s.width}, {"height", s.height}};
}
Json position_json(Position p) {
  return Json{{"x", p.x}, {"y", p.y}};
}

// A logical pixel count: a positive finite number, rounded.
Result<int> read_dimension(const Json& args, const char* key) {
  // The error text names set_size because that is the only operation that reads dimensions.
  const auto bad = [key](const char* why) {
    return fail(std::string("invalid args `") + key +
                "` for command `plugin:window|set_size`: " + why);
  };
  if (!args.is_object() || !args.contains(key)) return bad("missing required key");
  const Json& v = args[key];
  if (!v.is_number()) return bad("expected a number");
  const double d = v.get<double>();
  // The range 1..100000 is checked before rounding. 0.5 is rejected, 1.4 becomes 1, and 2.5
  // becomes 3 (lround rounds halves away from zero). NaN and infinities fail isfinite.
  if (!std::isfinite(d) || d < 1 || d > 100000) return bad("expected a positive size");
  return static_cast<int>(std::lround(d));
}

Result<Json> set_size(WindowControl& w, const Json& args) {
  auto width = read_dimension(args, "width");
  // The width is read first, so when both are bad the page sees only the width error. The window
  // changes only when both pass.
  if (!width) return fail(width.error());
  auto height = read_dimension(args, "height");
  if (!height) return fail(height.error());
  w.set_size({*width, *height});
  return done();
}

// Each name appears once, so the order of the entries does not change which lambda runs.
const std::pair<std::string_view, Op> kOps[] = {
    {"is_maximized",
     [](WindowControl& w, const Json&) -> Result<Json> { return w.is_maximized(); }},
    {"is_minimized",
     [](WindowControl& w, const Json&) -> Result<Json> { return w.is_minimized(); }},
    {"is_fullscreen",
     [](WindowControl& w, const Json&) -> Result<Json> { return w.is_fullscreen(); }},
    {"is_focused", [](WindowControl& w, const Json&) -> Result<Json> { return w.is_focused(); }},
    {"is_decorated",
     [](WindowControl& w, const Json&) -> Result<Json> { return w.is_decorated(); }},
    {"is_resizable",
     [](WindowControl& w, const Json&) -> Result<Json> { return w.is_resizable(); }},
    {"is_visible", [](WindowControl& w, const Json&) -> Result<Json> { return w.is_visible(); }},
    {"inner_size",
     [](WindowControl& w, const Json&) -> Result<Json> { return size_json(w.inner_size()); }},
    {"outer_size",
     [](WindowControl& w, const Json&) -> Result<Json> { return size_json(w.outer_size()); }},
    {"inner_position",
     [](WindowControl& w, const Json&) -> Result<Json> {
       return position_json(w.inner_position());
     }},
    {"outer_position",
     [](WindowControl& w, const Json&) -> Result<Json> {
       return position_json(w.outer_position());
     }},
    {"scale_factor",
     [](WindowControl& w, const Json&) -> Result<Json> { return w.scale_factor(); }},
    {"title", [](WindowControl& w, const Json&) -> Result<Json> { return w.title(); }},
    {"minimize",
     [](WindowControl& w, const Json&) {
       w.minimize();
       return done();
     }},
    {"maximize",
     [](WindowControl& w, const Json&) {
       w.maximize();
       return done();
     }},
    {"unmaximize",
     [](WindowControl& w, const Json&) {
       w.unmaximize();
       return done();
     }},
    {"toggle_maximize",
     [](WindowControl& w, const Json&) {
       // Reads the current state and then does the opposite.
       if (w.is_maximized())
         w.unmaximize();
       else
         w.maximize();
       return done();
     }},
    {"set_size", set_size},
    {"center",
     [](WindowControl& w, const Json&) {
       w.center();
       return done();
     }},
    {"hide",
     [](WindowControl& w, const Json&) {
       w.hide();
       return done();
     }},
    {"close",
     [](WindowControl& w, const Json&) {
       w.close();
       return done();
     }},
    {"destroy",
     [](WindowControl& w, const Json&) {
       w.destroy();
       return done();
     }},
    {"start_dragging",
     [](WindowControl& w, const Json&) -> Result<Json> {
       // The failure text is passed to the page unchanged; null is returned only after the drag
       // has started.
       if (auto started = w.start_dragging(); !started) return fail(started.error());
       return done();
     }},
};

}  // namespace

// A linear search with exact comparison. An unknown name such as "foo" gives "window.foo not
// supported".
Result<Json> run_window_op(WindowControl& window, std::string_view op, const Json& args) {
  for (const auto& [name, run] : kOps) {
    if (name == op) return run(window, args);
  }
  return fail("window." + std::string(op) + " not supported");
}

}  // namespace parvo::host
