# Shared by the scripts: where the tree is, and how to configure and build it.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

# configure_build DIR [cmake options...]
configure_build() {
  local dir="$1"; shift
  local gen=()
  command -v ninja >/dev/null && gen=(-G Ninja)
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$dir" "${gen[@]}" "$@"
  else
    cmake -S "$ROOT" -B "$dir" "$@" >/dev/null
  fi
}

# with_home DIR COMMAND [args...]: runs COMMAND with HOME and every folder the
# program may write to (the XDG ones, the pictures folder) inside DIR.
with_home() {
  local home="$1"; shift
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_DATA_HOME="$home/data" \
  XDG_STATE_HOME="$home/state" XDG_PICTURES_DIR="$home/pictures" "$@"
}
