# Sourced by every script of the project and by each build folder's test-env:
# the host tools are Debian's, whatever the caller's PATH puts first, and one
# locale.
#
# scripts/setup-host.sh installs the tools from Debian's packages into /usr/bin
# (and /usr/sbin), and Debian's python3-pil serves Debian's interpreter only.
# A version manager's shim, a virtual environment or a second Python earlier
# on the caller's PATH would be found first and lack Pillow; a curl, openssl or
# bsdtar of another make could behave differently. So Debian's folders come
# first, and the one interpreter of the project is named by its full path.
export PATH="/usr/sbin:/usr/bin:/sbin:/bin${PATH:+:$PATH}"
export MARROWTIDE_PYTHON=/usr/bin/python3

# The same locale for every caller: Wine stores Windows names in the host's
# file system in the locale's character set, and under the POSIX locale (a
# new user's default, where root's shell often has C.UTF-8) no name beyond
# ASCII can be made at all. Debian always has C.UTF-8.
export LC_ALL=C.UTF-8
