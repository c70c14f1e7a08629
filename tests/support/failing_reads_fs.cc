/* A pass-through file system for tests whose reads of one file go wrong, as they do on a failing disk:
 * mounts <backing folder> at <mount point>; every file named <name> (in any folder; a <name> that ends in "*"
 * names every file whose name begins with what comes before it) is read as <mode> says:
 *   eio        every read answers EIO;
 *   eio-later  reads through the first open of the file succeed, reads through any later open answer EIO;
 *   shrink     the first read cuts the file to its first page before it answers, as a file truncated
 *              by something else while it is being read (a cut at a page's end: what was the rest of the
 *              file is no longer there at all, not even as zeros ending a page).
 * Everything else passes through. Prints "mounted" once the mount is up, then serves until it is
 * unmounted or ended by SIGTERM or SIGINT (the mount goes with it, also when it is killed).
 *   wendlow-failing-reads-fs <mode> <name> <backing folder> <mount point> */
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

enum class Mode { eio, eioLater, shrink };
Mode mode = Mode::eio;
std::string name;
int root = -1;
int opensOfName = 0;
std::set<int> failingFds;  // eio-later: descriptors of the later opens
bool shrunk = false;

// The path inside the backing folder ("/a/b" → "a/b", "/" → ".").
const char* inside(const char* path) { return path[1] ? path + 1 : "."; }

bool isNamed(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const std::string base = slash ? slash + 1 : path;
  if (!name.empty() && name.back() == '*') return base.compare(0, name.size() - 1, name, 0, name.size() - 1) == 0;
  return base == name;
}

int fail() { return -errno; }

int doGetattr(const char* path, struct stat* st, fuse_file_info* fi) {
  int r = fi ? ::fstat(static_cast<int>(fi->fh), st) : ::fstatat(root, inside(path), st, AT_SYMLINK_NOFOLLOW);
  return r == 0 ? 0 : fail();
}

int doReadlink(const char* path, char* buf, size_t size) {
  ssize_t n = ::readlinkat(root, inside(path), buf, size - 1);
  if (n < 0) return fail();
  buf[n] = '\0';
  return 0;
}

