/* Starts a program the way a launcher that exits at once does: this process becomes a child
 * subreaper named "systemd" (as the user's service manager is), forks a launcher that starts the
 * program and ends at once, so that the program is left to this process. Prints the program's
 * process id, then reaps children until none is left.
 *   wendlow-subreaper-launch <program> [arguments…] */
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0 || prctl(PR_SET_NAME, "systemd") != 0) return 3;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return 3;
  pid_t launcher = fork();
  if (launcher < 0) return 3;
  if (launcher == 0) {
    close(pipeFds[0]);
    pid_t program = fork();
    if (program == 0) {
      close(pipeFds[1]);
      execv(argv[1], argv + 1);
      _exit(127);
    }
    if (write(pipeFds[1], &program, sizeof program) != sizeof program) _exit(1);
    _exit(0);  // the launcher is gone: the program is this process's now
  }
  close(pipeFds[1]);
  pid_t program = 0;
  if (read(pipeFds[0], &program, sizeof program) != sizeof program || program <= 0) return 4;
  std::printf("%d\n", static_cast<int>(program));
  std::fflush(stdout);
  while (wait(nullptr) > 0 || errno == EINTR) {
  }
  return 0;
}
