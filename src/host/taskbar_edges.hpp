// Which monitor edges hold a taskbar that hides itself. Asking the shell
// can stall (a busy or restarting Explorer), so the answers are learnt on a
// thread of their own whenever the screens or the taskbar change, and the
// window reads only what is known. Free of any platform header: the shell
// is a pair of functions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/window_geometry.hpp"

namespace parvo::host {

// What the shell says about one monitor: the edges it names for that
// monitor, and whether the taskbar hides itself and on which edge.
struct AppBarAnswers {
  unsigned named = 0;
  bool taskbar_hides = false;
  unsigned taskbar_edge = 0;
};

// The edges to leave free: those named; when none is (the shell may answer
// nothing for a monitor) and the taskbar hides itself, the taskbar's edge,
// on every monitor alike.
unsigned autohide_edges(const AppBarAnswers& answers);

class TaskbarEdges {
 public:
  struct Shell {
    std::function<std::vector<Rect>()> monitors;
    std::function<AppBarAnswers(const Rect& monitor)> ask;
  };

  explicit TaskbarEdges(Shell shell);

  // Asks the shell again on a thread of its own; `learnt` runs on that
  // thread once it has its answers. A later refresh's answers win over an
  // earlier one that ends after it.
  void refresh(std::function<void()> learnt);

  // The edges last learnt for `monitor`; 0 for a monitor not known yet.
  // Never asks the shell.
  unsigned edges_of(const Rect& monitor) const;

 private:
  struct Known;
  Shell shell_;
  std::shared_ptr<Known> known_;
};

}  // namespace parvo::host
