/* first_paint_probe: starts a program and reports the milliseconds until a given screen pixel
 * shows a given colour (the program's first painted frame), polling the X server every 1 ms.
 * Prints "<ms> <pid>" and leaves the program running; prints "timeout <pid>" after 30 s.
 * Usage: first_paint_probe <x> <y> <rrggbb> <program> [args...]   (DISPLAY must be set) */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
  if (argc < 5) return 64;
  const int x = atoi(argv[1]), y = atoi(argv[2]);
  const unsigned long want = strtoul(argv[3], NULL, 16);
  Display* display = XOpenDisplay(NULL);
  if (!display) return 2;
  const Window root = DefaultRootWindow(display);
  const double start = now_ms();
  const pid_t pid = fork();
  if (pid == 0) {
    /* The program keeps none of the caller's pipes open. */
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    execvp(argv[4], argv + 4);
    _exit(127);
  }
  for (;;) {
    XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image) {
      const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
      XDestroyImage(image);
      if (pixel == want) break;
    }
    if (now_ms() - start > 30000) {
      printf("timeout %d\n", (int)pid);
      return 1;
    }
    usleep(1000);
  }
  printf("%.0f %d\n", now_ms() - start, (int)pid);
  return 0;
}
