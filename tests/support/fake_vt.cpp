// Preloaded into a program, makes its terminal answer the one question that
// only a kernel virtual terminal answers (its keyboard's type), so that a
// test on a pseudo-terminal sees what the program does on the console.
#include <dlfcn.h>
#include <linux/kd.h>

#include <cstdarg>

extern "C" int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void *argument = va_arg(args, void *);
  va_end(args);
  if (request == KDGKBTYPE) {
    *static_cast<char *>(argument) = KB_101;
    return 0;
  }
  using Ioctl = int (*)(int, unsigned long, ...);
  static const Ioctl real = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));
  return real(fd, request, argument);
}
