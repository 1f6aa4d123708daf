#!/usr/bin/python3
"""Stand-ins for the services that keep a desktop awake, on the buses the environment names.

Each records every take and release, one tab-separated line each, to the record file: the time,
the service, the event and its values. Like the desktop's own services, the session ones drop
what a caller held when it leaves the bus; logind's lock is the descriptor it hands out, released
when every copy of it is closed. Prints "ready" once it owns its names.

usage: inhibit_standins.py RECORD SERVICE... (portal, screensaver, gnome, logind)
A service named with ":late" (portal:late, logind:late) answers only after a while, as a busy
desktop does.
"""
import os
import sys
import time

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

record_path, services = sys.argv[1], [s.split(":")[0] for s in sys.argv[2:]]
late_services = [s.split(":")[0] for s in sys.argv[2:] if s.endswith(":late")]
LATE_MS = 300


def answer(service, reply, value):
    def send():
        reply(value)
        return False  # once

    if service in late_services:
        GLib.timeout_add(LATE_MS, send)
    else:
        send()


def record(*fields):
    with open(record_path, "a", encoding="utf-8") as out:
        out.write("\t".join(["%.3f" % time.time()] + [str(f) for f in fields]) + "\n")


class Holders:
    """What each caller holds; dropped when the caller leaves the bus."""

    def __init__(self, bus, service):
        self.service, self.held = service, {}
        bus.add_signal_receiver(self.owner_changed, "NameOwnerChanged", "org.freedesktop.DBus")

    def take(self, sender, key):
        self.held[key] = sender

    def give_back(self, key):
        return self.held.pop(key, None) is not None

    def owner_changed(self, name, old, new):
        if new:
            return
        for key, sender in list(self.held.items()):
            if sender == name:
                del self.held[key]
                record(self.service, "dropped", key)


class PortalRequest(dbus.service.Object):
    def __init__(self, bus, path, holders):
        super().__init__(bus, path)
        self.holders = holders

    @dbus.service.method("org.freedesktop.portal.Request", in_signature="", out_signature="")
    def Close(self):
        if self.holders.give_back(self._object_path):
            record("portal", "close", self._object_path)
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.bus, self.holders, self.count = bus, Holders(bus, "portal"), 0

    @dbus.service.method("org.freedesktop.portal.Inhibit", in_signature="sua{sv}",
                         out_signature="o", sender_keyword="sender",
                         async_callbacks=("reply", "error"))
    def Inhibit(self, window, flags, options, sender, reply, error):
        self.count += 1
        path = "/org/freedesktop/portal/desktop/request/%s/t%d" % (
            sender[1:].replace(".", "_"), self.count)
        PortalRequest(self.bus, path, self.holders)
        self.holders.take(sender, path)
        record("portal", "inhibit", int(flags), options.get("reason", ""), path)
        answer("portal", reply, dbus.ObjectPath(path))


class CookieService(dbus.service.Object):
    """The screen saver's and the GNOME session manager's way: a cookie per inhibitor."""

    def __init__(self, bus, name, path):
        super().__init__(bus, path)
        self.name, self.holders, self.cookie = name, Holders(bus, name), 40

    def take(self, sender, *values):
        self.cookie += 7
        self.holders.take(sender, self.cookie)
        record(self.name, "inhibit", *values, self.cookie)
        return dbus.UInt32(self.cookie)

    def give_back(self, event, cookie):
        if self.holders.give_back(int(cookie)):
            record(self.name, event, int(cookie))


class ScreenSaver(CookieService):
    def __init__(self, bus):
        super().__init__(bus, "screensaver", "/org/freedesktop/ScreenSaver")

    @dbus.service.method("org.freedesktop.ScreenSaver", in_signature="ss", out_signature="u",
                         sender_keyword="sender")
    def Inhibit(self, application, reason, sender):
        return self.take(sender, application, reason)

    @dbus.service.method("org.freedesktop.ScreenSaver", in_signature="u", out_signature="")
    def UnInhibit(self, cookie):
        self.give_back("uninhibit", cookie)


class SessionManager(CookieService):
    def __init__(self, bus):
        super().__init__(bus, "gnome", "/org/gnome/SessionManager")

    @dbus.service.method("org.gnome.SessionManager", in_signature="susu", out_signature="u",
                         sender_keyword="sender")
    def Inhibit(self, application, window, reason, flags, sender):
        return self.take(sender, application, int(flags), reason)

    @dbus.service.method("org.gnome.SessionManager", in_signature="u", out_signature="")
    def Uninhibit(self, cookie):
        self.give_back("uninhibit", cookie)


class Logind(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/login1")

    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="ssss",
                         out_signature="h", async_callbacks=("reply", "error"))
    def Inhibit(self, what, who, why, mode, reply, error):
        kept, handed = os.pipe()
        record("logind", "inhibit", what, who, why, mode)

        def closed(fd, condition):
            record("logind", "closed", what)
            os.close(fd)
            return False

        GLib.io_add_watch(kept, GLib.PRIORITY_DEFAULT, GLib.IO_HUP | GLib.IO_ERR, closed)
        lock = dbus.types.UnixFd(handed)  # a copy of its own: the caller's is the last one
        os.close(handed)
        answer("logind", reply, lock)


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
kept_names = []
for service in services:
    bus = dbus.SystemBus() if service == "logind" else dbus.SessionBus()
    name, service_class = {
        "portal": ("org.freedesktop.portal.Desktop", Portal),
        "screensaver": ("org.freedesktop.ScreenSaver", ScreenSaver),
        "gnome": ("org.gnome.SessionManager", SessionManager),
        "logind": ("org.freedesktop.login1", Logind),
    }[service]
    kept_names.append((dbus.service.BusName(name, bus), service_class(bus)))
print("ready", flush=True)
GLib.MainLoop().run()
