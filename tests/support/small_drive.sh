#!/bin/sh
# The host side of the tests' small drive: mounts and unmounts a tmpfs, as
# root, or through password-less sudo when the tests run as a user with it.
#   small_drive.sh mount DIR MEBIBYTES    exit 0 mounted, 77 no one may mount
#   small_drive.sh unmount DIR            exit 0 unmounted or nothing there
# The file system belongs to the calling user, so that the Windows program
# under test, which runs as that user, can fill it.
set -u
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1 && sudo -n -l "$1" >/dev/null 2>&1; then
    # (asked for this very command: a sudo rule may allow mount alone)
    sudo -n "$@"
  else
    echo "small_drive: neither root nor password-less sudo, so no tmpfs can be mounted" >&2
    exit 77
  fi
}
case "${1:-}" in
  mount)
    as_root /bin/mount -t tmpfs -o "size=${3}m,uid=$(id -u),gid=$(id -g),mode=0755" tmpfs "$2" ;;
  unmount)
    # Nothing mounted there: nothing to do, and no rights needed for it.
    /bin/mountpoint -q "$2" || exit 0
    as_root /bin/umount "$2" ;;
  *)
    echo "usage: small_drive.sh mount DIR MEBIBYTES | unmount DIR" >&2
    exit 2 ;;
esac
