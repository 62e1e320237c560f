/* Start-up probe: runs a program and reports, in milliseconds from its exec, when its window first
 * shows its content, then the proportional set size (PSS) of its whole process tree 3 s later.
 *
 *   probe MODE COMMAND...
 *   MODE  paint      the first frame of any window of the process (anything not black)
 *         colours:N  the first frame with at least N distinct colours (GNOME Characters' first
 *                    frame already holds its emoji grid, well over 400 colours)
 *         grid:N     the test build of Pictorium: the first frame, drawn after the page committed
 *                    its first emoji grid with cells, with at least N colours. The page reports
 *                    the commit through the host's control socket once a frame has been painted
 *                    after it; the frame's time is then looked up among the changes already seen.
 * Every mode watches the X server the same way from the exec: the window's colours are counted
 * (all of them, up to 60000) whenever the X server reports drawing (the Damage extension), and at
 * least every 50 ms, so that the probe's own work weighs the same on every program and is small.
 *
 * Prints "startup_ms=<ms> pss_kib=<kib>"; in grid mode followed by the page's own marks, in ms from
 * the exec: nav_ms (the navigation's fetch start), response_ms (the document received),
 * scripts_ms (the module script has run: DOMContentLoaded), grid_ms (the first grid committed) and
 * painted_ms (the page's next frame painted).
 * PROBE_NO_PSS=1 skips the PSS measurement (and its 3 s wait); PROBE_TRACE=1 writes the exec time
 * and every change of the window's colour count to stderr and leaves the program's stderr open.
 * Needs DISPLAY and an X server without a window manager. */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static double wall_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int ignore_x_errors(Display *d, XErrorEvent *e) { (void)d; (void)e; return 0; }

/* The largest viewable top-level window whose client is not 1x1. */
static Window find_window(Display *d) {
  Window root = DefaultRootWindow(d), parent, *children = NULL, best = 0;
  unsigned int n = 0, best_area = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &n)) return 0;
  for (unsigned int i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    unsigned int area = (unsigned int)(a.width * a.height);
    if (a.width > 50 && a.height > 50 && area > best_area) { best = children[i]; best_area = area; }
  }
  if (children) XFree(children);
  return best;
}

static int distinct_colours(Display *d, Window w, int limit) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a)) return 0;
  XImage *img = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!img) return 0;
  enum { kSlots = 65536 };
  static unsigned long seen[kSlots];
  static unsigned char used[kSlots];
  memset(used, 0, sizeof used);
  int count = 0;
  for (int y = 0; y < a.height && count < limit; y += 2) {
    for (int x = 0; x < a.width && count < limit; x += 2) {
      unsigned long p = XGetPixel(img, x, y) & 0xffffff;
      if (p == 0) continue; /* unpainted */
      unsigned int h = (unsigned int)((p * 2654435761u) >> 8) % kSlots;
      while (used[h] && seen[h] != p) h = (h + 1) % kSlots;
      if (!used[h]) { used[h] = 1; seen[h] = p; ++count; }
    }
  }
  XDestroyImage(img);
  return count;
}

static long pss_of(pid_t pid) {
  char path[64], line[256];
  snprintf(path, sizeof path, "/proc/%d/smaps_rollup", pid);
  FILE *f = fopen(path, "r");
  long kib = 0;
  if (!f) return 0;
  while (fgets(line, sizeof line, f)) {
    if (strncmp(line, "Pss:", 4) == 0) { kib = atol(line + 4); break; }
  }
  fclose(f);
  return kib;
}

static pid_t parent_of(pid_t pid) {
  char path[64], buf[512];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE *f = fopen(path, "r");
  if (!f) return 0;
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[n] = 0;
  char *close = strrchr(buf, ')');
  int ppid = 0;
  if (close) sscanf(close + 2, "%*c %d", &ppid);
  return ppid;
}

/* PSS summed over `root` and every process descended from it. */
static long tree_pss(pid_t root) {
  long total = 0;
  DIR *proc = opendir("/proc");
  struct dirent *e;
  while ((e = readdir(proc))) {
    pid_t pid = atoi(e->d_name);
    if (pid <= 0) continue;
    for (pid_t p = pid; p > 1; p = parent_of(p)) {
      if (p == root) { total += pss_of(pid); break; }
    }
  }
  closedir(proc);
  return total;
}

