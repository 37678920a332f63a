"""A stand-in org.freedesktop.Notifications server that records every notification.

Run with Debian's /usr/bin/python3 (it has gi): notifications.py RECORD_FILE [markup]
Prints "ready" once it owns the name; each Notify call is appended to RECORD_FILE as one JSON
line {"app": ..., "replaces": ..., "icon": ..., "title": ..., "body": ..., "actions": [...],
"timeout": ...}. With "markup" it lists body-markup among its capabilities."""
import json
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>
"""


def main() -> None:
    record_file = sys.argv[1]
    markup = len(sys.argv) > 2 and sys.argv[2] == 'markup'
    loop = GLib.MainLoop()
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    counter = {'n': 0}

    def on_call(_conn, _sender, _path, _iface, method, params, invocation):
        if method == 'Notify':
            app, replaces, icon, title, body, actions, _hints, timeout = params.unpack()
            counter['n'] += 1
            with open(record_file, 'a', encoding='utf-8') as out:
                out.write(json.dumps({'app': app, 'replaces': replaces, 'icon': icon, 'title': title,
                                      'body': body, 'actions': actions, 'timeout': timeout}) + '\n')
            invocation.return_value(GLib.Variant('(u)', (counter['n'],)))
        elif method == 'GetCapabilities':
            caps = ['body'] + (['body-markup'] if markup else [])
            invocation.return_value(GLib.Variant('(as)', (caps,)))
        elif method == 'GetServerInformation':
            invocation.return_value(GLib.Variant('(ssss)', ('fake', 'tests', '1', '1.2')))
        else:
            invocation.return_value(None)

    def on_bus(conn, _name):
        conn.register_object('/org/freedesktop/Notifications', info, on_call, None, None)

    Gio.bus_own_name(Gio.BusType.SESSION, 'org.freedesktop.Notifications', Gio.BusNameOwnerFlags.NONE,
                     on_bus, lambda *_: print('ready', flush=True), lambda *_: loop.quit())
    loop.run()


if __name__ == '__main__':
    main()
