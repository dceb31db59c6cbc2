// Injected on every page load: a link that would open a new browsing context
// (target "_blank", or Ctrl or Shift held) with one of the four schemes goes to
// the system's default handler instead of the window. Everything else is left
// to the page.
(function () {
  "use strict";
  var schemes = ["http:", "https:", "mailto:", "tel:"];

  function nearestAnchor(event) {
    var path = typeof event.composedPath === "function" ? event.composedPath() : [];
    for (var i = 0; i < path.length; i++) {
      if (path[i] && path[i].tagName === "A") return path[i];
    }
    return null;
  }

  document.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var anchor = nearestAnchor(event);
    if (!anchor || typeof anchor.href !== "string" || anchor.href === "") return;
    var newContext = String(anchor.target).toLowerCase() === "_blank";
    if (!newContext && !event.ctrlKey && !event.shiftKey) return;
    var scheme;
    try {
      scheme = new URL(anchor.href).protocol;
    } catch (e) {
      return;
    }
    if (schemes.indexOf(scheme) < 0) return;
    event.preventDefault();
    window.__PARVO__.invoke("plugin:opener|open_url", { url: anchor.href }).catch(function () {});
  });
})();
