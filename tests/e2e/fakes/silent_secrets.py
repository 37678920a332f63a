"""A Secret Service that takes its name on the test's session bus and never answers a search,
like a keyring waiting for an unlock prompt nobody sees.

Run with Debian's /usr/bin/python3 (it has gi):
  silent_secrets.py RECORD

It opens plain sessions, writes one line "search USER" to RECORD (flushed) for every search it
gets, in the order they came, and holds the search unanswered. SIGUSR1 answers every held search
with an error, so a test decides when a wait ends. Prints "ready" once it owns the name.
"""
import signal
import sys

from gi.repository import Gio, GLib

XML = '''<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg type="s" direction="in"/><arg type="v" direction="in"/>
      <arg type="v" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg type="a{ss}" direction="in"/>
      <arg type="ao" direction="out"/><arg type="ao" direction="out"/>
    </method>
  </interface>
</node>'''

record = open(sys.argv[1], 'a', encoding='utf-8')
held = []


def on_call(conn, sender, path, iface, method, params, invocation):
    if method == 'OpenSession':
        if params.unpack()[0] != 'plain':
            invocation.return_dbus_error('org.freedesktop.DBus.Error.NotSupported', 'plain sessions only')
            return
        invocation.return_value(GLib.Variant('(vo)', (GLib.Variant('s', ''), '/org/freedesktop/secrets/session/s1')))
    elif method == 'SearchItems':
        record.write(f"search {params.unpack()[0].get('user', '')}\n")
        record.flush()
        held.append(invocation)
    else:
        invocation.return_dbus_error('org.freedesktop.DBus.Error.UnknownMethod', method)


def release():
    while held:
        held.pop(0).return_dbus_error('org.freedesktop.DBus.Error.Failed', 'released by the test')
    return GLib.SOURCE_CONTINUE


def on_bus(conn, name):
    conn.register_object('/org/freedesktop/secrets', Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0], on_call,
                         None, None)


def on_name(conn, name):
    print('ready', flush=True)


def on_lost(conn, name):
    sys.exit('org.freedesktop.secrets is owned by another program')


GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, release)
Gio.bus_own_name(Gio.BusType.SESSION, 'org.freedesktop.secrets', Gio.BusNameOwnerFlags.NONE, on_bus, on_name,
                 on_lost)
GLib.MainLoop().run()
