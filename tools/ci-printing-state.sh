#!/usr/bin/env bash
# What the machine's own printing is: its default printer, queues and the
# files of /etc/cups, as the machine's scheduler and configuration give them.
# CI prints it before and after the tests, which must leave it as it was.
# Processes are not looked at: a scheduler of another root or container on
# the same machine is none of the machine's printing.
set -uo pipefail
unset CUPS_SERVER CUPS_SERVERROOT LPDEST PRINTER
echo "default: $(lpstat -d 2>&1)"
echo "queues: $(lpstat -v 2>&1 | tr '\n' ';')"
echo "states: $(lpstat -p 2>&1 | sed 's/ since .*//' | tr '\n' ';')"
if [[ -d /etc/cups ]]; then
    find /etc/cups -type f -print0 | sort -z | xargs -0 -r sha256sum
fi
