# Sourced by the comparison scripts: nginx serving one folder over
# loopback with sendfile, as the reference for a download.
#
# start_nginx ROOT WORK: starts it with its files under WORK and waits until
# it answers; sets nginx_pid and nginx_port. The caller kills nginx_pid.
start_nginx() {
  local root="$1" work="$2" bin
  bin="$(command -v nginx || echo /usr/sbin/nginx)"
  [ -x "$bin" ] || { echo "nginx is missing: run scripts/deps" >&2; return 1; }
  mkdir -p "$work/logs"
  nginx_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  cat > "$work/nginx.conf" <<CONF
worker_processes 1;
error_log $work/logs/error.log;
pid $work/nginx.pid;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  server { listen 127.0.0.1:$nginx_port; root $root; }
}
CONF
  "$bin" -p "$work" -c "$work/nginx.conf" -g 'daemon off;' &
  nginx_pid=$!
  local any
  any="$(ls "$root" | head -1)"
  for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$nginx_port/$any" -r 0-0 && break; sleep 0.1; done
}
