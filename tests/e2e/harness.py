"""Runs the shipped program in a desktop of its own and drives it as a person
or a screen reader does: through its accessibility tree (AT-SPI) and the
keyboard (XTest through xdotool).

A `Session` owns a temporary home with private XDG folders, an Xvfb display,
a private session bus (with the accessibility bus that it activates), a tray
host, BriselNetStandin as the outside world, and the program. Everything it
starts runs in one process group, which it ends at the close.

Waits never sleep a fixed time: they re-check their condition whenever an
AT-SPI event arrives (a state, a child or a name changed), and at least every
half second until a generous deadline passes.
"""

import configparser
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

DEFAULT_TIMEOUT = 90.0
POLL_SECONDS = 0.5
SANITIZER_REPORT = re.compile(rb"ERROR: (Address|Leak|UndefinedBehavior)Sanitizer|runtime error: ")


class Failure(AssertionError):
    pass


def tool(name):
    found = shutil.which(name)
    if not found:
        raise Failure(name + " is not installed (scripts/setup installs it)")
    return found


def process_name(pid):
    try:
        with open("/proc/%d/stat" % pid, "rb") as stat:
            text = stat.read()
    except OSError:
        return None
    close = text.rfind(b")")
    if close < 0 or len(text) < close + 3 or text[close + 2:close + 3] == b"Z":
        return None
    return text[text.find(b"(") + 1:close].decode(errors="replace")


def process_group(pid):
    try:
        return os.getpgid(pid)
    except OSError:
        return None


def children_named(parent, name):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry, "rb") as stat:
                text = stat.read()
        except OSError:
            continue
        close = text.rfind(b")")
        fields = text[close + 2:].split()
        if len(fields) > 1 and int(fields[1]) == parent and \
                text[text.find(b"(") + 1:close].decode(errors="replace") == name and fields[0] != b"Z":
            found.append(int(entry))
    return found


def processes_named_in_group(group, name):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit() and process_name(int(entry)) == name and process_group(int(entry)) == group:
            found.append(int(entry))
    return found


def socket_owner(local_port, remote_port):
    """The name of the process holding the IPv4 TCP socket from
    127.0.0.1:`local_port` to 127.0.0.1:`remote_port` (a peer that waits for
    our reply keeps it open), or None."""
    wanted = ("0100007F:%04X" % local_port, "0100007F:%04X" % remote_port)
    inode = None
    with open("/proc/net/tcp", encoding="ascii") as table:
        next(table)
        for line in table:
            fields = line.split()
            if (fields[1], fields[2]) == wanted:
                inode = fields[9]
                break
    if inode is None or inode == "0":
        return None
    target = "socket:[%s]" % inode
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        folder = "/proc/%s/fd" % entry
        try:
            descriptors = os.listdir(folder)
        except OSError:
            continue
        for fd in descriptors:
            try:
                if os.readlink(os.path.join(folder, fd)) == target:
                    return process_name(int(entry))
            except OSError:
                continue
    return None


class Catalogue:
    """The interface texts of one language, from the program's catalogue."""

    def __init__(self, source_dir, locale):
        path = os.path.join(source_dir, "app", "l10n", "catalogs", locale + ".json")
        with open(path, encoding="utf-8") as catalogue:
            self.texts = json.load(catalogue)

    def __getitem__(self, key):
        return self.texts[key]


