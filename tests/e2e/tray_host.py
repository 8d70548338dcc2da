#!/usr/bin/env python3
"""The desktop's tray host on the private session bus: a status-notifier
watcher that says a host is there, so that a program shows its tray icon
over D-Bus (the item and its menu, com.canonical.dbusmenu) as it does on a
desktop with a panel. It keeps the items that register; whoever drives the
menu reads the watcher's RegisteredStatusNotifierItems and talks to the item
itself. Writes "ready" on standard output once the name is owned.
"""

import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem">
      <arg name="service" type="s" direction="in"/>
    </method>
    <method name="RegisterStatusNotifierHost">
      <arg name="service" type="s" direction="in"/>
    </method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""

WATCHER_PATH = "/StatusNotifierWatcher"
WATCHER_NAME = "org.kde.StatusNotifierWatcher"


class Watcher:
    def __init__(self, loop):
        self.loop = loop
        # "<bus name><object path>" of each registered item.
        self.items = []
        self.connection = None

    def on_call(self, connection, sender, path, interface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            (service,) = params.unpack()
            # An item names its bus name, or only its path on the sender's.
            if service.startswith("/"):
                item = sender + service
            else:
                item = service + "/StatusNotifierItem"
            if item not in self.items:
                self.items.append(item)
                connection.emit_signal(None, WATCHER_PATH, WATCHER_NAME, "StatusNotifierItemRegistered",
                                       GLib.Variant("(s)", (item,)))
                sys.stdout.write("item " + item + "\n")
                sys.stdout.flush()
            invocation.return_value(None)
        elif method == "RegisterStatusNotifierHost":
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def on_get(self, connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", self.items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    def on_name_owner_changed(self, connection, sender, path, interface, signal, params):
        name, _old, new = params.unpack()
        if new:
            return
        gone = [item for item in self.items if item.startswith(name + "/")]
        for item in gone:
            self.items.remove(item)
            connection.emit_signal(None, WATCHER_PATH, WATCHER_NAME, "StatusNotifierItemUnregistered",
                                   GLib.Variant("(s)", (item,)))


def main():
    loop = GLib.MainLoop()
    watcher = Watcher(loop)
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    watcher.connection = connection
    info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
    connection.register_object(WATCHER_PATH, info, watcher.on_call, watcher.on_get, None)
    connection.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                                "/org/freedesktop/DBus", None, Gio.DBusSignalFlags.NONE,
                                watcher.on_name_owner_changed)

    def acquired(_connection, _name):
        sys.stdout.write("ready\n")
        sys.stdout.flush()

    def lost(_connection, _name):
        sys.stderr.write("tray host: the watcher's name is taken\n")
        loop.quit()

    Gio.bus_own_name_on_connection(connection, WATCHER_NAME, Gio.BusNameOwnerFlags.NONE, acquired, lost)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, lambda: loop.quit() or False)
    loop.run()


if __name__ == "__main__":
    main()
