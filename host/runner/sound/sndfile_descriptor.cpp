// libsndfile reading a descriptor that stays the caller's (sndfile_descriptor.h).
#include "host/runner/sound/sndfile_descriptor.h"

#include <fcntl.h>

SNDFILE* OpenDescriptor(int fd, SF_INFO* info) {
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return nullptr;
  return sf_open_fd(own, SFM_READ, info, SF_TRUE);
}
