#!/usr/bin/env python3
"""End-to-end roads through the shipped program, driven only through its
accessibility tree and the keyboard (see README.md).

    e2e.py --build-dir build/sanitize --program-dir build/sanitize/program ROAD...

Roads: first_start, sign_in, connect, quit_restart (all when none is named).
Exits 0 when every road passed, 1 when one failed, 77 when the AT-SPI
client (python3-pyatspi) is missing.
"""

import argparse
import http.server
import importlib.util
import os
import socket
import subprocess
import sys
import threading
import traceback

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))

# The account layer's own texts (fixed, in Chinese).
PHASE_START = "初始化中..."
PHASE_TEXTS = ("初始化中...", "正在解析域名...", "正在检查登录状态...", "完成")
NODE_CAPTION = "已选节点"
NO_NODE = "未选中节点"
GUEST_KIND = "游客账号"
EMAIL_KIND = "邮箱账号"
LOGIN = "登录"
EMAIL_LABEL = "邮箱"
# The title bar's way to the personal page is named as that page.
PERSONAL = "个人中心"
PASSWORD_HINT = "请输入密码"
TOOLS_TILE = "工具"

# The stand-in backend's account and its refusal.
EMAIL = "valid@brisel.test"
PASSWORD = "Valid-2026!"
WRONG_PASSWORD = "Wrong-2026!"
REFUSED = "邮箱或密码错误"
VALID_TRAFFIC = "87.5GB"


def check(condition, message):
    if not condition:
        from harness import Failure

        raise Failure(message)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class LoopbackServer:
    """A plain HTTP server on 127.0.0.1 that counts the requests for its
    one path."""

    def __init__(self, path):
        self.path = path
        self.hits = 0
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                if self.path == outer.path:
                    outer.hits += 1
                    body = b"e2e loopback\n"
                    self.send_response(200)
                else:
                    body = b"not here\n"
                    self.send_response(404)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *_args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    @property
    def url(self):
        return "http://127.0.0.1:%d%s" % (self.server.server_address[1], self.path)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


# ----------------------------------------------------------------------
# Steps shared by the roads


BUTTON = ("push button", "toggle button")


def wait_home(s, timeout=180):
    """The signed-in home page: its connect control and its menu."""
    connect = s.wait_for(BUTTON, s.texts["disconnected"], timeout=timeout)
    s.wait_for(BUTTON, PERSONAL, timeout=timeout)
    return connect


def open_personal_page(s, kind):
    s.press_named(BUTTON, PERSONAL)
    return s.wait_for("label", kind)


def road_first_start(s):
    # A settings document that has not accepted the terms of use yet.
    s.write_preferences({"appSettingProps": {"disclaimerAccepted": False}})
    s.start_program()
    # The splash is the first screen; the disclaimer asks over it before
    # the start-up goes on.
    s.wait_for(None, s.texts["disclaimer"], timeout=120)
    s.wait_for("label", PHASE_START)
    s.wait_for("push button", s.texts["exit"])
    agree = s.wait_for("push button", s.texts["agree"])
    s.press(agree)
    s.wait_gone("push button", s.texts["agree"])
    # The splash signs in as a device account and opens home alone.
    wait_home(s)
    check(not any(s.find("label", text) for text in PHASE_TEXTS), "the splash page stayed below the home page")
    s.wait_until(lambda: s.read_preferences().get("appSettingProps", {}).get("disclaimerAccepted") is True,
                 60, "the accepted disclaimer to be stored")
    # A guest: the personal page names the device account.
    open_personal_page(s, GUEST_KIND)
    s.wait_for(BUTTON, LOGIN)


