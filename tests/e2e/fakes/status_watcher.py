"""A stand-in org.kde.StatusNotifierWatcher on the session bus: records registered items,
reads their properties and calls their methods on request.

Run with Debian's /usr/bin/python3 (it has gi): status_watcher.py CONTROL_DIR
Prints "ready" once it owns the name. It answers commands written as JSON lines to
CONTROL_DIR/in (one per line, read as they arrive) by appending JSON lines to
CONTROL_DIR/out: {"op": "items"}, {"op": "props", "item": NAME}, {"op": "call", "item": NAME,
"method": "Activate", "args": [x, y]}, {"op": "layout", "item": NAME}, {"op": "event",
"item": NAME, "id": N}. Signals of registered items are recorded as {"signal": NAME}."""
import json
import os
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>
"""


def main() -> None:
    control = sys.argv[1]
    loop = GLib.MainLoop()
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    items: list[str] = []
    bus_holder = {}

    def out(record):
        with open(os.path.join(control, 'out'), 'a', encoding='utf-8') as f:
            f.write(json.dumps(record) + '\n')

    def on_call(conn, sender, _path, _iface, method, params, invocation):
        if method == 'RegisterStatusNotifierItem':
            name = params.unpack()[0]
            if name.startswith('/'):
                name = sender
            items.append(name)
            out({'registered': name})
            invocation.return_value(None)
        else:
            invocation.return_value(None)

    def on_get(_conn, _sender, _path, _iface, prop):
        if prop == 'RegisteredStatusNotifierItems':
            return GLib.Variant('as', items)
        if prop == 'IsStatusNotifierHostRegistered':
            return GLib.Variant('b', True)
        return GLib.Variant('i', 0)

    def call(name, path, iface, method, args, sig):
        conn = bus_holder['bus']
        try:
            v = conn.call_sync(name, path, iface, method, GLib.Variant(sig, tuple(args)) if sig else None,
                               None, Gio.DBusCallFlags.NONE, 5000, None)
            return {'ok': True, 'value': v.unpack() if v is not None else None}
        except GLib.Error as e:
            return {'ok': False, 'error': e.message}

    def handle(cmd):
        op = cmd['op']
        if op == 'items':
            return {'items': items}
        item = cmd.get('item') or (items[-1] if items else '')
        if op == 'props':
            r = call(item, '/StatusNotifierItem', 'org.freedesktop.DBus.Properties', 'GetAll',
                     ['org.kde.StatusNotifierItem'], '(s)')
            if r['ok']:
                props = r['value'][0]
                pix = props.get('IconPixmap') or []
                props['IconPixmap'] = [[w, h, list(bytes(data))] for (w, h, data) in pix]
                r['value'] = props
            return r
        if op == 'call':
            return call(item, '/StatusNotifierItem', 'org.kde.StatusNotifierItem', cmd['method'], cmd['args'], '(ii)')
        if op == 'layout':
            return call(item, cmd.get('path', '/MenuBar'), 'com.canonical.dbusmenu', 'GetLayout',
                        [0, -1, []], '(iias)')
        if op == 'event':
            return call(item, cmd.get('path', '/MenuBar'), 'com.canonical.dbusmenu', 'Event',
                        [cmd['id'], 'clicked', GLib.Variant('s', ''), 0], '(isvu)')
        return {'ok': False, 'error': 'unknown op'}

    offset = {'n': 0}

    def poll():
        path = os.path.join(control, 'in')
        if os.path.exists(path):
            with open(path, encoding='utf-8') as f:
                f.seek(offset['n'])
                data = f.read()
            lines = data.split('\n')
            complete = lines[:-1]
            offset['n'] += sum(len(l.encode()) + 1 for l in complete)
            for line in complete:
                if line.strip():
                    cmd = json.loads(line)
                    result = handle(cmd)
                    result['seq'] = cmd.get('seq')
                    out(result)
        return True

    def on_signal(_conn, sender, _path, _iface, signal, _params):
        out({'signal': signal, 'sender': sender})

    def on_bus(conn, _name):
        bus_holder['bus'] = conn
        conn.register_object('/StatusNotifierWatcher', info, on_call, on_get, None)
        conn.signal_subscribe(None, 'org.kde.StatusNotifierItem', None, '/StatusNotifierItem', None,
                              Gio.DBusSignalFlags.NONE, on_signal)
        conn.signal_subscribe(None, 'com.canonical.dbusmenu', 'LayoutUpdated', None, None,
                              Gio.DBusSignalFlags.NONE, on_signal)

    def on_name(_conn, _name):
        print('ready', flush=True)

    Gio.bus_own_name(Gio.BusType.SESSION, 'org.kde.StatusNotifierWatcher', Gio.BusNameOwnerFlags.NONE,
                     on_bus, on_name, lambda *_: loop.quit())
    GLib.timeout_add(20, poll)
    loop.run()


if __name__ == '__main__':
    main()
