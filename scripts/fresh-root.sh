# Sourced by scripts/fresh-check.sh and scripts/fresh-install-check.sh: a brand-new minimal
# Debian 12 root, made with debootstrap from this machine's own apt sources, with git and
# ca-certificates only, the machine's apt sources and Acquire settings and its name service
# files, and proc, sys, dev, dev/pts and dev/shm mounted. fresh_root_make sets $root;
# everything it made is unmounted and removed when the sourcing script exits.
#   FRESH_ROOT names the folder to build the root in (default: a new one under /var/tmp).

fresh_root_need_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "$(basename "$0") needs root (debootstrap, chroot and mounts): sudo bash $0" >&2
    exit 2
  fi
  if ! command -v debootstrap >/dev/null; then
    env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
  fi
}

fresh_root_cleanup() {
  local i m
  for ((i = ${#fresh_root_mounted[@]} - 1; i >= 0; i--)); do
    m=${fresh_root_mounted[$i]}
    umount -l "$m" 2>/dev/null || true
  done
  # Only remove the root when nothing is mounted in it any more.
  if [ -n "${root:-}" ] && ! grep -q " $root/" /proc/mounts; then rm -rf --one-file-system "$root"; fi
}

fresh_root_make() {
  fresh_root_need_root
  # The first Debian archive this machine's apt uses (one-line or deb822 sources).
  local mirror f m
  mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
    awk '/^deb[ \t]/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }
         /^URIs:/ { print $2; exit }' | grep -v security | head -n1 || true)
  mirror=${mirror:-http://deb.debian.org/debian}

  root=${FRESH_ROOT:-$(mktemp -d /var/tmp/savro-fresh-XXXXXX)}
  # A root directory is open to all, as apt's own user needs it to be.
  chmod 755 "$root"
  fresh_root_mounted=()
  trap fresh_root_cleanup EXIT
  trap 'exit 130' INT TERM

  echo "$(basename "$0"): debootstrap bookworm from $mirror into $root"
  debootstrap --variant=minbase --include=git,ca-certificates bookworm "$root" "$mirror" >"$root.log" 2>&1 ||
    { tail -n 20 "$root.log" >&2; rm -f "$root.log"; exit 1; }
  rm -f "$root.log"

  # The machine's apt sources and its Acquire settings (no hooks), so apt inside reaches the
  # same archive the same way.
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
    fresh_root_mounted+=("$root/$m")
  done
  mkdir -p "$root/dev/shm"
  mount -t tmpfs shm "$root/dev/shm" && fresh_root_mounted+=("$root/dev/shm")
}

# Runs a command as root inside the root with a clean environment.
fresh_root_run() {
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    TERM=dumb LANG=C.UTF-8 "$@"
}
