#!/usr/bin/env bash
# Installs the built Debian package on this machine beside dictd, as a reader would
# (apt-get install ./tarvelin_*.deb dictd dict), and checks that the system's DICT server answers
# for the dictionary with no set-up; then removes the package and checks that the server, still
# running, no longer offers it. Needs root, and a machine where the package may come and go: it
# refuses to run where tarvelin is installed already. dictd and dict stay installed; a server that
# was not running before is stopped again.
#   packaging/check-package.sh [DEB]    (default: build-deb/tarvelin_*.deb)
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(realpath "${1:-$(ls build-deb/tarvelin_*_*.deb | grep -v dbgsym | head -n1)}")
[ "$(id -u)" -eq 0 ] || { echo "check-package: run it as root (it installs and removes the package)" >&2; exit 1; }

# A container's policy-rc.d forbids starting services, and so a package's restart of dictd. The
# check then runs in a mount namespace of its own, where a policy that allows it stands in its
# place: the machine's own file is left alone.
if [ -z "${TARVELIN_CHECK_NAMESPACE:-}" ] && [ -x /usr/sbin/policy-rc.d ]; then
  status=0
  /usr/sbin/policy-rc.d dictd restart >/dev/null 2>&1 || status=$?
  if [ "$status" -eq 101 ]; then
    exec unshare --mount --propagation private env TARVELIN_CHECK_NAMESPACE=1 "$0" "$deb"
  fi
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if [ -n "${TARVELIN_CHECK_NAMESPACE:-}" ]; then
  printf '#!/bin/sh\nexit 0\n' >"$scratch/policy-rc.d"
  chmod 755 "$scratch/policy-rc.d"
  mount --bind "$scratch/policy-rc.d" /usr/sbin/policy-rc.d
  echo "check-package: services may start here (policy-rc.d forbids it outside this check)"
fi

if dpkg-query -W -f='${Status}' tarvelin 2>/dev/null | grep -q 'install ok installed'; then
  echo "check-package: tarvelin is installed on this machine already; remove it first" >&2
  exit 1
fi

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
apt() { DEBIAN_FRONTEND=noninteractive apt-get -q -y -o DPkg::Lock::Timeout=600 "$@" >"$scratch/apt.log" 2>&1 ||
  { cat "$scratch/apt.log"; echo "FAIL: apt-get $*"; exit 1; }; }
server_running() { [ -f /var/run/dictd.pid ] && kill -0 "$(cat /var/run/dictd.pid)" 2>/dev/null; }
# Asks the local server until it answers as expected, for up to ten seconds: a restarted dictd
# takes a moment to listen.
ask() {
  local expected=$1 code
  shift
  for _ in $(seq 50); do
    code=0
    dict -h localhost "$@" >"$scratch/answer" 2>&1 || code=$?
    [ "$code" -eq "$expected" ] && return 0
    sleep 0.2
  done
  echo "dict -h localhost $*: status $code, not $expected: $(head -c 300 "$scratch/answer")"
  return 1
}

was_running=
server_running && was_running=yes
apt install "$deb" dictd dict
# A word of the package's own database, as written.
word=$(awk -F'\t' '!/^00-database/ { print ($4 != "" ? $4 : $1); exit }' /usr/share/dictd/tarvelin.index)
[ -n "$word" ] || fail "no headword in /usr/share/dictd/tarvelin.index"
ask 0 -d tarvelin "$word" || fail "after installation the server does not answer for tarvelin"
grep -q -F "[tarvelin]" "$scratch/answer" || fail "the answer is not from tarvelin: $(cat "$scratch/answer")"
ask 0 -D || fail "the server lists no databases"
grep -q '^ tarvelin ' "$scratch/answer" || fail "dict -D does not list tarvelin: $(cat "$scratch/answer")"

apt purge tarvelin
[ ! -e /usr/share/dictd/tarvelin.index ] || fail "the database is left after removal"
ask 0 -D || fail "after removal the server no longer answers at all"
grep -q '^ tarvelin ' "$scratch/answer" && fail "after removal dict -D still lists tarvelin"
# dict's status for a database the server does not have.
ask 39 -d tarvelin "$word" || fail "after removal the server still answers for tarvelin"

if [ -z "$was_running" ]; then
  invoke-rc.d dictd stop >/dev/null 2>&1 || true
fi
[ "$failures" -eq 0 ] || exit 1
echo "package checked: the local dictd answers for tarvelin after installation and no longer after removal"
