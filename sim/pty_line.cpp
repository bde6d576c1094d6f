#include "sim/pty_line.h"

#include <array>
#include <climits>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/posix_error.h"
#include "sim/raw_termios.h"

namespace orlenta::sim {
namespace {

// Closes on every way out of Open, so that a failed start leaves no descriptor behind.
class FdGuard {
 public:
  explicit FdGuard(int fd) : fd_(fd) {}
  ~FdGuard() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::string LinkTarget(const std::string& path) {
  std::array<char, PATH_MAX> buf{};
  const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size() - 1);
  return n < 0 ? std::string() : std::string(buf.data(), static_cast<std::size_t>(n));
}

}  // namespace

void PtyLine::Open() {
  if (master_ >= 0) return;
  FdGuard master(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (master.Get() < 0) ThrowErrno("posix_openpt");
  if (::grantpt(master.Get()) != 0) ThrowErrno("grantpt");
  if (::unlockpt(master.Get()) != 0) ThrowErrno("unlockpt");
  std::array<char, PATH_MAX> name{};
  if (::ptsname_r(master.Get(), name.data(), name.size()) != 0) ThrowErrno("ptsname_r");

  // The slave side is set up once here and then let go: holding it open would keep
  // the line "present" with nobody on it and hide the tool closing its port.
  {
    FdGuard slave(::open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (slave.Get() < 0) ThrowErrno(std::string("open ") + name.data());
    MakeRaw(slave.Get(), speed_);
  }
  MakeRaw(master.Get(), speed_);
  slave_name_ = name.data();
  PlaceLink();
  master_ = master.Release();
}

void PtyLine::PlaceLink() {
  // A stale link from an earlier run is replaced; a file that is not a link is not ours.
  struct stat st {};
  if (::lstat(link_path_.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    errno = EEXIST;
    ThrowErrno(link_path_ + " exists and is not a symbolic link");
  }
  // Made aside and renamed into place, so the tool never finds the path missing or
  // pointing at a half-made pseudo-terminal.
  const std::string aside = link_path_ + ".new." + std::to_string(::getpid());
  ::unlink(aside.c_str());
  if (::symlink(slave_name_.c_str(), aside.c_str()) != 0) ThrowErrno("symlink " + aside);
  if (::rename(aside.c_str(), link_path_.c_str()) != 0) {
    const int saved = errno;
    ::unlink(aside.c_str());
    errno = saved;
    ThrowErrno("rename to " + link_path_);
  }
}

std::optional<speed_t> PtyLine::ToolSpeed() const {
  termios t{};
  if (master_ < 0 || ::tcgetattr(master_, &t) != 0) return std::nullopt;
  // The meters hear what the tool sends, so its output speed is the one that counts.
  return ::cfgetospeed(&t);
}

void PtyLine::Close() {
  if (master_ < 0) return;
  if (LinkTarget(link_path_) == slave_name_) ::unlink(link_path_.c_str());
  ::close(master_);
  master_ = -1;
}

}  // namespace orlenta::sim
