# shellcheck shell=bash
# Shared by the scripts that run a private service for the tests
# (private-cups.sh, private-postgres.sh): whether the process of $pid is the
# service, or still on its way to becoming it. Sourced, not run.

# The process is there and is the program named (its command name).
service_alive() {
    [[ -n "${pid:-}" ]] && kill -0 "$pid" 2>/dev/null && [[ "$(cat "/proc/$pid/comm" 2>/dev/null)" == "$1" ]]
}

# Just after the start our child may not have become the service yet (it is
# still the shell's fork, setsid or setpriv): it counts as starting while it
# lives and is not a zombie. Only for our own unreaped child, whose number
# cannot be another process's.
service_starting() {
    local stat
    stat="$(cat "/proc/$pid/stat" 2>/dev/null)" || return 1
    stat="${stat##*) }"
    [[ "${stat%% *}" != Z ]]
}

# Reads the pid and folder that the last start left in $state/environment,
# from the lines <PREFIX>_PID= and <PREFIX>_ROOT=.
service_read_state() {
    pid='' root=''
    [[ -f "$state/environment" ]] || return 0
    pid="$(sed -n "s/^$1_PID=//p" "$state/environment")"
    root="$(sed -n "s/^$1_ROOT=//p" "$state/environment")"
}

# Stops the service of $pid with SIGNAL, then, if it is still there after
# TENTHS tenths of a second, with SIGKILL. Only once alive says it is the service.
service_stop() {
    local signal="$1" tenths="$2"
    kill "-$signal" "$pid" 2>/dev/null || true
    for _ in $(seq 1 "$tenths"); do
        alive || break
        sleep 0.1
    done
    if alive; then
        kill -KILL "$pid" 2>/dev/null || true
        sleep 0.2
    fi
}
