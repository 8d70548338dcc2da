#!/usr/bin/env python3
"""End-to-end roads through the shipped program, driven only through its
accessibility tree and the keyboard (see README.md).

    e2e.py --build-dir build/sanitize --program-dir build/sanitize/program ROAD...

Roads: first_start, sign_in, connect, quit_restart, proxy_update, node_switch,
language, deep_link, core_setting, shop_keyboard (all when none is named).
Exits 0 when every road passed, 1 when one failed, 77 when the AT-SPI
client (python3-pyatspi) is missing.
"""

import argparse
import glob
import http.server
import importlib.util
import json
import os
import socket
import urllib.request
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
# The lines page's rows and its automatic choice.
CHOICE = ("radio button",)
AUTO_MATCH = "自动匹配当前最快网络"
AUTO_PREFIX = "自动选择："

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


def ephemeral_floor():
    """The lowest port the system hands out for port 0 and outgoing
    connections; a port chosen below it cannot be taken by another test's
    listener or connection between the choice and its use."""
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as ports:
            return int(ports.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 32768


def settable_port():
    """A free port the settings pages accept, below the system's ephemeral
    range."""
    import random

    top = max(20001, min(49151, ephemeral_floor() - 1))
    for _attempt in range(200):
        port = random.randint(20000, top)
        with socket.socket() as probe:
            try:
                probe.bind(("127.0.0.1", port))
            except OSError:
                continue
        return port
    raise AssertionError("no free port between 20000 and %d" % top)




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


class ObservingServer:
    """An HTTP server on 127.0.0.1 that notes which process sent each
    request (the program itself, or the core it runs when the request came
    through the core's mixed port) and answers from `answers`: a path's
    function gives (status, content type, body)."""

    def __init__(self, answers):
        from harness import socket_owner

        self.answers = answers
        self.seen = []
        self.lock = threading.Lock()
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                # The peer waits for the reply: its socket is open now.
                sender = socket_owner(self.client_address[1], outer.port)
                with outer.lock:
                    outer.seen.append((self.path, sender))
                answer = outer.answers.get(self.path)
                status, kind, body = answer() if answer else (404, "text/plain", b"not here\n")
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *_args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def senders(self, path_prefix):
        with self.lock:
            return [sender for path, sender in self.seen if path.startswith(path_prefix)]

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def fetch_direct(url):
    """The body of `url`, fetched without any proxy."""
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    with opener.open(url, timeout=30) as reply:
        return reply.status, reply.headers.get("Content-Type", "application/json"), reply.read()


# A profile in the core's format with one node, for links that add a profile.
LINKED_PROFILE = b"""proxies:
  - {name: "e2e link node", type: socks5, server: 127.0.0.1, port: 9}
proxy-groups:
  - {name: "e2e link", type: select, proxies: ["e2e link node", DIRECT]}
rules:
  - MATCH,e2e link
"""


# ----------------------------------------------------------------------
# Steps shared by the roads


BUTTON = ("push button", "toggle button")


TERMS = "使用前请阅读并同意《服务条款及隐私政策》"
ROOT_BROWSER = "以管理员（root）身份运行时无法使用内置浏览器，请在系统浏览器中打开"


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
    # To the registration and back by its "马上登录" link.
    s.press_named(BUTTON + ("link",), "立即注册")
    s.press_named("link", "马上登录")
    s.wait_gone("link", "马上登录")
    email = s.wait_for("text", EMAIL_LABEL)
    # The terms open in the in-app browser. Run as root with the engine's
    # sandbox on, the engine would take the whole client down: the page says
    # why instead and offers the system browser.
    s.press_named("link", TERMS)
    close = s.wait_for(BUTTON, "close")
    if os.geteuid() == 0:
        s.wait_for("label", ROOT_BROWSER)
        s.wait_for(BUTTON, "在系统浏览器中打开")
    s.press(close)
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

    mixed_port = settable_port()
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

    connect_system_proxy(s, connect, mixed_port)

    server = LoopbackServer("/e2e-through-the-core")
    try:
        s.wait_until(lambda: through_mixed_port(s, mixed_port, server.url), 60, "a request through the mixed port")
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
    # Control + W puts the window away into the tray, which still ends the
    # program.
    s.focus_window()
    s.xdotool("key", "--clearmodifiers", "ctrl+w")
    s.wait_until(lambda: not s.visible_windows(), 30, "the window to go into the tray")
    s.tray_click(s.texts["exit"])
    check(s.wait_program_exit() == 0, "the second run did not end cleanly\n" + s.tail())
    s.check_no_core_left()
    s.check_clean_output()


def connect_system_proxy(s, connect, mixed_port):
    """Presses the connect control and waits until the desktop proxy names
    the mixed port."""
    s.press(connect)
    s.wait_for(BUTTON, s.texts["connected"], timeout=120)
    s.note_core()

    def proxy_set():
        values = s.proxy_keyfile()
        return values.get("mode") == "'manual'" and values.get("http/host") == "'127.0.0.1'" and \
            values.get("http/port") == str(mixed_port)

    s.wait_until(proxy_set, 60, "the desktop proxy to name the mixed port 127.0.0.1:%d" % mixed_port)


def through_mixed_port(s, port, url):
    """Whether a request to `url` through 127.0.0.1:`port` is answered 200."""
    done = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "10",
                           "--noproxy", "", "-x", "http://127.0.0.1:%d" % port, url],
                          env=s.env, capture_output=True, text=True)
    return done.returncode == 0 and done.stdout == "200"


