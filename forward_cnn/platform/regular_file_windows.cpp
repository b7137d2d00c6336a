#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "forward_cnn/platform/regular_file.h"

// Windows has no FIFOs in the file system; devices (NUL, CON, COM1) and
// pipes open at once and report themselves in the descriptor's type.
std::FILE* open_regular_file(const std::string& path) {
  const int fd = ::_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return nullptr;
  struct _stat64 info {};
  if (::_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
    ::_close(fd);
    return nullptr;
  }
  std::FILE* file = ::_fdopen(fd, "rb");
  if (file == nullptr) ::_close(fd);
  return file;
}
