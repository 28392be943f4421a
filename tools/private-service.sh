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