class Session:
    # The desktop's language: the account layer's texts are Chinese, and so
    # is the rest of the interface in a Chinese desktop.
    LANG = "zh_CN.UTF-8"
    LOCALE = "zh_CN"

    def __init__(self, build_dir, program_dir, source_dir, keep=False, standin=None):
        self.build_dir = os.path.abspath(build_dir)
        self.standin = standin or os.path.join(self.build_dir, "net_standin", "BriselNetStandin")
        self.program_dir = os.path.abspath(program_dir)
        self.source_dir = os.path.abspath(source_dir)
        self.keep = keep
        self.texts = Catalogue(self.source_dir, self.LOCALE)
        self.root = tempfile.mkdtemp(prefix="brisel-e2e-")
        self.group = None
        self.children = []
        self.program = None
        self.program_log = None
        self.program_runs = 0
        self.core_pids = set()
        self.env = None
        self.atspi = None
        self.events = 0
        # The node that last took the keyboard focus, and how many times
        # the focus moved (from the tree's focus events).
        self.focused_node = None
        self.focus_moves = 0
        self.announce = None
        self._listeners = []

    # ------------------------------------------------------------------
    # The world around the program

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def _spawn(self, argv, env, stdout=subprocess.PIPE, stderr=None):
        """Starts a child in the session's process group (the first child
        opens the group); its standard error goes to a log in the session's
        folder unless given."""
        log = None
        if stderr is None:
            log = open(self.path(os.path.basename(argv[-1] if argv[0] == sys.executable else argv[0]) + ".log"),
                       "ab")
            stderr = log
        child = subprocess.Popen(argv, env=env, stdout=stdout, stderr=stderr, stdin=subprocess.DEVNULL,
                                 process_group=self.group or 0)
        if log is not None:
            log.close()
        if self.group is None:
            self.group = child.pid
        self.children.append(child)
        return child

    @staticmethod
    def _read_line(child, what, timeout=30.0):
        """The child's first line of output (it writes it once it is ready)."""
        import selectors

        selector = selectors.DefaultSelector()
        selector.register(child.stdout, selectors.EVENT_READ)
        deadline = time.monotonic() + timeout
        data = b""
        while b"\n" not in data:
            left = deadline - time.monotonic()
            if left <= 0 or child.poll() is not None:
                break
            if selector.select(left):
                chunk = os.read(child.stdout.fileno(), 4096)
                if not chunk:
                    break
                data += chunk
        selector.close()
        if b"\n" not in data:
            raise Failure("%s did not start (output %r)" % (what, data))
        return data.split(b"\n", 1)[0].decode().strip()

    def start_world(self):
        for sub in ("home", "config", "data", "cache", "runtime"):
            os.makedirs(self.path(sub))
        os.chmod(self.path("runtime"), 0o700)
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.path("home"),
            "XDG_CONFIG_HOME": self.path("config"),
            "XDG_DATA_HOME": self.path("data"),
            "XDG_CACHE_HOME": self.path("cache"),
            "XDG_RUNTIME_DIR": self.path("runtime"),
            "GSETTINGS_BACKEND": "keyfile",
            "LANG": self.LANG,
            # Character classes of a locale every machine has.
            "LC_CTYPE": "C.UTF-8",
        }
        display = self._spawn([tool("Xvfb"), "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten",
                               "tcp"], env)
        env["DISPLAY"] = ":" + self._read_line(display, "Xvfb")
        bus = self._spawn([tool("dbus-daemon"), "--session", "--nofork", "--nopidfile", "--print-address=1"],
                          env)
        env["DBUS_SESSION_BUS_ADDRESS"] = self._read_line(bus, "the session bus")
        tray = self._spawn([sys.executable, os.path.join(os.path.dirname(__file__), "tray_host.py")], env)
        if self._read_line(tray, "the tray host") != "ready":
            raise Failure("the tray host did not start")
        self.tray_host = tray
        endpoints = self.path("endpoints.json")
        # With its control route: the roads read what the backend received.
        standin = self._spawn([self.standin, "--endpoints-file", endpoints, "--test-control"], env)
        self.announce = json.loads(self._read_line(standin, "BriselNetStandin"))
        env["BRISEL_ENDPOINTS"] = endpoints
        self.env = env
        self._catch_outside_opens()
        self._connect_accessibility()

    def _connect_accessibility(self):
        # The AT-SPI client finds the accessibility bus through the session
        # bus of its environment when it is first loaded.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.env["DBUS_SESSION_BUS_ADDRESS"]
        os.environ["DISPLAY"] = self.env["DISPLAY"]
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        import gi

        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, GLib

        import pyatspi  # noqa: F401 (loads and starts the AT-SPI client)

        self.atspi = Atspi
        self.glib = GLib
        # The client answers a question while it works on the UI thread (a
        # press that opens a page answers after the page is made): allow a
        # sanitizer build its time, far beyond AT-SPI's default of 0.8 s.
        Atspi.set_timeout(60000, 60000)
        for kind in ("object:state-changed", "object:children-changed", "object:property-change:accessible-name",
                     "object:text-changed", "window:create", "window:activate", "focus:"):
            listener = Atspi.EventListener.new(self._on_event)
            listener.register(kind)
            self._listeners.append(listener)

    def _on_event(self, event):
        self.events += 1
        try:
            if event.type == "object:state-changed:focused" and event.detail1 == 1:
                self.focused_node = event.source
                self.focus_moves += 1
        except Exception:
            pass

    # ------------------------------------------------------------------
    # Addresses the program hands to the desktop

    OUTSIDE_OPENER = "e2e-outside-open.desktop"

    def _catch_outside_opens(self):
        """Makes the desktop's handler of web addresses a recorder: what the
        program hands off to the system browser (through xdg-open, which
        asks the private XDG folders for the handler) lands in a file of
        the session instead of a browser."""
        recorder = self.path("outside-open")
        with open(recorder, "w", encoding="utf-8") as out:
            out.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % self.path("outside-opens.txt"))
        os.chmod(recorder, 0o755)
        applications = self.path("data", "applications")
        os.makedirs(applications, exist_ok=True)
        with open(os.path.join(applications, self.OUTSIDE_OPENER), "w", encoding="utf-8") as entry:
            entry.write("[Desktop Entry]\nType=Application\nName=e2e outside open\nExec=%s %%u\n"
                        "MimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n" % recorder)
        for scheme in ("http", "https"):
            done = subprocess.run([tool("xdg-mime"), "default", self.OUTSIDE_OPENER, "x-scheme-handler/" + scheme],
                                  env=self.env, capture_output=True, text=True)
            if done.returncode != 0:
                raise Failure("xdg-mime default failed: " + done.stderr)

    def outside_opens(self):
        """The addresses the program handed to the desktop so far."""
        try:
            with open(self.path("outside-opens.txt"), encoding="utf-8") as opened:
                return [line.strip() for line in opened if line.strip()]
        except OSError:
            return []

    # ------------------------------------------------------------------
    # The stand-in outside world

    def standin_state(self):
        """The stand-in's state from its control route (what the backend
        received among it)."""
        import urllib.request

        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        with opener.open(self.announce["control"], timeout=30) as reply:
            return json.loads(reply.read())

    def received_forms(self, route):
        """The form requests the account backend received on `route`,
        oldest first: {"route", "query", "fields"}."""
        return [form for form in self.standin_state().get("receivedForms", []) if form.get("route") == route]

    # ------------------------------------------------------------------
    # Settings a person could have before the start

    def app_home(self):
        return self.path("data", "Brisel", "BriselVPN")

    def write_preferences(self, config):
        """Stores a settings document (as a restored backup or an earlier
        version leaves it); keys left out take their defaults."""
        os.makedirs(self.app_home(), exist_ok=True)
        target = os.path.join(self.app_home(), "preferences.json")
        with open(target + ".tmp", "w", encoding="utf-8") as out:
            json.dump({"version": 1, "config": json.dumps(config)}, out)
        os.replace(target + ".tmp", target)

    def read_preferences(self):
        with open(os.path.join(self.app_home(), "preferences.json"), encoding="utf-8") as stored:
            document = json.load(stored)
        return json.loads(document["config"])

    # ------------------------------------------------------------------
    # The program

    def program_env(self):
        """The environment the program starts with."""
        env = dict(self.env)
        env.update({
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_QPA_PLATFORM": "xcb",
            "QT_ACCESSIBILITY": "1",
            # On X11 the GL driver and the platform's D-Bus client keep
            # allocations past the exit (as for the offline run).
            "ASAN_OPTIONS": "detect_leaks=0:abort_on_error=0:intercept_tls_get_addr=0",
            "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1",
        })
        return env

    def start_program(self):
        self.program_runs += 1
        env = self.program_env()
        self.program_log = self.path("program-%d.log" % self.program_runs)
        log = open(self.program_log, "wb")
        self.program = self._spawn([os.path.join(self.program_dir, "Brisel")], env, stdout=log,
                                   stderr=subprocess.STDOUT)
        log.close()
        return self.program

    def start_second(self, *arguments):
        """Starts the program again beside the running one (as a desktop does
        for a link); its output goes to a log of its own."""
        self.program_runs += 1
        log = open(self.path("program-%d.log" % self.program_runs), "wb")
        child = self._spawn([os.path.join(self.program_dir, "Brisel")] + list(arguments), self.program_env(),
                            stdout=log, stderr=subprocess.STDOUT)
        log.close()
        return child

    def wait_exit(self, child, what, timeout=90.0):
        """Waits for a child other than the program to end; its status."""
        deadline = time.monotonic() + timeout
        while child.poll() is None:
            if time.monotonic() > deadline:
                raise Failure("%s did not end" % what)
            self.pump(POLL_SECONDS)
        return child.returncode

    def handover_socket(self):
        """The running client's link hand-over socket, once it serves it."""
        folder = self.path("runtime")
        for entry in sorted(os.listdir(folder)):
            candidate = os.path.join(folder, entry, "link.sock")
            if entry.startswith("BriselVPN-") and os.path.exists(candidate):
                return candidate
        return None

    def rewrite_endpoints(self, change):
        """Changes the endpoints file the program reads at its start."""
        path = self.env["BRISEL_ENDPOINTS"]
        with open(path, encoding="utf-8") as stored:
            endpoints = json.load(stored)
        change(endpoints)
        with open(path + ".tmp", "w", encoding="utf-8") as out:
            json.dump(endpoints, out)
        os.replace(path + ".tmp", path)

    def read_database(self, query, arguments=()):
        """Rows of the program's database, read beside the running program."""
        import sqlite3

        path = os.path.join(self.app_home(), "database.sqlite")
        if not os.path.exists(path):
            return []
        connection = sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=30)
        try:
            return connection.execute(query, arguments).fetchall()
        except sqlite3.OperationalError:
            return []
        finally:
            connection.close()

    def program_output(self):
        if not self.program_log or not os.path.exists(self.program_log):
            return ""
        with open(self.program_log, "rb") as log:
            return log.read().decode(errors="replace")

    def note_core(self):
        """Remembers the core process the program runs now."""
        pids = children_named(self.program.pid, "OmbrixCore")
        self.core_pids.update(pids)
        return pids

    def wait_program_exit(self, timeout=60.0):
        deadline = time.monotonic() + timeout
        while self.program.poll() is None:
            if time.monotonic() > deadline:
                raise Failure("the program did not end")
            self.pump(POLL_SECONDS)
        return self.program.returncode

    def check_no_core_left(self, timeout=30.0):
        """No core process of this session remains."""
        def gone():
            left = [pid for pid in self.core_pids if process_name(pid) == "OmbrixCore"]
            left += processes_named_in_group(self.group, "OmbrixCore")
            return not left

        self.wait_until(gone, timeout, "no core process left", needs_program=False)

    def check_clean_output(self):
        with open(self.program_log, "rb") as log:
            data = log.read()
        if SANITIZER_REPORT.search(data):
            raise Failure("the program's output holds a sanitizer report:\n" + data.decode(errors="replace"))

    # ------------------------------------------------------------------
    # Waiting

    def pump(self, seconds):
        """Lets AT-SPI events in for at most `seconds`; returns early when one
        arrived."""
        context = self.glib.MainContext.default()
        seen = self.events
        fired = []
        source = self.glib.timeout_add(int(seconds * 1000), lambda: fired.append(True) and False)
        while not fired and self.events == seen:
            context.iteration(True)
        if not fired:
            self.glib.source_remove(source)
        while context.pending():
            context.iteration(False)

    def wait_until(self, predicate, timeout=DEFAULT_TIMEOUT, what="the condition", needs_program=True):
        """Waits until `predicate` holds; fails at the deadline, or at once
        when the program ended while it was to run."""
        deadline = time.monotonic() + timeout
        while True:
            result = predicate()
            if result:
                return result
            if needs_program and self.program is not None and self.program.poll() is not None:
                raise Failure("the program ended (status %s) while waiting for %s\n%s" % (
                    self.program.returncode, what, self.tail()))
            if time.monotonic() > deadline:
                raise Failure("timed out waiting for %s\n%s" % (what, self.describe()))
            self.pump(POLL_SECONDS)

    def tail(self, lines=60):
        return "\n".join(self.program_output().splitlines()[-lines:])

    # ------------------------------------------------------------------
    # The accessibility tree

    def application(self):
        """The program's accessible application, once it has registered."""
        if self.program is None:
            return None
        desktop = self.atspi.get_desktop(0)
        for index in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(index)
            try:
                if app is not None and app.get_process_id() == self.program.pid:
                    # Qt Quick does not announce every change of its tree:
                    # every question goes to the program, none to a cache.
                    app.set_cache_mask(self.atspi.Cache.NONE)
                    app.clear_cache()
                    return app
            except Exception:
                continue
        return None

    def walk(self, root=None):
        """Every showing node below `root` (the application by default)."""
        root = root or self.application()
        if root is None:
            return
        stack = [root]
        while stack:
            node = stack.pop()
            try:
                count = node.get_child_count()
            except Exception:
                continue
            children = []
            for index in range(count):
                try:
                    child = node.get_child_at_index(index)
                except Exception:
                    child = None
                if child is not None and self.showing(child):
                    children.append(child)
            yield node
            stack.extend(reversed(children))

    def showing(self, node):
        try:
            states = node.get_state_set()
        except Exception:
            return False
        return states.contains(self.atspi.StateType.SHOWING) or states.contains(self.atspi.StateType.VISIBLE)

    @staticmethod
    def role_of(node):
        try:
            return node.get_role_name()
        except Exception:
            return ""

    @staticmethod
    def name_of(node):
        try:
            return node.get_name() or ""
        except Exception:
            return ""

    @staticmethod
    def description_of(node):
        try:
            return node.get_description() or ""
        except Exception:
            return ""

    def find_all(self, role=None, name=None, contains=None, root=None, description=None):
        """Showing nodes with that role name ("push button", "text", ...) and
        that exact name (or a name holding `contains`, or that description:
        Qt names no password field, its hint is the description)."""
        roles = (role,) if isinstance(role, str) else role
        found = []
        for node in self.walk(root):
            if roles and self.role_of(node) not in roles:
                continue
            node_name = self.name_of(node)
            if name is not None and node_name != name:
                continue
            if contains is not None and contains not in node_name:
                continue
            if description is not None and self.description_of(node) != description:
                continue
            found.append(node)
        return found

    def find(self, role=None, name=None, contains=None, root=None, description=None):
        found = self.find_all(role, name, contains, root, description)
        return found[0] if found else None

    def wait_for(self, role=None, name=None, contains=None, timeout=DEFAULT_TIMEOUT, root=None, description=None):
        what = "a %s named %r" % (role or "control", name if name is not None else "*" + str(contains) + "*")
        if description is not None:
            what += " described %r" % description
        return self.wait_until(lambda: self.find(role, name, contains, root, description), timeout, what)

    def wait_gone(self, role=None, name=None, contains=None, timeout=DEFAULT_TIMEOUT):
        what = "the %s %r to go" % (role or "control", name if name is not None else contains)
        self.wait_until(lambda: self.find(role, name, contains) is None, timeout, what)

    def has_state(self, node, state):
        try:
            return node.get_state_set().contains(state)
        except Exception:
            return False

    def describe(self, limit=400):
        """The showing tree, for a failure's report."""
        lines = []
        app = self.application()
        if app is None:
            return "(the program has no accessible application)"

        def visit(node, level):
            if len(lines) >= limit:
                return
            lines.append("  " * level + "[%s] %r" % (self.role_of(node), self.name_of(node)))
            try:
                count = node.get_child_count()
            except Exception:
                return
            for index in range(count):
                try:
                    child = node.get_child_at_index(index)
                except Exception:
                    continue
                if child is not None and self.showing(child):
                    visit(child, level + 1)

        visit(app, 0)
        return "\n".join(lines)

    # ------------------------------------------------------------------
    # Acting

    def actions_of(self, node):
        Action = self.atspi.Action
        try:
            count = Action.get_n_actions(node)
        except Exception:
            return []
        return [Action.get_action_name(node, index) for index in range(count)]

    def press(self, node):
        """Runs the node's press (or click, or toggle) action, as a screen
        reader's activation does."""
        names = self.actions_of(node)
        for wanted in ("press", "click", "toggle", "activate"):
            for index, name in enumerate(names):
                if name.lower() == wanted:
                    self.atspi.Action.do_action(node, index)
                    return
        raise Failure("%r (%s) has no press action (actions %r)" % (self.name_of(node), self.role_of(node), names))

    def press_named(self, role, name, timeout=DEFAULT_TIMEOUT):
        node = self.wait_for(role, name, timeout=timeout)
        self.press(node)
        return node

    def visible_windows(self):
        """The ids of the program's mapped windows."""
        out = subprocess.run([tool("xdotool"), "search", "--onlyvisible", "--pid", str(self.program.pid)],
                             env=self.env, capture_output=True, text=True)
        return out.stdout.split() if out.returncode == 0 else []

    def focus_window(self):
        """Gives the program's window the keyboard (there is no window
        manager to do it)."""
        def window():
            ids = self.visible_windows()
            return ids[-1] if ids else None

        wid = self.wait_until(window, DEFAULT_TIMEOUT, "the program's window")
        self.xdotool("windowfocus", "--sync", wid)
        return wid

    def xdotool(self, *arguments):
        done = subprocess.run([tool("xdotool")] + list(arguments), env=self.env, capture_output=True, text=True,
                              timeout=60)
        if done.returncode != 0:
            raise Failure("xdotool %s failed: %s" % (" ".join(arguments), done.stderr))

    # ------------------------------------------------------------------
    # The keyboard alone

    def key(self, name):
        """Presses a key (xdotool's name: "Tab", "Return", "space", "Escape")
        in the program's window."""
        self.xdotool("key", "--clearmodifiers", name)

    def focused(self):
        """The node holding the keyboard focus, as the tree last said."""
        return self.focused_node

    def _matches(self, node, role, name, contains):
        roles = (role,) if isinstance(role, str) else role
        if node is None or (roles and self.role_of(node) not in roles):
            return False
        node_name = self.name_of(node)
        return (name is None or node_name == name) and (contains is None or contains in node_name)

    def tab_to(self, role=None, name=None, contains=None, most=80, key="Tab"):
        """Moves the keyboard focus by `key` (Tab, or an arrow key) until it
        is on the control with that role and name; fails when the focus
        does not move or when it went round `most` stops without finding it
        (the control is not reachable by keyboard)."""
        what = "%s %r" % (role or "control", name if name is not None else "*" + str(contains) + "*")
        node = self.focused()
        if self._matches(node, role, name, contains) and self.has_state(node, self.atspi.StateType.FOCUSED):
            return node
        passed = []
        for _stop in range(most):
            moves = self.focus_moves
            self.key(key)
            self.wait_until(lambda: self.focus_moves > moves, 30,
                            "the focus to move on %s (on the way to %s, after %r)" % (key, what, passed[-5:]))
            # A move may pass through a scope on its way to the control:
            # the last node told of is the one that holds the focus.
            self.wait_until(lambda: self.has_state(self.focused(), self.atspi.StateType.FOCUSED), 30,
                            "the focused node to hold the focus")
            node = self.focused()
            if self._matches(node, role, name, contains):
                return node
            passed.append("%s %r" % (self.role_of(node), self.name_of(node)))
        raise Failure("%s is not reachable by %s: the focus went through %r" % (what, key, passed))

    def text_of(self, node):
        try:
            return self.atspi.Text.get_text(node, 0, -1) or ""
        except Exception:
            return ""

    def focus(self, node):
        try:
            self.atspi.Component.grab_focus(node)
        except Exception:
            pass
        self.wait_until(lambda: self.has_state(node, self.atspi.StateType.FOCUSED), 30,
                        "%r to take the keyboard focus" % self.name_of(node))

    def type_into(self, node, text):
        """Focuses an input and types `text` on the keyboard, replacing what
        it held."""
        self.focus_window()
        self.focus(node)
        self.xdotool("key", "--clearmodifiers", "ctrl+a", "BackSpace")
        self.xdotool("type", "--delay", "30", "--clearmodifiers", text)
        self.wait_until(lambda: len(self.text_of(node)) == len(text), 30,
                        "%r to hold the typed text" % self.name_of(node))

    # ------------------------------------------------------------------
    # The tray, as the desktop's panel drives it

    def _session_bus(self):
        import gi

        gi.require_version("Gio", "2.0")
        from gi.repository import Gio

        if getattr(self, "_bus", None) is None:
            self._bus = Gio.DBusConnection.new_for_address_sync(
                self.env["DBUS_SESSION_BUS_ADDRESS"],
                Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
                None, None)
        return self._bus, Gio

    def _call(self, name, path, interface, method, arguments, reply):
        bus, Gio = self._session_bus()
        result = bus.call_sync(name, path, interface, method, arguments,
                               self.glib.VariantType.new(reply) if reply else None,
                               Gio.DBusCallFlags.NONE, 10000, None)
        return result.unpack() if result is not None else None

    def tray_items(self):
        try:
            (items,) = self._call("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                  "org.freedesktop.DBus.Properties", "Get",
                                  self.glib.Variant("(ss)", ("org.kde.StatusNotifierWatcher",
                                                              "RegisteredStatusNotifierItems")), "(v)")
        except Exception:
            return []
        return list(items)

    def tray_menu(self):
        """The program's tray menu: its bus name, the menu's path and the
        entries as (id, label, toggle state)."""
        items = self.tray_items()
        if not items:
            return None
        item = items[-1]
        slash = item.index("/")
        name, path = item[:slash], item[slash:]
        (menu_path,) = self._call(name, path, "org.freedesktop.DBus.Properties", "Get",
                                  self.glib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")), "(v)")
        _revision, layout = self._call(name, menu_path, "com.canonical.dbusmenu", "GetLayout",
                                       self.glib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        entries = []

        def visit(node):
            ident, properties, children = node
            if "label" in properties:
                entries.append((ident, properties["label"].replace("_", ""),
                                properties.get("toggle-state", -1)))
            for child in children:
                visit(child)

        visit(layout)
        return name, menu_path, entries

    def tray_click(self, label, timeout=DEFAULT_TIMEOUT):
        """Clicks the tray menu's entry `label`, as the panel does when a
        person picks it."""
        def entry():
            menu = self.tray_menu()
            if not menu:
                return None
            name, path, entries = menu
            for ident, text, _state in entries:
                if text == label:
                    return name, path, ident
            return None

        name, path, ident = self.wait_until(entry, timeout, "the tray menu's entry %r" % label)
        self._call(name, path, "com.canonical.dbusmenu", "AboutToShow", self.glib.Variant("(i)", (0,)), "(b)")
        self._call(name, path, "com.canonical.dbusmenu", "Event",
                   self.glib.Variant("(isvu)", (ident, "clicked", self.glib.Variant("s", ""), int(time.time()))),
                   None)

    # ------------------------------------------------------------------
    # The desktop's proxy setting (GSettings' keyfile backend)

    def proxy_keyfile(self):
        """The stored desktop proxy setting: {"mode": ..., "http/host": ...}."""
        path = self.path("config", "glib-2.0", "settings", "keyfile")
        parser = configparser.ConfigParser(interpolation=None)
        try:
            parser.read(path, encoding="utf-8")
        except (OSError, configparser.Error):
            return {}
        values = {}
        for section in parser.sections():
            if not section.startswith("system/proxy"):
                continue
            prefix = section[len("system/proxy"):].strip("/")
            for key, value in parser.items(section):
                values[(prefix + "/" if prefix else "") + key] = value
        return values

    # ------------------------------------------------------------------

    def close(self):
        """Ends every process of the session and removes its folder."""
        if self.group is not None:
            for sig in (signal.SIGTERM, signal.SIGKILL):
                try:
                    os.killpg(self.group, sig)
                except ProcessLookupError:
                    break
                deadline = time.monotonic() + 15
                for child in self.children:
                    try:
                        child.wait(timeout=max(0.1, deadline - time.monotonic()))
                    except subprocess.TimeoutExpired:
                        pass
        if not self.keep:
            shutil.rmtree(self.root, ignore_errors=True)
