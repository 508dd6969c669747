/*
 * Repeats raw writes over the buffer, retrying interrupted calls and resuming short ones, until
 * every byte is written or one fails.
 */
#include "util/DescriptorWrite.h"

#include <cerrno>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

int WriteToDescriptor(int fd, const char* data, qint64 size) {
  while (size > 0) {
#ifdef Q_OS_WIN
    // Each call is capped at 1 GiB, since _write takes an unsigned int count.
    const int n = ::_write(fd, data, static_cast<unsigned>(qMin<qint64>(size, 1 << 30)));
#else
    const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
#endif
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    data += n;
    size -= n;
  }
  return 0;
}