def install_link(url):
    """A link of the program's own scheme that offers the profile at `url`."""
    from urllib.parse import quote

    return "tandrel://install-config?url=" + quote(url, safe="")


def stored_profile_urls(s):
    return [row[0] for row in s.read_database("SELECT url FROM profiles")]


def accept_linked_profile(s, url, server, path):
    """The running client asks before it adds the profile a link offers;
    agreeing downloads it and stores it."""
    s.wait_for(None, s.texts["addProfile"], timeout=120)
    s.press(s.wait_for("push button", s.texts["confirm"]))
    s.wait_until(lambda: server.senders(path), 120, "the linked profile's download")
    s.wait_until(lambda: url in stored_profile_urls(s), 60, "the linked profile to be stored")


def road_proxy_update(s):
    mixed_port = settable_port()
    # In the offline world every address is 127.0.0.1, which always goes
    # direct. Here the address checks and a profile are served under the
    # name "localhost" by a server that sees which process asks: while the
    # proxy runs, it must be the core, which forwards from its mixed port.
    answers = {"/e2e-proxied.yaml": lambda: (200, "text/yaml", LINKED_PROFILE)}
    observer = ObservingServer(answers)
    try:
        def through_observer(endpoints):
            lookups = []
            for index, service in enumerate(endpoints["ipLookup"]):
                path = "/ip/%d" % index
                answers[path] = (lambda url: lambda: fetch_direct(url))(service["url"])
                lookups.append(dict(service, url="http://localhost:%d%s" % (observer.port, path)))
            endpoints["ipLookup"] = lookups

        s.rewrite_endpoints(through_observer)
        s.write_preferences({"patchTandrelConfig": {"mixed-port": mixed_port}})
        s.start_program()
        connect = wait_home(s)
        s.wait_until(lambda: node_chosen(s), 180, "a chosen node on the home page")
        # Before the connect, the client asks itself.
        # (A sender is unknown when it gave up before it was seen: the
        # client asks several services and takes the first answer.)
        s.wait_until(lambda: "Brisel" in observer.senders("/ip/"), 120, "the start's address check")
        check("OmbrixCore" not in observer.senders("/ip/"),
              "the address check before the connect came from %r" % observer.senders("/ip/"))

        connect_system_proxy(s, connect, mixed_port)
        s.wait_until(lambda: "OmbrixCore" in observer.senders("/ip/"), 120,
                     "an address check through the core's mixed port")

        # A profile offered by a link while the proxy runs is fetched
        # through the core too.
        url = "http://localhost:%d/e2e-proxied.yaml" % observer.port
        second = s.start_second(install_link(url))
        check(s.wait_exit(second, "the second start") == 0, "the second start did not hand its link over")
        accept_linked_profile(s, url, observer, "/e2e-proxied.yaml")
        senders = observer.senders("/e2e-proxied.yaml")
        check("OmbrixCore" in senders and "Brisel" not in senders, "the profile was fetched by %r, not through the core" % senders)
    finally:
        observer.close()


def node_line(s):
    for node in s.find_all("label"):
        if s.description_of(node) == NODE_CAPTION:
            return s.name_of(node)
    return None


