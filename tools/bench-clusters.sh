# shellcheck shell=bash
# shellcheck disable=SC2154 # src and build come from bench.sh
# The private PostgreSQL servers of the state's benchmarks (sourced by
# bench-state.sh and bench-supervisor.sh): the server's programs fetched for
# this release, and each started cluster stopped by its pid at the end.

postgresql=$(postgresql_version)
install_packages "postgresql-client${postgresql:+-$postgresql}" openssl
export LUDRAVENIQUE_PG_FETCHED="$build/postgresql"
bash "$src/tools/private-postgres.sh" fetch "$LUDRAVENIQUE_PG_FETCHED" >&2
state_clusters=()
stop_state_clusters() {
    local cluster
    for cluster in "${state_clusters[@]}"; do bash "$src/tools/private-postgres.sh" stop "$cluster" >&2 || true; done
    state_clusters=()
}