def road_sign_in(s):
    s.start_program()
    wait_home(s)
    # Personal page -> the guest hint -> the login page.
    open_personal_page(s, GUEST_KIND)
    s.press_named(BUTTON, LOGIN)
    s.wait_for(BUTTON, "绑定邮箱")
    s.press_named(BUTTON, LOGIN)
    email = s.wait_for("text", EMAIL_LABEL)
    password = s.wait_for("password text", description=PASSWORD_HINT)
    s.type_into(email, EMAIL)
    s.type_into(password, WRONG_PASSWORD)
    button = s.wait_for(BUTTON, LOGIN)
    s.press(button)
    # The refusal is shown as text a screen reader reads; the form stays.
    s.wait_for(None, REFUSED)
    check(s.text_of(email) == EMAIL, "the e-mail was lost after the refusal: %r" % s.text_of(email))
    s.type_into(password, PASSWORD)
    s.press(button)
    # Home alone, with the account's own plan.
    s.wait_for("label", VALID_TRAFFIC, timeout=120)
    wait_home(s)
    check(s.find("text", EMAIL_LABEL) is None, "the login page stayed")
    open_personal_page(s, EMAIL_KIND)


def road_connect(s):
    from harness import Failure

    mixed_port = free_port()
    # The user's own desktop proxy setting, which a disconnect gives back.
    for schema, key, value in (("org.gnome.system.proxy", "mode", "none"),
                               ("org.gnome.system.proxy.http", "host", "proxy.corp.example"),
                               ("org.gnome.system.proxy.http", "port", "3128")):
        done = subprocess.run(["gsettings", "set", schema, key, value], env=s.env, capture_output=True, text=True)
        check(done.returncode == 0, "gsettings set failed: " + done.stderr)
    own = desktop_proxy(s)
    check(s.proxy_keyfile().get("http/host") == "'proxy.corp.example'",
          "the keyfile does not hold the own setting: %r" % s.proxy_keyfile())
    s.write_preferences({"patchTandrelConfig": {"mixed-port": mixed_port}})
    s.start_program()
    connect = wait_home(s)
    # The account's subscription comes in and a node is chosen.
    s.wait_until(lambda: node_chosen(s), 180, "a chosen node on the home page")
    check(desktop_proxy(s) == own, "the desktop proxy changed before connecting: %r" % desktop_proxy(s))

    s.press(connect)
    s.wait_for(BUTTON, s.texts["connected"], timeout=120)
    s.note_core()

    def proxy_set():
        values = s.proxy_keyfile()
        return values.get("mode") == "'manual'" and values.get("http/host") == "'127.0.0.1'" and \
            values.get("http/port") == str(mixed_port)

    s.wait_until(proxy_set, 60, "the desktop proxy to name the mixed port 127.0.0.1:%d" % mixed_port)

    server = LoopbackServer("/e2e-through-the-core")
    try:
        def fetched():
            done = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "10",
                                   "--noproxy", "", "-x", "http://127.0.0.1:%d" % mixed_port, server.url],
                                  env=s.env, capture_output=True, text=True)
            return done.returncode == 0 and done.stdout == "200"

        s.wait_until(fetched, 60, "a request through the mixed port")
        check(server.hits >= 1, "the loopback server saw no request")
    finally:
        server.close()

    s.press(s.wait_for(BUTTON, s.texts["connected"]))
    s.wait_for(BUTTON, s.texts["disconnected"], timeout=60)
    try:
        s.wait_until(lambda: desktop_proxy(s) == own, 60, "the own desktop proxy setting to come back")
    except Failure:
        raise Failure("the desktop proxy is %r, not %r" % (desktop_proxy(s), own))


PROXY_KEYS = [("org.gnome.system.proxy", key) for key in ("mode", "autoconfig-url", "ignore-hosts")] + \
    [("org.gnome.system.proxy." + kind, key) for kind in ("http", "https", "socks") for key in ("host", "port")]


def desktop_proxy(s):
    """The desktop proxy setting as GSettings reads it (stored or default)."""
    values = {}
    for schema, key in PROXY_KEYS:
        done = subprocess.run(["gsettings", "get", schema, key], env=s.env, capture_output=True, text=True)
        check(done.returncode == 0, "gsettings get failed: " + done.stderr)
        values[schema + " " + key] = done.stdout.strip()
    return values


