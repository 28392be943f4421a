#!/usr/bin/env bash
# What the machine's own printing is: its schedulers, default printer, queues
# and the files of /etc/cups. CI prints it before and after the tests, which
# must leave it as it was.
set -uo pipefail
unset CUPS_SERVER CUPS_SERVERROOT LPDEST PRINTER
echo "schedulers: $(ps -C cupsd -o pid=,args= | tr -s ' ' | tr '\n' ';')"
echo "default: $(lpstat -d 2>&1)"
echo "queues: $(lpstat -v 2>&1 | tr '\n' ';')"
if [[ -d /etc/cups ]]; then
    find /etc/cups -type f -print0 | sort -z | xargs -0 -r sha256sum
fi
