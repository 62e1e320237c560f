/* Start-up probe: runs a program and reports, in milliseconds from its exec, when its window shows
 * content, then the proportional set size (PSS) of its whole process tree 3 s later.
 *
 *   probe MODE COMMAND...
 *   MODE  paint     the first frame of any window of the process (anything not black)
 *         colours:N the window shows at least N distinct colours (e.g. a grid of emoji)
 *         control   the test build of Pictorium reports its page painted through its control
 *                   socket (the page's root has content and two animation frames have passed)
 * Prints "startup_ms=<ms> pss_kib=<kib>". Needs DISPLAY and an X server without a window manager. */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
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

static int control_page_painted(int fd) {
  static const char request[] =
      "{\"id\":1,\"eval\":\"const r = document.getElementById('root'); if (document.readyState !== 'complete' || "
      "!r || r.childElementCount === 0) return false; await new Promise((d) => requestAnimationFrame(() => "
      "requestAnimationFrame(d))); return true;\"}\n";
  if (write(fd, request, sizeof request - 1) < 0) return 0;
  char buf[4096];
  size_t got = 0;
  while (got < sizeof buf - 1) {
    ssize_t n = read(fd, buf + got, sizeof buf - 1 - got);
    if (n <= 0) return 0;
    got += (size_t)n;
    buf[got] = 0;
    if (strchr(buf, '\n')) break;
  }
  return strstr(buf, "\"value\":true") != NULL;
}

int main(int argc, char **argv) {
  if (argc < 3) { fprintf(stderr, "usage: probe MODE COMMAND...\n"); return 2; }
  const char *mode = argv[1];
  int min_colours = strncmp(mode, "colours:", 8) == 0 ? atoi(mode + 8) : 0;
  int control = strcmp(mode, "control") == 0;
  Display *d = XOpenDisplay(NULL);
  if (!d) { fprintf(stderr, "probe: no display\n"); return 2; }
  XSetErrorHandler(ignore_x_errors);
  prctl(PR_SET_CHILD_SUBREAPER, 1);

  int listen_fd = -1;
  char socket_path[108] = "";
  if (control) {
    snprintf(socket_path, sizeof socket_path, "/tmp/pictorium-probe-%d.sock", getpid());
    unlink(socket_path);
    listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un a = {.sun_family = AF_UNIX};
    strncpy(a.sun_path, socket_path, sizeof a.sun_path - 1);
    if (bind(listen_fd, (struct sockaddr *)&a, sizeof a) || listen(listen_fd, 1)) { perror("probe"); return 2; }
    setenv("PICTORIUM_TEST_CONTROL", socket_path, 1);
  }

  double start = now_ms();
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", 1);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  double shown = -1;
  int control_fd = -1;
  while (now_ms() - start < 60000) {
    if (waitpid(child, NULL, WNOHANG) == child) break;
    if (control) {
      if (control_fd < 0) {
        struct pollfd p = {listen_fd, POLLIN, 0};
        if (poll(&p, 1, 2) > 0) control_fd = accept(listen_fd, NULL, NULL);
        continue;
      }
      if (control_page_painted(control_fd)) { shown = now_ms() - start; break; }
    } else {
      Window w = find_window(d);
      if (w && distinct_colours(d, w, min_colours ? min_colours : 1) >= (min_colours ? min_colours : 1)) {
        shown = now_ms() - start;
        break;
      }
    }
    usleep(2000);
  }
  long pss = 0;
  if (shown >= 0) {
    usleep(3000000);
    pss = tree_pss(child);
  }
  kill(child, SIGTERM);
  double deadline = now_ms() + 5000;
  while (waitpid(child, NULL, WNOHANG) != child && now_ms() < deadline) usleep(10000);
  kill(child, SIGKILL);
  /* Orphans of the program (its helper processes) come here; end them too. */
  while (waitpid(-1, NULL, WNOHANG) > 0) {}
  if (control) unlink(socket_path);
  if (shown < 0) { printf("startup_ms=nan pss_kib=0\n"); return 1; }
  printf("startup_ms=%.0f pss_kib=%ld\n", shown, pss);
  return 0;
}
