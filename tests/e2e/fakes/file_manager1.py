"""A stand-in org.freedesktop.FileManager1 on the session bus that records every call.

Run with Debian's /usr/bin/python3 (it has gi): file_manager1.py RECORD_FILE
Prints "ready" once it owns the name; each call is appended to RECORD_FILE as one JSON line
{"method": ..., "args": [...]}."""
import json
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItemProperties"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>
"""


def main() -> None:
    record_file = sys.argv[1]
    loop = GLib.MainLoop()
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]

    def on_call(_conn, _sender, _path, _iface, method, params, invocation):
        with open(record_file, 'a', encoding='utf-8') as out:
            out.write(json.dumps({'method': method, 'args': params.unpack()}) + '\n')
        invocation.return_value(None)

    def on_bus(conn, _name):
        conn.register_object('/org/freedesktop/FileManager1', info, on_call, None, None)

    def on_name(_conn, _name):
        print('ready', flush=True)

    def on_lost(_conn, _name):
        print('name lost', flush=True)
        loop.quit()

    Gio.bus_own_name(Gio.BusType.SESSION, 'org.freedesktop.FileManager1', Gio.BusNameOwnerFlags.NONE,
                     on_bus, on_name, on_lost)
    loop.run()


if __name__ == '__main__':
    main()