/* SIGKILL to every process whose parent is the probe. */
static void kill_children(void) {
  DIR *proc = opendir("/proc");
  struct dirent *e;
  while ((e = readdir(proc))) {
    pid_t pid = atoi(e->d_name);
    if (pid > 0 && parent_of(pid) == getpid()) kill(pid, SIGKILL);
  }
  closedir(proc);
}

/* Answers null while the view shows anything but the page (before the navigation commits), else
 * waits for the first grid with cells, then for a frame to be painted after it, and answers the
 * page's marks in ms since its time origin, with the origin itself (ms since the epoch). */
static const char kGridRequest[] =
    "{\"id\":1,\"eval\":\"if (location.protocol !== 'pictorium:') return null;"
    " const grid = () => { const g = document.querySelector('.emoji-grid'); return !!g && g.childElementCount > 0; };"
    " if (!grid()) await new Promise((done) => { const o = new MutationObserver(() => { if (grid()) { o.disconnect(); done(); } });"
    " o.observe(document, { childList: true, subtree: true }); });"
    " const committed = performance.now();"
    " await new Promise((done) => requestAnimationFrame(() => { const c = new MessageChannel(); c.port1.onmessage = done;"
    " c.port2.postMessage(0); }));"
    " const nav = performance.getEntriesByType('navigation')[0];"
    " return { origin: performance.timeOrigin, nav: nav ? nav.fetchStart : -1, response: nav ? nav.responseEnd : -1,"
    " scripts: nav ? nav.domContentLoadedEventStart : -1, committed, painted: performance.now() };\"}\n";

static double json_number(const char *text, const char *key) {
  char pattern[64];
  snprintf(pattern, sizeof pattern, "\"%s\":", key);
  const char *at = strstr(text, pattern);
  return at ? strtod(at + strlen(pattern), NULL) : -1;
}

