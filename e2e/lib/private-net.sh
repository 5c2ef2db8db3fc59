#!/usr/bin/env bash
# Runs a command in a private world of its own, for end-to-end tests that need the
# mail provider's real host name and the fixed model host without touching the machine:
#   unshare --net --mount [--pid --fork --kill-child --mount-proc] --propagation private -- bash private-net.sh COMMAND...
# Inside the new network and mount namespaces it brings up the loopback device, makes a
# throwaway CA with one server certificate (localhost, 127.0.0.1 and the provider hosts
# below), mounts a hosts file that sends those hosts to 127.0.0.1 and a certificate folder
# whose bundle trusts the test CA besides the system's, and starts a display (Xvfb) and a session bus
# with an unlocked keyring. Nothing outside sees any of it; ports are free for the taking.
# COMMAND finds the certificate files in $TAVLI_PKI (ca.pem, server.pem, server.key).
set -euo pipefail
[ "$#" -gt 0 ] || { echo "usage: private-net.sh COMMAND..." >&2; exit 2; }
# A fresh network namespace holds the loopback device alone.
if [ "$(ip -o link show | wc -l)" != 1 ]; then
  echo "private-net.sh must run inside unshare --net --mount" >&2
  exit 2
fi
hosts=(imap.qq.com imap.163.com imap.gmail.com outlook.office365.com)

work=$(mktemp -d "${TAVLI_TEST_WORK:-/tmp}/private-net.XXXXXX")
chmod 0711 "$work"
trap 'rm -rf "$work"' EXIT
ip link set lo up

pki=$work/pki
mkdir -p "$pki"
(
  cd "$pki"
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 -keyout ca.key -out ca.pem \
    -subj "/CN=Tavli Private Test CA" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -sha256 -keyout server.key -out server.csr -subj "/CN=localhost" 2>/dev/null
  san="DNS:localhost,IP:127.0.0.1$(printf ',DNS:%s' "${hosts[@]}")"
  printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature,keyEncipherment" \
    "extendedKeyUsage=serverAuth" "subjectAltName=$san" > server.ext
  openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 -sha256 \
    -extfile server.ext -out server.pem 2>/dev/null
  chmod 0644 server.key
)
# The whole folder, not the bundle file alone: update-ca-certificates elsewhere renames a
# new bundle over the file, which would take a mount on the file away.
mkdir "$work/certs"
cat /etc/ssl/certs/ca-certificates.crt "$pki/ca.pem" > "$work/certs/ca-certificates.crt"
mount --bind "$work/certs" /etc/ssl/certs
printf '127.0.0.1 localhost %s\n::1 localhost\n' "${hosts[*]}" > "$work/hosts"
mount --bind "$work/hosts" /etc/hosts

export TAVLI_PKI=$pki
# The keyring keeps its files under the XDG folders of HOME: a home of its own, whatever
# the caller's XDG variables say (another keyring daemon may watch those files).
export HOME=$work/home
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR GNOME_KEYRING_CONTROL
mkdir -p "$HOME"
xvfb-run -a -s '-screen 0 1280x800x24' dbus-run-session -- bash -c '
  echo -n pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$@"' bash "$@"
