#!/usr/bin/env bash
# Run as root (CI does): runs the test command (scripts/test.sh) once more as a
# normal user, on a copy of the tree that user owns, then installs that build
# as root and afterwards as the user into a prefix of their own, as a store's
# administrator and a developer would. The user is KORVEL_TEST_USER (default
# korvel-test), created without a password when missing.
#   scripts/test-as-user.sh
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
  echo "test-as-user: needs root (to act as another user); run scripts/test.sh instead" >&2
  exit 1
fi
user=${KORVEL_TEST_USER:-korvel-test}
if ! id -u "$user" >/dev/null 2>&1; then
  echo "test-as-user: creating the user $user"
  useradd --create-home --shell /bin/bash "$user"
fi
home=$(getent passwd "$user" | cut -d: -f6)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
# The tree as checked out (tracked and new files, none of the build folders).
mkdir "$work/tree"
git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
  if [ -e "$f" ]; then cp --parents -- "$f" "$work/tree"; fi
done
chown -R "$user:" "$work/tree"

# Root's own run-time folder is not for the user.
as_user() { runuser -u "$user" -- env -u XDG_RUNTIME_DIR HOME="$home" "$@"; }
echo "test-as-user: scripts/test.sh as $user"
(cd "$work/tree" && as_user bash scripts/test.sh)

# An install by root leaves nothing in the build tree that keeps its owner
# from installing it elsewhere.
cmake --install "$work/tree/build" --prefix "$work/root-prefix" >/dev/null
mkdir "$work/user-prefix"
chown "$user:" "$work/user-prefix"
as_user cmake --install "$work/tree/build" --prefix "$work/user-prefix" >/dev/null
for entry in share/applications/korvel-server.desktop share/doc/korvel/examples/korvel-pos-autostart.desktop; do
  grep -q "^Exec=$work/user-prefix/bin/" "$work/user-prefix/$entry" || {
    echo "test-as-user: $entry does not start the programs of its own prefix" >&2
    exit 1
  }
done
echo "test-as-user: all passed as $user, and installed by root and then by $user"
