# Sourced by the check scripts.
# wait_for LIMIT COMMAND...: polls the command every 0.1 s until it succeeds
# or LIMIT seconds pass.
wait_for() {
  local limit=$1; shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}
