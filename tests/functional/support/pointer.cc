/*
 * Clicks a page element with the real X pointer. measure_page_offset first learns how window
 * coordinates map to the page's by moving the pointer twice and reading where a mousemove listener
 * saw it. click then converts the element's centre from page to window coordinates with that
 * offset and has xdotool move and press there. Each click measures the offset afresh. Failing to
 * find the window, see the pointer or find the element answers false without clicking.
 */
#include "pointer.h"

#include <optional>

namespace pictorium::test {
namespace {

// The pointer's position in page coordinates minus its position in window coordinates: the
// menu bar and any frame above the web view. Measured by moving the X pointer between two
// points and reading where the page saw it.
struct PageOffset {
  long x = 0;
  long y = 0;
};

std::optional<PageOffset> measure_page_offset(App& app, unsigned long window) {
  // The flag installs the listener only once across calls, and the reset lets the wait below see
  // only a new motion.
  app.eval(
      "if (!window.__pointerProbe) {"
      "  window.__pointerProbe = true;"
      "  addEventListener('mousemove', (e) => { window.__lastPointer = [e.clientX, e.clientY]; }, true);"
      "}"
      "window.__lastPointer = null; return null;");
  const std::string target = "xdotool mousemove --window " + std::to_string(window) + " ";
  app.x_command(target + "260 240");
  if (!app.wait_for("return window.__lastPointer !== null;")) return std::nullopt;
  const Json first = app.eval("return window.__lastPointer;");
  app.x_command(target + "300 300");
  // Requires the exact +40,+60 shift of the second move, so that a late event from the first move
  // cannot pass for it.
  const std::string moved = "const p = window.__lastPointer; return p[0] === " +
                            std::to_string(first[0].get<long>() + 40) + " && p[1] === " +
                            std::to_string(first[1].get<long>() + 60) + ";";
  if (!app.wait_for(moved)) return std::nullopt;
  const Json seen = app.eval("return window.__lastPointer;");
  // Example: if the page saw [300, 270] at window point 300,300, the offset is {0, 30}, which
  // click adds to page coordinates.
  return PageOffset{300 - seen[0].get<long>(), 300 - seen[1].get<long>()};
}

}  // namespace

bool click(App& app, const std::string& element) {
  const unsigned long window = app.window_id();
  // A zero id means no window was found.
  if (window == 0) return false;
  const auto offset = measure_page_offset(app, window);
  if (!offset) return false;
  const Json centre = app.eval("const e = " + element +
                               "; if (!e) return null; e.scrollIntoView({block: 'nearest'});"
                               "const r = e.getBoundingClientRect();"
                               "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];");
  // The script answers null when the expression names no element.
  if (!centre.is_array()) return false;
  // Example: centre [100, 50] with offset {0, 30} moves the pointer to window point 100 80 before
  // pressing button 1.
  app.x_command("xdotool mousemove --window " + std::to_string(window) + " " +
                std::to_string(centre[0].get<long>() + offset->x) + " " +
                std::to_string(centre[1].get<long>() + offset->y) + " click 1");
  return true;
}

}  // namespace pictorium::test