int main(int argc, char **argv) {
  if (argc < 3) { fprintf(stderr, "usage: probe MODE COMMAND...\n"); return 2; }
  const char *mode = argv[1];
  int grid = strncmp(mode, "grid:", 5) == 0;
  int min_colours = 1;
  if (strncmp(mode, "colours:", 8) == 0) min_colours = atoi(mode + 8);
  else if (grid) min_colours = atoi(mode + 5);
  else if (strcmp(mode, "paint") != 0) { fprintf(stderr, "probe: unknown mode %s\n", mode); return 2; }
  if (min_colours < 1) min_colours = 1;
  int trace = getenv("PROBE_TRACE") != NULL;
  Display *d = XOpenDisplay(NULL);
  if (!d) { fprintf(stderr, "probe: no display\n"); return 2; }
  XSetErrorHandler(ignore_x_errors);
  int damage_event = 0, damage_error = 0;
  if (!XDamageQueryExtension(d, &damage_event, &damage_error)) { fprintf(stderr, "probe: no Damage extension\n"); return 2; }
  Damage damage = XDamageCreate(d, DefaultRootWindow(d), XDamageReportNonEmpty);
  XFlush(d);
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  signal(SIGPIPE, SIG_IGN); /* a program that ends early must not end the probe */

  int listen_fd = -1;
  char socket_path[108] = "";
  if (grid) {
    snprintf(socket_path, sizeof socket_path, "/tmp/pictorium-probe-%d.sock", getpid());
    unlink(socket_path);
    listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un a = {.sun_family = AF_UNIX};
    snprintf(a.sun_path, sizeof a.sun_path, "%s", socket_path);
    if (bind(listen_fd, (struct sockaddr *)&a, sizeof a) || listen(listen_fd, 1)) { perror("probe"); return 2; }
    setenv("PICTORIUM_TEST_CONTROL", socket_path, 1);
  }

  double start = now_ms(), start_wall = wall_ms();
  if (trace) fprintf(stderr, "probe: exec at %.1f monotonic %.3f\n", start_wall, start);
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    if (!trace) dup2(null, 2);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  double shown = -1, page_painted = -1, next_ask = 0;
  enum { kMarks = 5 };
  static const char *const mark_keys[kMarks] = {"nav", "response", "scripts", "committed", "painted"};
  double marks[kMarks] = {-1, -1, -1, -1, -1}; /* the page's, in ms from the exec */
  int control_fd = -1, asked = 0, last_colours = -1;
  enum { kMaxChanges = 4096, kCountLimit = 60000 };
  static struct change { double at; int colours; } changes[kMaxChanges];
  int n_changes = 0;
  char reply[4096];
  size_t got = 0;
  double last_check = -1e9;
  while (now_ms() - start < 60000) {
    if (waitpid(child, NULL, WNOHANG) == child) break;
    /* Wait for drawing (or the control socket) for up to 3 ms. */
    struct pollfd waits[2] = {{ConnectionNumber(d), POLLIN, 0}, {control_fd >= 0 ? control_fd : listen_fd, POLLIN, 0}};
    if (!XPending(d)) poll(waits, grid && page_painted < 0 ? 2 : 1, 3);
    int drawn = 0;
    while (XPending(d)) {
      XEvent event;
      XNextEvent(d, &event);
      if (event.type == damage_event + XDamageNotify) drawn = 1;
    }
    if (drawn) XDamageSubtract(d, damage, None, None);
    if (grid && page_painted < 0) {
      if (control_fd < 0) {
        struct pollfd p = {listen_fd, POLLIN, 0};
        if (poll(&p, 1, 0) > 0) control_fd = accept(listen_fd, NULL, NULL);
      } else if (!asked && now_ms() >= next_ask) {
        asked = write(control_fd, kGridRequest, sizeof kGridRequest - 1) > 0;
        got = 0;
      } else if (asked) {
        struct pollfd p = {control_fd, POLLIN, 0};
        if (poll(&p, 1, 0) > 0) {
          ssize_t n = read(control_fd, reply + got, sizeof reply - 1 - got);
          if (n <= 0) break;
          got += (size_t)n;
          reply[got] = 0;
          if (strchr(reply, '\n')) {
            asked = 0;
            double origin = json_number(reply, "origin");
            if (origin > 0) {
              page_painted = now_ms() - start;
              for (int i = 0; i < kMarks; ++i) marks[i] = origin + json_number(reply, mark_keys[i]) - start_wall;
            } else {
              next_ask = now_ms() + 5; /* no window or not the page yet */
            }
          }
        }
      }
    }
    if (!drawn && now_ms() - last_check < 50) continue;
    last_check = now_ms();
    Window w = find_window(d);
    double seen_at = now_ms() - start;
    int colours = w ? distinct_colours(d, w, kCountLimit) : 0;
    if (trace && colours != last_colours) {
      fprintf(stderr, "probe: %.0f ms: %d colours%s\n", seen_at, colours, page_painted >= 0 ? " (page painted)" : "");
    }
    if (!grid) {
      if (colours >= min_colours) { shown = seen_at; break; }
    } else {
      /* The grid's frame: the first change of the window's content, after the grid's commit, to at
       * least N colours. Which poll that was is known only once the page has answered. */
      if (colours != last_colours && n_changes < kMaxChanges) changes[n_changes++] = (struct change){seen_at, colours};
      if (page_painted >= 0) {
        for (int i = 0; i < n_changes && shown < 0; ++i) {
          if (changes[i].at >= marks[3] && changes[i].colours >= min_colours) shown = changes[i].at;
        }
        if (shown >= 0) break;
      }
    }
    last_colours = colours;
  }
  long pss = 0;
  if (shown >= 0 && !getenv("PROBE_NO_PSS")) {
    usleep(3000000);
    pss = tree_pss(child);
  }
  kill(child, SIGTERM);
  double deadline = now_ms() + 5000;
  while (waitpid(child, NULL, WNOHANG) != child && now_ms() < deadline) usleep(10000);
  kill(child, SIGKILL);
  /* Orphans of the program (its helper processes) come here: wait for them to end, so that none
   * is still running during the next sample, and kill those left after 3 s. */
  deadline = now_ms() + 3000;
  for (;;) {
    pid_t reaped = waitpid(-1, NULL, WNOHANG);
    if (reaped < 0) break; /* no child left */
    if (reaped > 0) continue;
    if (now_ms() > deadline) {
      kill_children();
      deadline = now_ms() + 3000;
    }
    usleep(10000);
  }
  if (grid) unlink(socket_path);
  if (shown < 0) { printf("startup_ms=nan pss_kib=0\n"); return 1; }
  printf("startup_ms=%.0f pss_kib=%ld", shown, pss);
  if (grid) {
    printf(" nav_ms=%.0f response_ms=%.0f scripts_ms=%.0f grid_ms=%.0f painted_ms=%.0f", marks[0], marks[1], marks[2], marks[3],
           marks[4]);
  }
  printf("\n");
  return 0;
}