def open_lines_page(s):
    line = node_line(s)
    s.press_named("push button", NODE_CAPTION + " " + line)
    # The page's title is what a screen reader hears first.
    s.wait_for("heading", "节点选择")
    return s.wait_for(CHOICE, AUTO_MATCH)


def stored_selections(s):
    """The selections the current profiles store, as {group: node}."""
    selections = {}
    for (text,) in s.read_database("SELECT selected_map FROM profiles"):
        try:
            selections.update(json.loads(text or "{}"))
        except ValueError:
            continue
    return selections


def road_node_switch(s):
    s.start_program()
    wait_home(s)
    s.wait_until(lambda: node_chosen(s), 180, "a chosen node on the home page")
    before = node_line(s)
    open_lines_page(s)
    nodes = set(s.announce["nodes"])

    def another():
        for row in s.find_all(CHOICE):
            name = s.name_of(row)
            if name in nodes and name != before:
                return row
        return None

    row = s.wait_until(another, 60, "a node row other than %r" % before)
    chosen = s.name_of(row)
    s.press(row)
    # The page closes; home names the choice, and the profile stores it
    # for the core's next start.
    s.wait_until(lambda: node_line(s) == chosen, 60, "the home page to name %r" % chosen)
    s.wait_until(lambda: stored_selections(s).get("GLOBAL") == chosen, 60,
                 "the choice of %r to be stored (%r)" % (chosen, stored_selections(s)))

    # Automatic selection: the fastest node, and home says it is automatic.
    auto = open_lines_page(s)
    s.press(auto)
    s.wait_until(lambda: (node_line(s) or "").startswith(AUTO_PREFIX), 120, "home to name an automatic choice")
    picked = node_line(s)[len(AUTO_PREFIX):]
    check(picked in nodes, "the automatic choice %r is not a node" % picked)
    s.wait_until(lambda: stored_selections(s).get("GLOBAL") == picked, 60,
                 "the automatic choice %r to be stored (%r)" % (picked, stored_selections(s)))


def road_deep_link(s):
    answers = {path: (lambda: (200, "text/yaml", LINKED_PROFILE)) for path in ("/e2e-opened.yaml",
                                                                                 "/e2e-second.yaml")}
    server = ObservingServer(answers)
    try:
        s.start_program()
        wait_home(s)

        def handler():
            done = subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/tandrel"], env=s.env,
                                  capture_output=True, text=True)
            return done.returncode == 0 and done.stdout.strip().endswith(".desktop")

        # Every start registers the scheme's handler in the private XDG
        # folders; the desktop then opens a link with the program.
        s.wait_until(handler, 60, "the URL scheme's handler to be registered")
        url = "http://127.0.0.1:%d/e2e-opened.yaml" % server.port
        opener = s._spawn(["xdg-open", install_link(url)], s.program_env(), stdout=subprocess.DEVNULL)
        check(s.wait_exit(opener, "xdg-open") == 0, "xdg-open failed")
        accept_linked_profile(s, url, server, "/e2e-opened.yaml")

        s.tray_click(s.texts["exit"])
        check(s.wait_program_exit() == 0, "the program did not end cleanly\n" + s.tail())

        # A second start with a link while the first is still starting:
        # the first takes the link and acts on it once it is up.
        def socket_identity():
            path = s.handover_socket()
            try:
                return os.stat(path).st_ino if path else None
            except OSError:
                return None

        before = socket_identity()
        s.start_program()
        s.wait_until(lambda: socket_identity() not in (None, before), 60, "the new client's hand-over socket")
        url = "http://127.0.0.1:%d/e2e-second.yaml" % server.port
        second = s.start_second(install_link(url))
        check(s.wait_exit(second, "the second start") == 0, "the second start did not hand its link over")
        check(s.program.poll() is None, "the first client ended")
        wait_home(s)
        accept_linked_profile(s, url, server, "/e2e-second.yaml")
    finally:
        server.close()


