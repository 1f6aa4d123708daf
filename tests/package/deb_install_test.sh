#!/usr/bin/env bash
# The .deb as a user gets it. scripts/package builds it (and fails on lintian errors or missing
# hardening); its control data and AppStream entry are checked; then it is installed:
#  - with AUTOSTUDY_PACKAGE_ROOT=apt, where the machine allows it (root, debootstrap, the Debian
#    mirror), with apt into a fresh minimal Debian 12 root, as a new user would. Kept in
#    BUILD_DIR/package-root for later runs: the minimal root, the packages apt fetched, and the
#    root as the install left it with the package purged again, from which a later run with the
#    same Depends and Recommends starts;
#  - otherwise unpacked (dpkg-deb -x) into a temporary root.
# From that root: --version of both programs, and an offscreen start against the demo platform
# by a user who cannot write the program folder, so that the data and the kept log go to the
# user's data folder; then the hand-over to a newer saved version.
# Usage: deb_install_test.sh BUILD_DIR
set -euo pipefail
build_dir=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
chmod 755 "$work"
pids=()
mounted=()
cleanup() {
  # Each child leads a process group of its own, with the browser engine's helpers in it.
  for pid in "${pids[@]}"; do kill -9 -- "-$pid" 2>/dev/null || true; done
  for point in "${mounted[@]}"; do umount "$point" 2>/dev/null || true; done
  # Never into a mount left behind: the package cache is bound into the root.
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.out "$work"/*.err; do [[ -f $f ]] && { echo "--- $f" >&2; tail -20 "$f" >&2; }; done
  exit 1
}
setting() {
  sed -n "s/^$1:[A-Z]*=//p" "$build_dir/CMakeCache.txt"
}

"$source_dir/scripts/package" "$build_dir" >"$work/package.out" 2>&1 || fail "scripts/package"
deb=$(ls "$build_dir"/packages/autostudy_*.deb)
# Both programs must say the version they are packaged as.
version=$(dpkg-deb -f "$deb" Version)

# The control data as apt shows it: the font among the dependencies, beside the kit's libraries;
# one description paragraph whose continuation lines each start with one space; the build's
# home page and maintainer.
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == "fonts-wqy-microhei | fonts-noto-cjk, "* ]] || fail "no Chinese font in Depends: $depends"
[[ $depends == *libqt6webenginecore6* ]] || fail "no browser engine in Depends: $depends"
dpkg-deb -f "$deb" Description >"$work/description.txt"
[[ $(head -1 "$work/description.txt") == "works through online continuing-education courses" ]] ||
  fail "description synopsis: $(head -1 "$work/description.txt")"
[[ $(wc -l <"$work/description.txt") -ge 3 ]] || fail "description has no paragraph"
if tail -n +2 "$work/description.txt" | grep -vq '^ [^ ;.]'; then
  fail "description lines not one paragraph: $(cat "$work/description.txt")"
fi
[[ $(dpkg-deb -f "$deb" Homepage) == "$(setting AUTOSTUDY_HOMEPAGE)" ]] || fail "Homepage"
[[ $(dpkg-deb -f "$deb" Maintainer) == "$(setting AUTOSTUDY_MAINTAINER)" ]] || fail "Maintainer"

# The AppStream entry passes the validator and names the desktop entry that is installed, with
# the same name and summary.
dpkg-deb -x "$deb" "$work/unpacked"
metainfo=$(ls "$work"/unpacked/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream.out" 2>&1 ||
  fail "appstreamcli validate"
desktop_id=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
desktop=$work/unpacked/usr/share/applications/$desktop_id
[[ -f $desktop ]] || fail "the AppStream entry names $desktop_id, which is not installed"
for field in Name:name Comment:summary; do
  entry=$(sed -n "s/^${field%:*}=//p" "$desktop")
  grep -q "<${field#*:}>$entry</${field#*:}>" "$metainfo" || fail "${field#*:} differs from $entry"
done

# A fresh minimal Debian 12 root with apt: needs root for the chroot, and the Debian mirror.
mirror=http://deb.debian.org/debian
cache=$build_dir/package-root
base_ready() {
  [[ -f $cache/base/.complete ]] && return 0
  rm -rf "$cache/base"
  mkdir -p "$cache"
  debootstrap --variant=minbase bookworm "$cache/base" "$mirror" >"$work/debootstrap.out" 2>&1 &&
    touch "$cache/base/.complete"
}
prepared=$cache/prepared-$(dpkg-deb -f "$deb" Depends Recommends | sha256sum | cut -c1-16)
install_with_apt() {
  local target=$1 dir
  if [[ -f $prepared/.complete ]]; then
    cp -a "$prepared" "$target"
  else
    cp -a "$cache/base" "$target"
  fi
  cp /etc/resolv.conf "$target/etc/resolv.conf"
  # No service of the package starts inside the root, and dpkg need not sync a root thrown away.
  printf '#!/bin/sh\nexit 101\n' >"$target/usr/sbin/policy-rc.d"
  chmod 755 "$target/usr/sbin/policy-rc.d"
  echo force-unsafe-io >"$target/etc/dpkg/dpkg.cfg.d/unsafe-io"
  mount -t proc proc "$target/proc" && mounted+=("$target/proc")
  # The package lists and what apt fetches serve the next run too.
  for dir in var/lib/apt/lists var/cache/apt/archives; do
    mkdir -p "$cache/$dir/partial"
    mount --bind "$cache/$dir" "$target/$dir" && mounted+=("$target/$dir")
  done
  cp "$deb" "$target/tmp/"
  chroot "$target" apt-get update -qq >"$work/apt.out" 2>&1 &&
    chroot "$target" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
      "/tmp/$(basename "$deb")" >>"$work/apt.out" 2>&1 || return 1
  [[ -f $prepared/.complete ]] && return 0
  # Only the root of the current dependencies is kept; the mounts stay out of the copy.
  rm -rf --one-file-system "$cache"/prepared-*
  cp -ax "$target" "$prepared"
  chroot "$prepared" dpkg --purge autostudy >>"$work/apt.out" 2>&1
  rm -f "$prepared"/tmp/*.deb
  touch "$prepared/.complete"
}
root=$work/root
if [[ ${AUTOSTUDY_PACKAGE_ROOT:-} == apt ]] && [[ $(id -u) -eq 0 ]] &&
  command -v debootstrap >/dev/null && base_ready; then
  started=$SECONDS
  install_with_apt "$root" || fail "apt could not install the package into a minimal root"
  echo "apt set up $(grep -c '^Setting up ' "$work/apt.out") packages in $((SECONDS - started)) s"
  # The programs start on what the package pulled in, and so would the kit.
  [[ $(chroot "$root" /usr/bin/autostudy --version) == "autostudy $version" ]] ||
    fail "autostudy --version in the minimal root"
  [[ $(chroot "$root" /usr/lib/autostudy/update.exe --version) == "update.exe $version" ]] ||
    fail "update.exe --version in the minimal root"
  cp "$build_dir/src/browserkit/WebView2Plus.dll" "$root/tmp/"
  missing=$(chroot "$root" ldd /tmp/WebView2Plus.dll | grep 'not found' || true)
  [[ -z $missing ]] || fail "the kit's libraries are not all installed: $missing"
  chroot "$root" dpkg-query -W -f='${Status}\n' fonts-wqy-microhei fonts-noto-cjk 2>/dev/null |
    grep -q '^install ok installed$' || fail "no Chinese font in the minimal root"
  echo "installed with apt into a minimal Debian 12 root"
else
  [[ ${AUTOSTUDY_PACKAGE_ROOT:-} != apt ]] ||
    echo "no minimal root can be made here (needs root, debootstrap, $mirror): unpacked instead"
  mv "$work/unpacked" "$root"
fi

[[ -L $root/usr/bin/autostudy ]] || fail "no launcher link"
[[ -f $root/usr/share/applications/autostudy.desktop ]] || fail "no desktop entry"
[[ -f $root/usr/share/icons/hicolor/scalable/apps/autostudy.svg ]] || fail "no icon"
[[ $(env -u DISPLAY "$root/usr/bin/autostudy" --version) == "autostudy $version" ]] ||
  fail "autostudy --version"
[[ $(env -u DISPLAY "$root/usr/lib/autostudy/update.exe" --version) == "update.exe $version" ]] ||
  fail "update.exe --version"
file "$root/usr/lib/autostudy/autostudy" | grep -q ', stripped' || fail "program not stripped"

# Replaces the calling (sub)shell, so that $! of a background call is the group to end.
run_as_user() {
  exec setsid setpriv --reuid=$nobody --regid=$nobody --clear-groups \
    env -i HOME="$work/home" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen \
    QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu" "$@"
}
nobody=65534
mkdir "$work/home"
chown "$nobody:$nobody" "$work/home"

# The programs are built for the update service on port 8443. Without it the program ends at
# once, with a non-zero status and one line on stderr that says why (offscreen: no box).
if ! ss -ltn | grep -q ':8443 '; then
  status=0
  (run_as_user timeout 60 "$root/usr/bin/autostudy") >"$work/unreachable.out" \
    2>"$work/unreachable.err" || status=$?
  [[ $status -eq 1 ]] || fail "status $status without the update service"
  grep -q '^autostudy: the update service at https://127.0.0.1:8443/.* gave no answer; check' \
    "$work/unreachable.err" || fail "no reason on stderr without the update service"
fi

# The demo platform with the update service offering the version given; the one before ends.
server=
start_server() {
  [[ -z $server ]] || { kill -9 -- "-$server"; wait "$server" 2>/dev/null || true; }
  setsid "$build_dir/bin/autostudy-demo-server" --cert "$build_dir/demo-tls/server.pem" \
    --key "$build_dir/demo-tls/server-key.pem" --site-port 0 --update-port 8443 \
    --offer-version "$1" >"$work/server.out" 2>"$work/server.err" &
  server=$!
  pids+=($!)
  for _ in $(seq 100); do grep -q '^ready ' "$work/server.out" && break; sleep 0.2; done
  grep -q '^ready ' "$work/server.out" || fail "demo server did not start"
}
start_server 1.1.4

run_as_user "$root/usr/bin/autostudy" >"$work/program.out" 2>"$work/program.err" &
pids+=($!)
data=$work/home/.local/share/autostudy
started=
for _ in $(seq 300); do
  if grep -qs 'Quillora,启动就绪' "$data"/logs/autostudy-*.log; then started=1; break; fi
  kill -0 "${pids[1]}" 2>/dev/null || break
  sleep 0.2
done
[[ -n $started ]] || fail "no start-up line in the kept log under $data/logs"
grep -q "Quillora全自动学习工具 V$version" "$data"/logs/autostudy-*.log || fail "no version line"
[[ -f $data/WebView2Plus.dll ]] || fail "kit not in the user's data folder"
[[ ! -e $root/usr/lib/autostudy/DaTa ]] || fail "data written into the program folder"

# A newer version that the updater saved in the user's data folder takes over at the next start
# while the service offers it; a file without the publisher's signature does not.
printf '#!/bin/sh\necho "handed over: $*" >"$HOME/handover"\nexit 0\n' >"$work/newer.sh"
title=Quillora全自动学习工具
cp "$work/newer.sh" "$data/${title}1.1.9.exe"
"$build_dir/tools/autostudy-sign" --key "$build_dir/signing/publisher-private.pem" \
  --signer tervane --product "$title" --role program --version 1.1.5 \
  "$work/newer.sh" "$data/${title}1.1.5.exe" >/dev/null || fail "signing"
chmod 755 "$data/${title}1.1.5.exe" "$data/${title}1.1.9.exe"
start_server 1.1.5
(run_as_user "$root/usr/bin/autostudy") >"$work/handover.out" 2>&1 || fail "handover start"
for _ in $(seq 50); do [[ -s $work/home/handover ]] && break; sleep 0.2; done
[[ $(cat "$work/home/handover") == "handed over: " ]] || fail "no handover to the saved 1.1.5"

# The service takes 1.1.5 back: the installed 1.1.4 runs and says once why.
start_server 1.1.4
rm "$work/home/handover"
log_count() { cat "$data"/logs/autostudy-*.log | grep -c "$1" || true; }
starts=$(log_count 'Quillora,启动就绪')
run_as_user "$root/usr/bin/autostudy" >"$work/taken-back.out" 2>&1 &
pids+=($!)
taken_back="更新服务不再提供已保存的 1.1.5 版（$data/${title}1.1.5.exe），本次不启动它"
for _ in $(seq 300); do
  (($(log_count 'Quillora,启动就绪') > starts)) && break
  sleep 0.2
done
(($(log_count 'Quillora,启动就绪') > starts)) || fail "no start after the release was taken back"
(($(log_count "$taken_back") == 1)) || fail "the taken-back release is not said once in the log"
[[ ! -e $work/home/handover ]] || fail "the taken-back 1.1.5 ran"

echo "PASS: $deb installs, answers --version and starts offscreen with data in $data"
