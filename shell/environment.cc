#include "environment.h"

#include <glib.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "render_device.h"
#include "shell/app.h"

extern char** environ;

namespace shell {
namespace {

// The variables the shell added to this process's environment for itself, which programs started
// for the user must not inherit (user_environment). The lock also orders those additions with
// the reads of user_environment.
std::mutex g_environment_mutex;
std::vector<std::string> g_shell_variables;

// Sets `name` for this process (and the web process, which inherits it) unless the user set it.
void set_unless_user_set(const char* name, const char* value) {
  std::lock_guard lock(g_environment_mutex);
  if (g_getenv(name)) return;
  g_setenv(name, value, TRUE);
  g_shell_variables.emplace_back(name);
}

}  // namespace

void set_rendering_environment() {
  // The window holds one web view that paints on the CPU (see window.cc), so GTK's GL renderer
  // has nothing to accelerate, and setting it up over a software GL driver cost about 0.5 s of
  // start-up and 120 MiB. A renderer the user chose through the environment still wins. It goes
  // together with the CPU painting in window.cc.
  set_unless_user_set("GSK_RENDERER", "cairo");
  // For the same reason nothing here draws with GL, yet on X11 GDK loads and initialises the GL
  // driver when it opens the display (to pick a visual), in this process and again in the web
  // process, and WebKit sets up its DMA-BUF renderer, which only carries composited frames and
  // the view never composites. Over Mesa's software driver that was about 100 ms of start-up
  // (exec to the first grid on screen, 556 -> 452 ms). The web process inherits both variables;
  // like GSK_RENDERER, the system opener a link starts does not (user_environment): the browser
  // keeps its GL.
  set_unless_user_set("GDK_DEBUG", "gl-disable");
  set_unless_user_set("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
  // And to tell the web process which render node to use, WebKit asks EGL in this process, which
  // loads and links the GL driver (with Mesa, all of LLVM) as the first page starts loading: 35 ms
  // of this process's time, after it has started the web process, and GL driver pages this
  // process never uses again (its PSS 16-23 MiB less without them, the tree's about 8 MiB).
  // Naming the node spares all of it; only WebGL, which the page never uses, would reach the
  // device, and it works either way.
  set_unless_user_set("WEBKIT_WEB_RENDER_DEVICE_FILE", render_device_file().c_str());
}

std::vector<std::string> user_environment() {
  std::lock_guard lock(g_environment_mutex);
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    const auto name = text.substr(0, text.find('='));
    bool added_by_shell = false;
    for (const auto& shell_variable : g_shell_variables) added_by_shell = added_by_shell || name == shell_variable;
    if (!added_by_shell) entries.emplace_back(text);
  }
  return entries;
}

}  // namespace shell