def road_core_setting(s):
    first, second = settable_port(), settable_port()
    while second == first:
        second = settable_port()
    s.write_preferences({"patchTandrelConfig": {"mixed-port": first}})
    s.start_program()
    connect = wait_home(s)
    s.wait_until(lambda: node_chosen(s), 180, "a chosen node on the home page")
    connect_system_proxy(s, connect, first)
    server = LoopbackServer("/e2e-core-setting")
    try:
        s.wait_until(lambda: through_mixed_port(s, first, server.url), 60, "a request through the first port")
        # The tools page's basic settings: the mixed port, changed while the
        # core runs.
        open_personal_page(s, GUEST_KIND)
        s.press_named(BUTTON, TOOLS_TILE)
        s.press_named(("push button", "list item"), s.texts["basicConfig"])
        s.press_named(("push button", "list item"), s.texts["port"])
        field = s.wait_for("text", s.texts["mixedPort"])
        s.type_into(field, str(second))
        s.press(s.wait_for("push button", s.texts["submit"]))
        s.wait_until(lambda: s.read_preferences().get("patchTandrelConfig", {}).get("mixed-port") == second, 60,
                     "the new port to be stored")
        # The running core listens on the new port, and the desktop follows.
        s.wait_until(lambda: through_mixed_port(s, second, server.url), 60,
                     "a request through the new port %d" % second)
        s.wait_until(lambda: s.proxy_keyfile().get("http/port") == str(second), 60,
                     "the desktop proxy to name the new port")
        check(not through_mixed_port(s, first, server.url), "the core still listens on the old port")
    finally:
        server.close()


# The shop: a level tab, a plan of that level (its period), a coupon for
# that plan and the pay button, all by keyboard.
NOTICE_CLOSE = "close notice"
RENEW = "续费会员"
SHOP_TITLE = "成为会员"
LEVEL_TAB = "高级VIP"
PLAN = "VIP月付 ¥ 25.00"
PLAN_ID = "21"
COUPON_FIELD = "请输入优惠券码"
COUPON = "VIPHALF"
COUPON_CHECK = "校验"
COUPON_REMOVE = "移除"
PAY = "确认付款"
PAID_AMOUNT = "12.50"
PURCHASE_ROUTE = "/user/payment/purchase"
STATUS_ROUTE = "/payment/status"


def road_shop_keyboard(s):
    CHECKED = s.atspi.StateType.CHECKED
    SELECTED = s.atspi.StateType.SELECTED
    s.start_program()
    wait_home(s)
    s.focus_window()
    # The day's notice opens over home on the first start: it holds the
    # focus, its close button is in its Tab chain, and Escape closes it.
    notice = s.wait_for("dialog")
    s.wait_for(BUTTON, NOTICE_CLOSE, root=notice)
    s.tab_to(BUTTON, NOTICE_CLOSE)
    s.key("Escape")
    s.wait_until(lambda: s.find("dialog") is None, 30, "the notice to close on Escape")
    # Home -> the shop by its renewal button.
    s.tab_to(BUTTON, RENEW)
    s.key("Return")
    s.wait_for("heading", SHOP_TITLE)
    s.wait_for("page tab", LEVEL_TAB)
    # The level: a tab, chosen with Space.
    tab = s.tab_to("page tab", LEVEL_TAB)
    s.key("space")
    s.wait_until(lambda: s.has_state(s.find("page tab", LEVEL_TAB), SELECTED), 30,
                 "the tab %r to be chosen" % LEVEL_TAB)
    check(s.has_state(tab, s.atspi.StateType.FOCUSED), "the chosen tab lost the keyboard focus")
    # The period: one of the level's plans, chosen with Space.
    plan = s.tab_to("radio button", PLAN)
    s.key("space")
    s.wait_until(lambda: s.has_state(s.find("radio button", PLAN), CHECKED), 30, "the plan %r to be chosen" % PLAN)
    check(s.has_state(plan, s.atspi.StateType.FOCUSED), "the chosen plan lost the keyboard focus")
    # The coupon: typed into its field, then checked with its button.
    s.tab_to("text", COUPON_FIELD)
    s.xdotool("type", "--delay", "30", "--clearmodifiers", COUPON)
    field = s.focused()
    s.wait_until(lambda: s.text_of(field) == COUPON, 30, "the coupon field to hold %r" % COUPON)
    s.tab_to(BUTTON, COUPON_CHECK)
    s.key("Return")

    def coupon_checked():
        return [form for form in s.received_forms("/user/coupon_check")
                if form["fields"].get("coupon") == COUPON and form["fields"].get("shop") == PLAN_ID]

    s.wait_until(coupon_checked, 60, "the backend to receive the coupon %r for plan %s" % (COUPON, PLAN_ID))
    # Applied: its button now removes it.
    s.wait_for(BUTTON, COUPON_REMOVE)
    # The order: plan, coupon and the reduced amount reach the backend.
    s.tab_to(BUTTON, PAY)
    s.key("Return")

    def ordered():
        for form in s.received_forms(PURCHASE_ROUTE):
            fields = form["fields"]
            if fields.get("shopid") == PLAN_ID and fields.get("coupon") == COUPON:
                return form
        return None

    order = s.wait_until(ordered, 60, "the order to reach the backend (%r)" % s.received_forms(PURCHASE_ROUTE))
    check(order["fields"].get("amount") == PAID_AMOUNT and order["query"].get("type") == "alipay",
          "the order is not the chosen one: %r" % order)
    # The payment page opens in the in-app browser (as root its engine stays
    # off and the page says so); its title bar hands the address to the
    # system browser.
    outside = s.wait_for(BUTTON, s.texts["externalLink"])
    if os.geteuid() == 0:
        s.wait_for("label", ROOT_BROWSER)
    check(s.has_state(outside, s.atspi.StateType.FOCUSABLE), "the system browser button takes no focus")
    s.tab_to(BUTTON, s.texts["externalLink"])
    s.key("Return")
    backend = s.announce["backend"]
    opened = s.wait_until(lambda: [url for url in s.outside_opens() if url.startswith(backend + "/pay/")], 60,
                          "the payment address to be handed to the system browser (%r)" % s.outside_opens())
    from urllib.parse import urlparse

    pid = urlparse(opened[0]).path.rsplit("/", 1)[1]
    # Closing the payment page asks the backend for the order's status.
    s.tab_to(BUTTON, "close")
    s.key("Return")
    s.wait_until(lambda: [form for form in s.received_forms(STATUS_ROUTE) if form["query"].get("pid") == pid], 60,
                 "the status of order %s to be asked (%r)" % (pid, s.received_forms(STATUS_ROUTE)))
    s.wait_for(BUTTON, PAY)


