#!/usr/bin/env bash
# Runs the README's test command as a new user would: on a brand-new minimal Debian 12 root
# that has only git and ca-certificates. It builds the root with debootstrap from this
# machine's own apt sources, clones this repository (its committed HEAD) into it, runs
# "bash scripts/test.sh" there as root with a clean environment, checks that the tests left
# nothing in the root's /tmp, then unmounts and removes everything it made. Exits with the test
# command's status (1 when it passed but left something in /tmp).
#   sudo bash scripts/fresh-check.sh [TEST ARGS...]     e.g. --sanitize
# FRESH_ROOT names the folder to build the root in (default: a new one under /var/tmp).
# Slow (minutes): run it before resolving any change to the set-up or the packages.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-check.sh needs root (debootstrap, chroot and mounts): sudo bash $0" >&2
  exit 2
fi
if ! command -v debootstrap >/dev/null; then
  env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
fi

# The first Debian archive this machine's apt uses (one-line or deb822 sources).
mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
  awk '/^deb[ \t]/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }
       /^URIs:/ { print $2; exit }' | grep -v security | head -n1 || true)
mirror=${mirror:-http://deb.debian.org/debian}

root=${FRESH_ROOT:-$(mktemp -d /var/tmp/savro-fresh-XXXXXX)}
mounted=()
cleanup() {
  local m
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    m=${mounted[$i]}
    umount -l "$m" 2>/dev/null || true
  done
  # Only remove the root when nothing is mounted in it any more.
  if ! grep -q " $root/" /proc/mounts; then rm -rf --one-file-system "$root"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "fresh-check: debootstrap bookworm from $mirror into $root"
debootstrap --variant=minbase --include=git,ca-certificates bookworm "$root" "$mirror" >"$root.log" 2>&1 ||
  { tail -n 20 "$root.log" >&2; rm -f "$root.log"; exit 1; }
rm -f "$root.log"

# The machine's apt sources and its Acquire settings (no hooks), so apt inside reaches the same
# archive the same way.
rm -f "$root/etc/apt/sources.list"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && cp "$f" "$root$f"
done
for f in /etc/apt/apt.conf.d/*; do
  if [ -f "$f" ] && ! grep -q -i 'invoke' "$f" && grep -q '^Acquire' "$f"; then cp "$f" "$root$f"; fi
done
# The machine's name service files, as any installed system has them ("localhost" among them).
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp /etc/hosts "$root/etc/hosts"

for m in proc sys dev dev/pts; do
  mkdir -p "$root/$m"
  case $m in
    proc) mount -t proc proc "$root/proc" ;;
    sys) mount -t sysfs sys "$root/sys" ;;
    dev) mount --bind /dev "$root/dev" ;;
    dev/pts) mount -t devpts devpts "$root/dev/pts" ;;
  esac
  mounted+=("$root/$m")
done
mkdir -p "$root/dev/shm"
mount -t tmpfs shm "$root/dev/shm" && mounted+=("$root/dev/shm")

git clone -q "$repo" "$root/root/savro"
before=$(ls -A "$root/tmp")

status=0
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  TERM=dumb LANG=C.UTF-8 /bin/bash -c 'cd /root/savro && bash scripts/test.sh "$@"' test "$@" || status=$?

# An empty .X11-unix is the folder every X server shares (the screenshot test's Xvfb made it);
# a socket or lock left in it, or anything else, is the tests' litter.
rmdir "$root/tmp/.X11-unix" 2>/dev/null || true
after=$(ls -A "$root/tmp")
if [ "$before" != "$after" ]; then
  echo "fresh-check: the test run left these in /tmp:" >&2
  diff <(echo "$before") <(echo "$after") | sed -n 's/^> /  /p' >&2
  [ "$status" -ne 0 ] || status=1
fi
echo "fresh-check: the README's test command exited $status"
exit "$status"