def node_chosen(s):
    """The home page's node line names a node."""
    for node in s.find_all("label"):
        if s.description_of(node) == NODE_CAPTION:
            return s.name_of(node) not in ("", NO_NODE)
    return False


def open_basic_settings(s):
    open_personal_page(s, GUEST_KIND)
    s.press_named(BUTTON, TOOLS_TILE)
    s.press_named(("push button", "list item"), s.texts["basicConfig"])
    return s.wait_for("check box", s.texts["unifiedDelay"])


def road_quit_restart(s):
    s.start_program()
    wait_home(s)
    s.wait_until(s.note_core, 60, "the core process")
    switch = open_basic_settings(s)
    on = s.has_state(switch, s.atspi.StateType.CHECKED)
    s.press(switch)
    s.wait_until(lambda: s.has_state(s.find("check box", s.texts["unifiedDelay"]), s.atspi.StateType.CHECKED) != on,
                 30, "the switch to change")
    # Quit at once from the tray menu, as the panel offers it: the settings
    # are written a moment after a change, and the exit writes a save that
    # is still waiting.
    s.tray_click(s.texts["exit"])
    status = s.wait_program_exit()
    check(status == 0, "the program ended with status %s\n%s" % (status, s.tail()))
    s.check_no_core_left()
    s.check_clean_output()

    # Again in the same home: signed in still, the setting as it was left.
    s.start_program()
    wait_home(s)
    s.wait_until(s.note_core, 60, "the core process")
    switch = open_basic_settings(s)
    check(s.has_state(switch, s.atspi.StateType.CHECKED) != on, "the changed setting did not survive the restart")
    s.tray_click(s.texts["exit"])
    check(s.wait_program_exit() == 0, "the second run did not end cleanly\n" + s.tail())
    s.check_no_core_left()
    s.check_clean_output()


ROADS = {
    "first_start": road_first_start,
    "sign_in": road_sign_in,
    "connect": road_connect,
    "quit_restart": road_quit_restart,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--program-dir", required=True)
    parser.add_argument("--standin", help="BriselNetStandin (by default in the build folder)")
    parser.add_argument("--source-dir", default=os.path.dirname(os.path.dirname(HERE)))
    parser.add_argument("--keep", action="store_true", help="keep the session's folder")
    parser.add_argument("roads", nargs="*", help="of: " + ", ".join(sorted(ROADS)))
    arguments = parser.parse_args()
    unknown = [name for name in arguments.roads if name not in ROADS]
    if unknown:
        parser.error("no such road: " + ", ".join(unknown))
    if importlib.util.find_spec("pyatspi") is None:
        print("e2e: skipped: the AT-SPI client python3-pyatspi is not installed (scripts/setup installs it)")
        return SKIP
    roads = arguments.roads or sorted(ROADS)
    if len(roads) > 1:
        # The AT-SPI client binds to one accessibility bus for the life of
        # its process: one process per road.
        failed = 0
        for name in roads:
            argv = [sys.executable, os.path.abspath(__file__), "--build-dir", arguments.build_dir,
                    "--program-dir", arguments.program_dir, "--source-dir", arguments.source_dir]
            if arguments.standin:
                argv += ["--standin", arguments.standin]
            if arguments.keep:
                argv.append("--keep")
            failed += subprocess.run(argv + [name]).returncode != 0
        return 1 if failed else 0
    name = roads[0]
    sys.path.insert(0, HERE)
    from harness import Session

    session = Session(arguments.build_dir, arguments.program_dir, arguments.source_dir, keep=arguments.keep,
                      standin=arguments.standin)
    print("e2e: road %s (session %s)" % (name, session.root), flush=True)
    try:
        session.start_world()
        ROADS[name](session)
        print("e2e: road %s passed" % name, flush=True)
        return 0
    except Exception:
        print("e2e: road %s FAILED" % name, flush=True)
        traceback.print_exc()
        output = session.tail(150)
        if output:
            print("--- the program's last output ---\n" + output, flush=True)
        return 1
    finally:
        session.close()

if __name__ == "__main__":
    sys.exit(main())