def tray_labels(s):
    menu = s.tray_menu()
    return [label for _ident, label, _state in menu[2]] if menu else []


def tray_toggle(s, label):
    menu = s.tray_menu()
    for _ident, text, state in (menu[2] if menu else []):
        if text == label:
            return state
    return None


def road_language(s):
    from harness import Catalogue

    # This edition has no language choice of its own: the account pages are
    # Chinese, and the general client's language setting is not among its
    # pages. The saved language is what a restored backup or an earlier
    # version leaves; each start must show it in the tools page's rows and
    # in the tray menu, and a switch of the tray's own start-at-log-on row
    # must show in the menu at once.
    for locale in ("ja", "ru", "zh_CN"):
        texts = Catalogue(s.source_dir, locale)
        # The connect control's name and the menus follow the language.
        s.texts = texts
        stored = s.read_preferences() if s.program_runs else {}
        stored.setdefault("appSettingProps", {})["locale"] = locale
        s.write_preferences(stored)
        s.start_program()
        wait_home(s)
        s.wait_until(lambda: texts["exit"] in tray_labels(s) and texts["show"] in tray_labels(s), 60,
                     "the tray menu in %s (%r)" % (locale, tray_labels(s)))
        open_personal_page(s, GUEST_KIND)
        s.press_named(BUTTON, TOOLS_TILE)
        s.wait_for(("push button", "list item"), texts["basicConfig"])
        if locale == "zh_CN":
            before = tray_toggle(s, texts["autoLaunch"])
            s.tray_click(texts["autoLaunch"])
            s.wait_until(lambda: tray_toggle(s, texts["autoLaunch"]) not in (before, None), 60,
                         "the tray's start-at-log-on row to follow its switch")
            s.wait_until(lambda: glob.glob(s.path("config", "autostart", "*.desktop")), 60,
                         "the start-at-log-on entry")
        s.tray_click(texts["exit"])
        check(s.wait_program_exit() == 0, "the program did not end cleanly in %s\n%s" % (locale, s.tail()))
        s.check_clean_output()


ROADS = {
    "first_start": road_first_start,
    "sign_in": road_sign_in,
    "connect": road_connect,
    "quit_restart": road_quit_restart,
    "proxy_update": road_proxy_update,
    "node_switch": road_node_switch,
    "language": road_language,
    "deep_link": road_deep_link,
    "core_setting": road_core_setting,
    "shop_keyboard": road_shop_keyboard,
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
