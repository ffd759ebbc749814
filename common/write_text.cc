// The retrying write of a whole text.
#include "common/write_text.h"

#include <errno.h>
#include <unistd.h>

namespace common {

void WriteText(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace common