int doMkdir(const char* path, mode_t m) { return ::mkdirat(root, inside(path), m) == 0 ? 0 : fail(); }
int doUnlink(const char* path) { return ::unlinkat(root, inside(path), 0) == 0 ? 0 : fail(); }
int doRmdir(const char* path) { return ::unlinkat(root, inside(path), AT_REMOVEDIR) == 0 ? 0 : fail(); }
int doSymlink(const char* target, const char* link) {
  return ::symlinkat(target, root, inside(link)) == 0 ? 0 : fail();
}
int doRename(const char* from, const char* to, unsigned int flags) {
  return ::renameat2(root, inside(from), root, inside(to), flags) == 0 ? 0 : fail();
}
int doLink(const char* from, const char* to) {
  return ::linkat(root, inside(from), root, inside(to), 0) == 0 ? 0 : fail();
}
int doChmod(const char* path, mode_t m, fuse_file_info* fi) {
  int r = fi ? ::fchmod(static_cast<int>(fi->fh), m) : ::fchmodat(root, inside(path), m, 0);
  return r == 0 ? 0 : fail();
}
int doChown(const char* path, uid_t uid, gid_t gid, fuse_file_info*) {
  return ::fchownat(root, inside(path), uid, gid, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : fail();
}
int doTruncate(const char* path, off_t size, fuse_file_info* fi) {
  if (fi) return ::ftruncate(static_cast<int>(fi->fh), size) == 0 ? 0 : fail();
  int fd = ::openat(root, inside(path), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return fail();
  int r = ::ftruncate(fd, size) == 0 ? 0 : fail();
  ::close(fd);
  return r;
}
int doUtimens(const char* path, const timespec tv[2], fuse_file_info* fi) {
  int r = fi ? ::futimens(static_cast<int>(fi->fh), tv) : ::utimensat(root, inside(path), tv, AT_SYMLINK_NOFOLLOW);
  return r == 0 ? 0 : fail();
}

void opened(const char* path, int fd) {
  if (isNamed(path) && opensOfName++ > 0 && mode == Mode::eioLater) failingFds.insert(fd);
}

int doOpen(const char* path, fuse_file_info* fi) {
  int fd = ::openat(root, inside(path), fi->flags | O_CLOEXEC);
  if (fd < 0) return fail();
  fi->fh = static_cast<uint64_t>(fd);
  opened(path, fd);
  return 0;
}

int doCreate(const char* path, mode_t m, fuse_file_info* fi) {
  int fd = ::openat(root, inside(path), fi->flags | O_CLOEXEC, m);
  if (fd < 0) return fail();
  fi->fh = static_cast<uint64_t>(fd);
  opened(path, fd);
  return 0;
}

int doRead(const char* path, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
  const int fd = static_cast<int>(fi->fh);
  if (isNamed(path)) {
    if (mode == Mode::eio || failingFds.count(fd)) return -EIO;
    if (mode == Mode::shrink && !shrunk) {
      // Cut through a descriptor of its own: the reader's may be read-only.
      struct stat st {};
      const int writer = ::openat(root, inside(path), O_WRONLY | O_CLOEXEC);
      const off_t page = ::sysconf(_SC_PAGESIZE);
      const bool cut =
          writer >= 0 && ::fstat(writer, &st) == 0 && (st.st_size <= page || ::ftruncate(writer, page) == 0);
      if (writer >= 0) ::close(writer);
      if (!cut) return -EIO;
      shrunk = true;
    }
  }
  ssize_t n = ::pread(fd, buf, size, offset);
  return n < 0 ? fail() : static_cast<int>(n);
}

int doWrite(const char*, const char* buf, size_t size, off_t offset, fuse_file_info* fi) {
  ssize_t n = ::pwrite(static_cast<int>(fi->fh), buf, size, offset);
  return n < 0 ? fail() : static_cast<int>(n);
}

int doStatfs(const char*, struct statvfs* st) { return ::fstatvfs(root, st) == 0 ? 0 : fail(); }
int doFlush(const char*, fuse_file_info*) { return 0; }
int doRelease(const char*, fuse_file_info* fi) {
  failingFds.erase(static_cast<int>(fi->fh));
  ::close(static_cast<int>(fi->fh));
  return 0;
}
int doFsync(const char*, int, fuse_file_info* fi) { return ::fsync(static_cast<int>(fi->fh)) == 0 ? 0 : fail(); }
int doFsyncdir(const char*, int, fuse_file_info*) { return 0; }
int doAccess(const char* path, int m) { return ::faccessat(root, inside(path), m, 0) == 0 ? 0 : fail(); }

int doReaddir(const char* path, void* buf, fuse_fill_dir_t filler, off_t, fuse_file_info*, fuse_readdir_flags) {
  int fd = ::openat(root, inside(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail();
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    int r = fail();
    ::close(fd);
    return r;
  }
  while (dirent* entry = ::readdir(dir)) {
    struct stat st {};
    st.st_ino = entry->d_ino;
    st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
    if (filler(buf, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0))) break;
  }
  ::closedir(dir);
  return 0;
}

void* doInit(fuse_conn_info*, fuse_config* cfg) {
  cfg->use_ino = 1;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s eio|eio-later|shrink <name> <backing folder> <mount point>\n", argv[0]);
    return 2;
  }
  const std::string m = argv[1];
  if (m == "eio")
    mode = Mode::eio;
  else if (m == "eio-later")
    mode = Mode::eioLater;
  else if (m == "shrink")
    mode = Mode::shrink;
  else
    return 2;
  name = argv[2];
  root = ::open(argv[3], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    std::perror(argv[3]);
    return 2;
  }
  ::umask(0);  // the modes the callers ask for pass through as they are

  fuse_operations ops{};
  ops.getattr = doGetattr;
  ops.readlink = doReadlink;
  ops.mkdir = doMkdir;
  ops.unlink = doUnlink;
  ops.rmdir = doRmdir;
  ops.symlink = doSymlink;
  ops.rename = doRename;
  ops.link = doLink;
  ops.chmod = doChmod;
  ops.chown = doChown;
  ops.truncate = doTruncate;
  ops.open = doOpen;
  ops.read = doRead;
  ops.write = doWrite;
  ops.statfs = doStatfs;
  ops.flush = doFlush;
  ops.release = doRelease;
  ops.fsync = doFsync;
  ops.readdir = doReaddir;
  ops.fsyncdir = doFsyncdir;
  ops.init = doInit;
  ops.access = doAccess;
  ops.create = doCreate;
  ops.utimens = doUtimens;

  // auto_unmount: a helper that is killed takes its mount with it.
  char program[] = "wendlow-failing-reads-fs";
  char opt[] = "-o";
  char options[] = "fsname=wendlow-failing-reads,subtype=failing,auto_unmount";
  char* fuseArgv[] = {program, opt, options, nullptr};
  fuse_args args = FUSE_ARGS_INIT(3, fuseArgv);
  fuse* fs = fuse_new(&args, &ops, sizeof ops, nullptr);
  if (!fs) return 3;
  if (fuse_mount(fs, argv[4]) != 0) {
    fuse_destroy(fs);
    return 3;
  }
  fuse_session* session = fuse_get_session(fs);
  if (fuse_set_signal_handlers(session) != 0) {
    fuse_unmount(fs);
    fuse_destroy(fs);
    return 3;
  }
  std::printf("mounted\n");
  std::fflush(stdout);
  int status = fuse_loop(fs);
  fuse_remove_signal_handlers(session);
  fuse_unmount(fs);
  fuse_destroy(fs);
  return status == 0 ? 0 : 1;
}
