#!/usr/bin/env bash
# A private MariaDB server for the tests of the Amazon authorisation service's client, run as a CTest
# fixture: "start DIR" makes a CA and a server certificate (localhost, 127.0.0.1), a data folder, starts
# the server on a free loopback port with TLS, and loads the service's schema and rows; "stop DIR"
# stops that server by its pid. The tests read DIR/port, DIR/ca.pem and DIR/password.
set -euo pipefail
action=$1
D=$2

if [ "$action" = stop ]; then
  if [ -f "$D/pid" ]; then
    pid=$(cat "$D/pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    rm -f "$D/pid"
  fi
  exit 0
fi

[ "$action" = start ] || { echo "uso: $0 start|stop DIR" >&2; exit 2; }
if [ -f "$D/pid" ]; then "$0" stop "$D"; fi
rm -rf "$D"
mkdir -p "$D/data"

# Certificates.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Sorvex MariaDB test CA" \
  -keyout "$D/ca-key.pem" -out "$D/ca.pem" >/dev/null 2>&1
openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout "$D/server-key.pem" -out "$D/server.csr" >/dev/null 2>&1
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' > "$D/ext.cnf"
openssl x509 -req -in "$D/server.csr" -CA "$D/ca.pem" -CAkey "$D/ca-key.pem" -CAcreateserial -days 2 \
  -extfile "$D/ext.cnf" -out "$D/server.pem" >/dev/null 2>&1

P=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
as_root=()
[ "$(id -u)" = 0 ] && as_root=(--user=root)

mariadb-install-db --no-defaults --datadir="$D/data" --auth-root-authentication-method=normal --skip-test-db \
  "${as_root[@]}" >"$D/install.log" 2>&1
mariadbd --no-defaults --datadir="$D/data" --socket="$D/sock" --port="$P" --bind-address=127.0.0.1 \
  --skip-name-resolve --innodb-buffer-pool-size=16M --pid-file="$D/mariadbd.pid" \
  --ssl-ca="$D/ca.pem" --ssl-cert="$D/server.pem" --ssl-key="$D/server-key.pem" \
  "${as_root[@]}" >"$D/server.log" 2>&1 &
echo $! > "$D/pid"

for _ in $(seq 1 300); do
  mariadb --no-defaults -h 127.0.0.1 -P "$P" -u root -e 'SELECT 1' >/dev/null 2>&1 && break
  kill -0 "$(cat "$D/pid")" 2>/dev/null || { cat "$D/server.log" >&2; exit 1; }
  sleep 0.2
done
mariadb --no-defaults -h 127.0.0.1 -P "$P" -u root -e 'SELECT 1' >/dev/null

password=prueba_servicio_7731
mariadb --no-defaults -h 127.0.0.1 -P "$P" -u root <<SQL
CREATE DATABASE sorvex_autoriza;
CREATE USER 'configsorvex'@'%' IDENTIFIED BY '$password' REQUIRE SSL;
GRANT SELECT ON sorvex_autoriza.* TO 'configsorvex'@'%';
USE sorvex_autoriza;
CREATE TABLE instalaciones (instalacion_id INT PRIMARY KEY, identificador VARCHAR(100) UNIQUE);
CREATE TABLE plataformas (plataforma_id INT PRIMARY KEY, instalacion_id INT, plataforma VARCHAR(20),
                          client_id VARCHAR(200), token TEXT);
INSERT INTO instalaciones VALUES (1, 'inst-con-token'), (2, 'inst-sin-cliente'), (3, 'inst-solo-ml');
INSERT INTO plataformas VALUES
  (10, 1, 'AMAZON', 'amzn1.cliente', CONCAT('Atzr|', REPEAT('a+b/', 300))),
  (11, 1, 'MERCADOLIBRE', 'ml', 'tok-ml'),
  (20, 2, 'AMAZON', '', 'Atzr|x'),
  (30, 3, 'MERCADOLIBRE', 'ml', 'tok-ml');
SQL
echo "$password" > "$D/password"
echo "$P" > "$D/port"
