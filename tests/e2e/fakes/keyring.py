"""Reads and writes keychain entries the way an older version of the program left them.

Run with Debian's /usr/bin/python3 (it has gi), on the test's session bus:
  keyring.py wait                  waits until a Secret Service owns its name
  keyring.py store USER TEXT       stores TEXT under service dev.tidewarden.desktop, user USER
  keyring.py lookup USER           prints the secret, or nothing when there is no entry
"""
import sys
import time

import gi

gi.require_version('Secret', '1')
from gi.repository import Gio, Secret  # noqa: E402

# The schema name of an older version; entries are found by their two attributes alone.
SCHEMA = Secret.Schema.new('org.example.tidewarden.older', Secret.SchemaFlags.NONE,
                           {'service': Secret.SchemaAttributeType.STRING,
                            'user': Secret.SchemaAttributeType.STRING})


def attributes(user: str) -> dict:
    return {'service': 'dev.tidewarden.desktop', 'user': user}


def main() -> None:
    command = sys.argv[1]
    if command == 'wait':
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        deadline = time.monotonic() + 30
        while True:
            reply = bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
                                  'NameHasOwner', gi.repository.GLib.Variant('(s)', ('org.freedesktop.secrets',)),
                                  None, Gio.DBusCallFlags.NONE, -1, None)
            if reply.unpack()[0]:
                return
            if time.monotonic() > deadline:
                sys.exit('no Secret Service')
            time.sleep(0.02)
    elif command == 'store':
        Secret.password_store_sync(SCHEMA, attributes(sys.argv[2]), Secret.COLLECTION_DEFAULT, 'older entry',
                                   sys.argv[3], None)
    elif command == 'lookup':
        found = Secret.password_lookup_sync(SCHEMA, attributes(sys.argv[2]), None)
        if found is not None:
            print(found, end='')


if __name__ == '__main__':
    main()
