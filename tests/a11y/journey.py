"""Registration -> home (under an update dialog) -> start -> connected -> settings -> the log
-> sign out -> the e-mail code form, driven through AT-SPI, with Orca listening.

Buttons are pressed with their accessible "Press" action (what a screen reader's activate
sends); text goes in with synthetic keys after a click on the field, and rows and badges are
pressed from the keyboard. The journey fails on any control of a visited screen that has no
accessible name, on a control announced as enabled while it is disabled or busy, and on any
control under an open dialog that a screen reader can still reach.

Two ears listen. Orca, Debian's screen reader, says what a blind user hears: its speech is
written to a file (tests/a11y/narvex_speech.py), and every change, screen and field is checked
there. Our own listener catches what Orca cannot show: it reads the bus as greedily as a reader
may, so that the app's answers to every event are tried, and it sees what was told to the bus
(a control without a name, the items a closed dialog gives back). Where both hear, they agree:
the listener counts as heard only what Orca speaks (a notification that shows; an alert that
shows is not spoken).
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import uuid

import pyatspi
from gi.repository import GLib

APP = sys.argv[1]
CONTROL_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_ENTRY, pyatspi.ROLE_TEXT,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SLIDER, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_LINK,
    pyatspi.ROLE_MENU_ITEM,
    # Not controls, but announced by name when they appear.
    pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT, pyatspi.ROLE_NOTIFICATION,
}
# What Orca says for a field it cannot type into: no field of the app may be read so.
READ_ONLY = "只读"
# A description made of English words only: a test handle, not something to read to the user.
ENGLISH = re.compile(r"^[A-Za-z][A-Za-z ]*$")
# What a screen reader hears must follow what it was told within this time.
HEARD_WITHIN = 2.0
failures = []


current_app = None
current_proc = None


def fail(message):
    print("a11y: FAIL: " + message, flush=True)
    if current_app is not None:
        print("a11y: what the screen reader sees now:")
        for node in nodes(current_app):
            print("  %s %r %r" % (node.role_name, node.name, node.description))
    raise SystemExit(1)


def alive():
    """The app must live through everything a screen reader asks of it."""
    if current_proc is not None and current_proc.poll() is not None:
        fail("the app ended with status %d" % current_proc.returncode)


class Ear:
    """What a screen reader listening on the bus does with the app's events: it reads the role
    and name of every new child and of everything that shows (as Orca does), and keeps what it
    would speak: the focus as it moves, and alerts as they show. `greedy` asks for everything
    (role, name, description, states, children) of every event's source instead."""

    def __init__(self):
        self.heard = []  # (time, "focus" or "notification", role name, name, showing)
        self.shown = []  # (time, role name, name): everything told as showing again
        self.events = 0
        self.greedy = False
        pyatspi.Registry.registerEventListener(
            self.on_event, "object:children-changed", "object:state-changed:showing",
            "object:state-changed:focused", "object:property-change:accessible-name")

    def on_event(self, event):
        self.events += 1
        try:
            source = event.source
            if event.type.startswith("object:children-changed"):
                child = event.any_data
                if child is not None:
                    self.read(child)
                return
            role, name = self.read(source)
            if event.type == "object:state-changed:focused" and event.detail1 == 1:
                showing = source.getState().contains(pyatspi.STATE_SHOWING)
                self.heard.append((time.monotonic(), "focus", role, name, showing))
            elif event.type == "object:state-changed:showing" and event.detail1 == 1:
                self.shown.append((time.monotonic(), role, name))
                # What Orca speaks as it shows: a notification (an alert it does not).
                if role == "notification":
                    self.heard.append((time.monotonic(), "notification", role, name, True))
            if self.greedy:
                self.read_everything(source)
        except Exception:
            pass  # a source gone before it was read: a screen reader shrugs too

    def read(self, node):
        role, name = node.getRoleName(), node.name
        if self.greedy:
            self.read_everything(node)
        return role, name

    @staticmethod
    def read_everything(node):
        try:
            node.description
            node.getState()
            for i in range(node.childCount):
                child = node.getChildAtIndex(i)
                if child is not None:
                    child.getRoleName()
                    child.name
        except Exception:
            pass

    def mark(self):
        pump()
        return time.monotonic()

    def expect(self, what, text, since, kinds=("focus", "notification"), match=None):
        """`text` (or an entry `match` accepts) is heard within HEARD_WITHIN of `since`."""
        deadline = since + HEARD_WITHIN
        while True:
            pump()
            for entry in self.heard:
                if entry[0] >= since and entry[1] in kinds and (
                        entry[3] == text if match is None else match(entry)):
                    return entry
            if time.monotonic() > deadline:
                break
            time.sleep(0.02)
        alive()
        failures.append("%s: %r not heard within %.0f s (heard: %r)" % (
            what, text, HEARD_WITHIN,
            [(e[1], e[3]) for e in self.heard if e[0] >= since]))
        return None

    def focus(self):
        """The last focus a screen reader was told of, as (name, role, showing)."""
        pump()
        for entry in reversed(self.heard):
            if entry[1] == "focus":
                return entry[3], entry[2], entry[4]
        return None


ear = None


class Orca:
    """What Orca says, line by line as its speech server writes it: (time, text), the time on
    the same monotonic clock as ours."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.said = []

    def read(self):
        with open(self.path, "rb") as speech:
            speech.seek(self.offset)
            data = speech.read()
        end = data.rfind(b"\n")
        if end < 0:
            return
        self.offset += end + 1
        for line in data[:end].decode("utf-8").split("\n"):
            when, _, text = line.partition("\t")
            self.said.append((float(when), text))

    def since(self, since):
        self.read()
        return [text for when, text in self.said if when >= since]

    def expect(self, what, text, since, match=None, by=None):
        """Orca says something holding `text` (or that `match` accepts) after `since` and
        within HEARD_WITHIN of `by` (of `since` unless given); returns what it said."""
        deadline = (since if by is None else by) + HEARD_WITHIN
        while True:
            for said in self.since(since):
                if (text in said) if match is None else match(said):
                    return said
            if time.monotonic() > deadline:
                break
            time.sleep(0.02)
        alive()
        failures.append("%s: Orca did not say %r within %.0f s (it said: %r)"
                        % (what, text, HEARD_WITHIN, self.since(since)))
        return None

    def introduced(self, what, title, since):
        """A screen that opens is named first: Orca says its title before, or with, the first
        control it reads there, and the focus it reads is a named control."""
        said = self.expect(what, title, since)
        if said is None:
            return
        before = self.since(since)
        first = next(i for i, text in enumerate(before) if title in text)
        for text in before[:first]:
            # A window coming forward is named first; an announcement may come between.
            if not text.startswith(NOTIFICATION) and not text.endswith(FRAME + "."):
                failures.append("%s: Orca said %r before the screen's name %r"
                                % (what, text, title))
                break
        if said.rstrip(".") == title + " " + PANEL:
            # The pane itself took the focus: wait for the control it hands it to.
            self.expect(what + ", the focus handed on", None, since,
                        match=lambda text: text != said and not text.startswith(NOTIFICATION))

    def quiet(self):
        """The moment Orca has said what it had to say (nothing new for a quarter second):
        what it says after this follows what the journey does next."""
        deadline = time.monotonic() + 3
        last = len(self.since(0))
        still = time.monotonic()
        while time.monotonic() < deadline and time.monotonic() - still < 0.25:
            time.sleep(0.05)
            now = len(self.since(0))
            if now != last:
                last, still = now, time.monotonic()
        return ear.mark()

    def ready(self):
        wait_for("Orca to start", lambda: self.since(0), 60)


class NoOrca(Orca):
    """Where Orca does not listen (the sanitizer build, whose slower app would miss its
    times): our own listener alone."""

    def __init__(self):
        super().__init__(None)

    def since(self, since):
        return []

    def expect(self, what, text, since, match=None, by=None):
        return None

    def introduced(self, what, title, since):
        pass

    def quiet(self):
        return ear.mark()

    def ready(self):
        pass


orca = None
# Orca's words, in the locale it runs in.
NOTIFICATION = "通知"
PANEL = "面板"
FRAME = "框架"


def heard(what, text, since):
    """Both ears hear `text` announced within HEARD_WITHIN of `since`; Orca within HEARD_WITHIN
    of the announcement reaching the bus, where our listener saw it later than `since` (a
    state the journey waited for before it looked)."""
    entry = ear.expect(what, text, since, kinds=("notification",))
    orca.expect(what, text, since, by=max(since, entry[0]) if entry else since)


def pump():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(what, predicate, timeout=15.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        pump()
        result = predicate()
        if result:
            return result
        alive()
        time.sleep(0.1)
    fail("timed out waiting for " + what)


def find_app(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


class Node:
    """One showing node as the walk read it, so that later reads do not touch the bus again."""

    def __init__(self, acc, role, role_name, name, description, state):
        self.acc, self.role, self.role_name = acc, role, role_name
        self.name, self.description, self.state = name, description, state


def walk(node, out):
    """Every showing node below `node`, in reading order. False when a node went away while it
    was read (a list row dropped, a toast gone): what was read then is incomplete."""
    complete = True
    try:
        count = node.childCount
    except Exception:
        return False
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
            if child is None:
                continue
            state = child.getState()
            if not state.contains(pyatspi.STATE_SHOWING):
                continue
            read = Node(child, child.getRole(), child.getRoleName(), child.name,
                        child.description, state)
            # A node torn down between those reads (an announcement's alert going after its
            # time) answers with an empty name rather than an error: read as gone, not as unnamed.
            if not child.getState().contains(pyatspi.STATE_SHOWING):
                complete = False
                continue
        except Exception:
            complete = False
            continue
        out.append(read)
        complete = walk(child, out) and complete
    return complete


def nodes(app):
    """The showing nodes, walked again while the tree changed under the walk (our own walk:
    findDescendant is slow on misses). A node that went away is left out, never a failure."""
    out = []
    for _ in range(5):
        out = []
        if walk(app, out):
            break
        pump()
    return out


def find(app, role=None, name=None, description=None):
    for node in nodes(app):
        if role is not None and node.role != role:
            continue
        if name is not None and node.name != name:
            continue
        if description is not None and node.description != description:
            continue
        return node
    return None


def still_unnamed(node):
    """Asked once more: a node caught as it came or went is not a control without a name."""
    pump()
    try:
        return node.acc.getState().contains(pyatspi.STATE_SHOWING) and not node.acc.name
    except Exception:
        return False


def check_names(app, screen):
    if os.environ.get("A11Y_DUMP"):
        for node in nodes(app):
            print("  %s: %s %r %r" % (screen, node.role_name, node.name, node.description))
    for node in nodes(app):
        if node.role in CONTROL_ROLES and not node.name and node.role != pyatspi.ROLE_PASSWORD_TEXT \
                and still_unnamed(node):
            failures.append("%s: a %s without a name (described %r)"
                            % (screen, node.role_name, node.description))


def check_reading(app, screen, headings):
    """What a screen reader reads on a screen: no English description, its title and section
    titles as headings, and no name twice in a row (a row and its own labels, say). Read once
    what was announced has been spoken: an announcement stands on its own for a moment."""
    wait_for("the announcement to go",
             lambda: find(app, role=pyatspi.ROLE_NOTIFICATION) is None, 5)
    shown = [node for node in nodes(app) if node.role != pyatspi.ROLE_FRAME]
    for node in shown:
        if node.description and ENGLISH.match(node.description):
            failures.append("%s: a %s %r described in English: %r"
                            % (screen, node.role_name, node.name, node.description))
    found = {node.name for node in shown if node.role == pyatspi.ROLE_HEADING}
    for heading in headings:
        if heading not in found:
            failures.append("%s: %r is not a heading (headings: %r)"
                            % (screen, heading, sorted(found)))
    # The screen's pane is named by its title, which Orca says as the focus enters the screen;
    # flat review does not read panes, so the pane and the heading are not the same text twice.
    if headings and find(app, role=pyatspi.ROLE_PANEL, name=headings[0]) is None:
        failures.append("%s: no screen named %r" % (screen, headings[0]))
    named = [node for node in shown if node.name and node.role != pyatspi.ROLE_PANEL]
    for before, after in zip(named, named[1:]):
        if before.name == after.name:
            failures.append("%s: %r read twice in a row (%s, then %s)"
                            % (screen, after.name, before.role_name, after.role_name))


def check_focus(what, name, role=None):
    """The last focus the screen reader was told of is `name`, and it is showing."""
    def landed():
        focus = ear.focus()
        return focus is not None and focus[0] == name and (role is None or focus[1] == role)
    deadline = time.monotonic() + HEARD_WITHIN
    while time.monotonic() < deadline and not landed():
        time.sleep(0.02)
    focus = ear.focus()
    if not landed():
        failures.append("%s: the focus is on %r, not on %r" % (what, focus, name))
    elif not focus[2]:
        failures.append("%s: the focus rests on %r, which is hidden" % (what, name))


def check_focus_shown(what):
    focus = ear.focus()
    if focus is not None and not focus[2]:
        failures.append("%s: the focus rests on %r, which is hidden" % (what, focus[0]))


def press(app, name, role=pyatspi.ROLE_PUSH_BUTTON):
    node = wait_for("button " + name, lambda: find(app, role=role, name=name))
    action = node.acc.queryAction()
    for i in range(action.nActions):
        if action.getName(i).lower() in ("press", "click", "activate"):
            action.doAction(i)
            return
    fail("button %s has no press action" % name)


def click(node):
    ext = node.acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x, y = ext.x + ext.width // 2, ext.y + ext.height // 2
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)


def focus_on(node):
    click(node)
    wait_for("the field to take the focus", lambda: "focused" in states(node), 5)


def type_into(node, text):
    focus_on(node)
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)


def field(app, placeholder):
    return wait_for("field " + placeholder,
                    lambda: find(app, role=pyatspi.ROLE_TEXT, name=placeholder)
                    or find(app, role=pyatspi.ROLE_ENTRY, name=placeholder))


def states(node):
    """The node's states now (read again: a Node keeps those of its walk)."""
    try:
        state = node.acc.getState()
    except Exception:
        return set()
    return {name for name, value in (("enabled", pyatspi.STATE_ENABLED),
                                     ("sensitive", pyatspi.STATE_SENSITIVE),
                                     ("busy", pyatspi.STATE_BUSY),
                                     ("focused", pyatspi.STATE_FOCUSED),
                                     ("showing", pyatspi.STATE_SHOWING))
            if state.contains(value)}


def expect_disabled(node, what, busy=False):
    seen = states(node)
    if "enabled" in seen or "sensitive" in seen:
        failures.append("%s is announced as %s" % (what, ", ".join(sorted(seen))))
    if busy and "busy" not in seen:
        failures.append("%s is not announced as busy (%s)" % (what, ", ".join(sorted(seen))))
    if node.acc.queryAction().nActions != 0:
        failures.append("%s still offers a press action" % what)


def activate(app):
    """Clicks the window where nothing answers a click, as a user brings a window forward."""
    heading = wait_for("a heading", lambda: find(app, role=pyatspi.ROLE_HEADING))
    click(heading)


def key(name):
    subprocess.run(["xdotool", "key", name], check=True)


def tab_to(app, name, limit=12):
    """Moves the keyboard focus with Tab until the control called `name` has it."""
    def focused():
        node = find(app, name=name)
        return node if node is not None and "focused" in states(node) else None

    for _ in range(limit):
        key("Tab")
        # The focus moves on the app's own time: look for a little while before the next Tab.
        deadline = time.monotonic() + 0.5
        while time.monotonic() < deadline:
            pump()
            node = focused()
            if node is not None:
                return node
            time.sleep(0.02)
    fail("Tab never reached " + name)


STATUS_TEXTS = ("未连接", "连接中...", "已连接")
SITE_NAME = "Narvex 开发控制台"  # dev-console/site.json


def status(app):
    """The connection state as the home screen's label reads it."""
    for node in nodes(app):
        if node.role == pyatspi.ROLE_LABEL and node.name in STATUS_TEXTS:
            return node.name
    return None


def shown_lines(app):
    return sorted(node.name for node in nodes(app) if node.role == pyatspi.ROLE_LIST_ITEM)


def filter_log(app, text):
    node = field(app, "筛选")
    click(node)
    wait_for("the filter field to take the focus", lambda: "focused" in states(node), 5)
    key("ctrl+a")
    key("BackSpace")
    if text:
        subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)


def check_filters(app):
    """After each change of the filter the bus lists exactly the matching lines as showing, and
    the screen reader hears how many match."""
    # The newest traffic line is at the bottom of the list: it says how many there are.
    filter_log(app, "traffic line")
    newest = wait_for("the traffic lines", lambda: max(
        (int(name.rsplit(" ", 1)[1]) for name in shown_lines(app)
         if name.startswith("traffic line ")), default=0))
    if newest >= 100:
        fail("too many traffic lines (%d) for every match to fit on the screen" % newest)
    traffic = ["traffic line %d" % k for k in range(1, newest + 1)]
    expected = {
        "traffic line 1": sorted(line for line in traffic if "traffic line 1" in line),
        "check-in succeeded": ["check-in succeeded: connected"],
        "agent starting": None,  # one line, named after the node and the server
    }
    for text, lines in expected.items():
        filter_log(app, text)
        typed = ear.mark()
        def settled():
            shown = shown_lines(app)
            if lines is not None:
                return shown == lines
            return len(shown) == 1 and shown[0].startswith("agent starting as node ")
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and not settled():
            pump()
            time.sleep(0.1)
        if not settled():
            failures.append("filtered by %r, the bus shows %r" % (text, shown_lines(app)))
        count = len(lines) if lines is not None else 1
        heard("filtered by %r" % text, "匹配 %d 行" % count, typed)
    filter_log(app, "")


def start_app(extra_env=None, stdout=None):
    global current_app, current_proc
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    env.update(extra_env or {})
    current_proc = subprocess.Popen([APP], env=env, stdout=stdout)
    current_app = wait_for("the app on the accessibility bus",
                           lambda: find_app(current_proc.pid), 20)
    return current_app


def stop_app():
    global current_app, current_proc
    if current_proc is None:
        return
    alive()
    current_proc.terminate()
    try:
        current_proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        current_proc.kill()
    current_app = current_proc = None


def journey():
    # The stand-in core writes a numbered traffic line every 100 ms while it runs, so that the
    # log has lines enough for filters to leave some out.
    app = start_app({"NARVEX_STANDIN_LOG_BURST": "1"})

    # Login screen: switch to registration (the focus goes to the first field) and fill the
    # form.
    wait_for("the login screen", lambda: find(app, role=pyatspi.ROLE_PUSH_BUTTON, name="登录"))
    check_reading(app, "login", headings=[SITE_NAME])
    # The window becomes active as a user's would (a click on it): Orca names the screen first.
    started = orca.quiet()
    activate(app)
    orca.introduced("the app started", SITE_NAME, started)
    # The two tabs are a tab list, so that a screen reader says "1 of 2".
    tabs = find(app, role=pyatspi.ROLE_PAGE_TAB_LIST)
    if tabs is None or [tabs.acc.getChildAtIndex(i).name for i in range(tabs.acc.childCount)] \
            != ["密码登录", "验证码登录"]:
        failures.append("the login tabs are no tab list of their two tabs")
    press(app, "没有账户？去注册")
    wait_for("the registration form", lambda: find(app, name="姓名"))
    check_focus("after the switch to registration", "邮箱地址")
    check_names(app, "login")
    email = "a11y-%s@example.com" % uuid.uuid4().hex[:8]
    type_into(field(app, "姓名"), "Screen Reader")
    type_into(field(app, "邮箱地址"), email)
    password = wait_for("the password field",
                        lambda: find(app, role=pyatspi.ROLE_PASSWORD_TEXT))
    type_into(password, "correct horse battery")
    # Back to sign-in with the focus on the name field: it hides, and the focus must not stay.
    focus_on(field(app, "姓名"))
    press(app, "已有账户？去登录")
    check_focus("after the switch back to sign-in", "邮箱地址")
    press(app, "没有账户？去注册")
    check_focus("after the switch to registration again", "邮箱地址")
    registered = ear.mark()
    press(app, "注册")

    # Home screen, under the update dialog: it is heard, takes the focus, and nothing below it
    # shows or presses.
    wait_for("the update dialog", lambda: find(app, role=pyatspi.ROLE_PUSH_BUTTON, name="稍后"), 20)
    heard("the update dialog opening", "发现新版本", registered)
    check_focus("the update dialog opened", "稍后")
    check_names(app, "update dialog")
    check_reading(app, "update dialog", headings=[])
    for hidden in ("启动", "设置", "退出登录"):
        if find(app, name=hidden) is not None:
            failures.append("%s is reachable under the open dialog" % hidden)
    closed = orca.quiet()
    press(app, "稍后")
    wait_for("the home screen", lambda: status(app) == "未连接", 20)
    orca.introduced("home after the update dialog", "Narvex", closed)
    # What the dialog covered is told as showing again, so that flat review reads it.
    def told(what, match):
        deadline = closed + HEARD_WITHIN
        while not any(when >= closed and match(role, name) for when, role, name in ear.shown):
            if time.monotonic() > deadline:
                failures.append("after the dialog closed, %s was not told as showing" % what)
                return
            pump()
            time.sleep(0.02)
    told("the title", lambda role, name: role == "heading" and name == "Narvex")
    told("the connection state", lambda role, name: name == "未连接")
    told("the server badge", lambda role, name: name.startswith("控制台地址 "))
    check_names(app, "home")
    check_reading(app, "home", headings=["Narvex"])

    # An address badge from the keyboard (the window takes keys where the pointer is): its name
    # says what it is; the toast it shows is heard.
    badge = next((node for node in nodes(app) if node.description == "点击复制"), None)
    if badge is not None:
        if not badge.name.startswith("本机地址 "):
            failures.append("the address badge is called %r" % badge.name)
        address = badge.name.split(" ", 1)[-1]
        tab_to(app, badge.name)
        copied = ear.mark()
        key("space")
        wait_for("the copied toast", lambda: find(app, name="已复制 " + address))
        heard("an address copied", "已复制 " + address, copied)
        check_reading(app, "home, toast", headings=["Narvex"])
        # The badge's tooltip, read by the listener as it appears (the pointer hovers it).
        ext = badge.acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", str(ext.x + ext.width // 2),
                        str(ext.y + ext.height // 2)], check=True)
        wait_for("the tooltip", lambda: find(app, role=pyatspi.ROLE_TOOL_TIP), 5)
        subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)
    server = next((node for node in nodes(app) if node.name.startswith("控制台地址 ")), None)
    if server is None:
        failures.append("no server badge named after its kind")

    # Start through the bus: "连接中..." and then "已连接" are heard, as the state changes.
    started = ear.mark()
    press(app, "启动")
    heard("start pressed", "连接中...", started)
    wait_for("connected", lambda: status(app) == "已连接", 20)
    connected = ear.mark() - HEARD_WITHIN
    heard("the agent connected", "已连接", connected)
    check_names(app, "home, connected")
    stopped = ear.mark()
    press(app, "停止")
    heard("stop pressed", "未连接", stopped)
    wait_for("stopped", lambda: status(app) == "未连接")

    # Settings: the check row from the keyboard opens the dialog, which takes the focus and
    # gives it back to the row when Escape closes it; then back.
    opened = orca.quiet()
    press(app, "设置")
    wait_for("the settings screen", lambda: find(app, role=pyatspi.ROLE_HEADING, name="关于"))
    orca.introduced("settings opened", "设置", opened)
    # An information row is read with its value.
    version = next((node for node in nodes(app) if node.name.startswith("当前版本")), None)
    if version is None or not re.match(r"^当前版本 \d+\.\d+", version.name):
        failures.append("the version row reads %r" % (version.name if version else None))
    check_names(app, "settings")
    check_reading(app, "settings", headings=["设置", "关于", "诊断"])
    tab_to(app, "检查更新")
    checked = ear.mark()
    key("Return")
    wait_for("the update dialog", lambda: find(app, role=pyatspi.ROLE_PUSH_BUTTON, name="稍后"))
    heard("the update dialog opening from settings", "发现新版本", checked)
    check_focus("the update dialog opened from settings", "稍后")
    if find(app, name="返回") is not None:
        failures.append("the back control is reachable under the open dialog")
    key("Escape")
    wait_for("the dialog closed", lambda: find(app, name="返回"))
    check_focus("the update dialog closed", "检查更新")

    # The log screen, after the agent stopped: its lines are list items read by their text,
    # and its controls have names.
    opened = orca.quiet()
    press(app, "运行日志")
    wait_for("the log screen", lambda: find(app, role=pyatspi.ROLE_LIST, name="运行日志"))
    orca.introduced("the log screen opened", "运行日志", opened)
    line = wait_for("a log line", lambda: next(
        (node for node in nodes(app) if node.role == pyatspi.ROLE_LIST_ITEM
         and "check-in succeeded" in node.name), None))
    if "check-in succeeded" not in line.name:
        failures.append("the log line reads %r" % line.name)
    for control in ("复制全部", "导出"):
        if find(app, role=pyatspi.ROLE_PUSH_BUTTON, name=control) is None:
            failures.append("no %s control on the log screen" % control)
    if field(app, "筛选") is None:
        failures.append("no filter field on the log screen")
    check_names(app, "log")
    check_reading(app, "log", headings=["运行日志"])
    check_filters(app)
    press(app, "返回")
    wait_for("settings again", lambda: find(app, role=pyatspi.ROLE_HEADING, name="关于"))
    press(app, "返回")
    wait_for("home again", lambda: status(app) == "未连接")

    # Sign out; a wrong password is refused, and the refusal is heard.
    # From the keyboard, as a user would: pressed through the bus the control would take the
    # focus as its screen goes, and Orca would read it after it went (without a name).
    tab_to(app, "退出登录")
    signed_out = orca.quiet()
    key("Return")
    wait_for("the login screen", lambda: find(app, role=pyatspi.ROLE_PUSH_BUTTON, name="登录"))
    orca.introduced("the login screen after sign-out", SITE_NAME, signed_out)
    check_names(app, "login after sign-out")
    type_into(field(app, "邮箱地址"), email)
    # A field the focus comes back to is read as a field with what it holds.
    key("Tab")
    back = ear.mark()
    key("shift+Tab")
    orca.expect("back to the filled e-mail field", email, back)
    type_into(wait_for("the password field", lambda: find(app, role=pyatspi.ROLE_PASSWORD_TEXT)),
              "wrong horse")
    refused = ear.mark()
    press(app, "登录")
    refusal = ear.expect("a refused sign-in", None, refused, kinds=("notification",),
                         match=lambda entry: entry[3] not in ("", "加载中"))
    if refusal is not None and find(app, role=pyatspi.ROLE_LABEL, name=refusal[3]) is None:
        failures.append("heard %r, which the error box does not show" % refusal[3])
    if refusal is not None:
        orca.expect("a refused sign-in", refusal[3], refused, by=refusal[0])
    check_focus_shown("a refused sign-in")

    # The e-mail code form: the focus goes to its first field; "发送" is heard, and its
    # countdown hands the focus to the code field. The counting-down send control is
    # disabled, and so is a submit whose request is in flight (the console is held still
    # meanwhile), which is busy too.
    press(app, "验证码登录", role=pyatspi.ROLE_PAGE_TAB)
    wait_for("the code form", lambda: find(app, role=pyatspi.ROLE_PUSH_BUTTON, name="发送"))
    check_focus("after the switch to the code form", "邮箱地址")
    check_focus_shown("the code form")
    check_names(app, "code form")
    check_reading(app, "code form", headings=[SITE_NAME])
    tab_to(app, "发送")
    sent = ear.mark()
    key("space")
    heard("a code sent", "验证码已发送", sent)
    check_focus("the send control counting down", "6位验证码")
    # Its name says the countdown in words (the label's "59s" would be read with an English
    # unit).
    countdown = wait_for("the countdown", lambda: next(
        (n for n in nodes(app) if n.role == pyatspi.ROLE_PUSH_BUTTON
         and re.match(r"^\d+ 秒后可重新发送$", n.name)), None))
    expect_disabled(countdown, "the counting-down send control")
    type_into(field(app, "6位验证码"), "000000")
    console_pid = int(os.environ["NARVEX_CONSOLE_PID"])
    os.kill(console_pid, signal.SIGSTOP)
    try:
        press(app, "登录")
        submit = wait_for("the busy submit", lambda: next(
            (n for n in nodes(app) if n.role == pyatspi.ROLE_PUSH_BUTTON
             and n.name == "登录" and "busy" in states(n)), None))
        expect_disabled(submit, "the busy submit", busy=True)
        refused = ear.mark()
    finally:
        os.kill(console_pid, signal.SIGCONT)
    refusal = ear.expect("a refused code", None, refused, kinds=("notification",),
                         match=lambda entry: entry[3] not in ("", "加载中"))
    if refusal is not None:
        orca.expect("a refused code", refusal[3], refused, by=refusal[0])
    check_focus_shown("a refused code")
    stop_app()
    return email


def greedy_reader(email):
    """A screen reader that asks for everything of every event's source as fast as the bus
    delivers them, while toasts replace each other and the connection state flips every two
    seconds (the stand-in core's test knob): the app lives."""
    # A11Y_GREEDY=0 runs the same without the greedy reader: the frame times to compare with.
    ear.greedy = os.environ.get("A11Y_GREEDY", "1") != "0"
    # The app's frame times are printed (a benchmark's figure, not a check: this machine's
    # load decides them as much as the app does).
    frames = tempfile.TemporaryFile(mode="w+")
    app = start_app({"NARVEX_STANDIN_FLAP": "1", "NARVEX_BENCH_FRAMES": "1"}, stdout=frames)
    type_into(field(app, "邮箱地址"), email)
    type_into(wait_for("the password field", lambda: find(app, role=pyatspi.ROLE_PASSWORD_TEXT)),
              "correct horse battery")
    press(app, "登录")
    wait_for("the update dialog", lambda: find(app, role=pyatspi.ROLE_PUSH_BUTTON, name="稍后"), 20)
    press(app, "稍后")
    wait_for("the home screen", lambda: status(app) == "未连接", 20)
    press(app, "启动")
    badge = wait_for("an address badge", lambda: next(
        (node for node in nodes(app) if node.description == "点击复制"), None))
    flipping = ear.mark()
    deadline = time.monotonic() + 8
    flips = set()
    while time.monotonic() < deadline:
        press(app, badge.name)
        flips.add(status(app))
        pump()
        alive()
    if not {"连接中...", "已连接"} <= flips:
        failures.append("the connection state did not flip (seen %r)" % sorted(flips, key=str))
    # Each flip is heard among the toasts.
    said = {entry[3] for entry in ear.heard if entry[0] >= flipping and entry[1] == "notification"}
    for state in ("连接中...", "已连接"):
        if state not in said:
            failures.append("under the greedy reader %r was not heard (heard %r)"
                            % (state, sorted(said)))
    press(app, "停止")
    stop_app()
    ear.greedy = False
    frames.seek(0)
    figures = [line.strip() for line in frames if line.startswith("frames ")]
    print("a11y: toasts and flips, %s reader: %s (%d events read)"
          % ("greedy" if os.environ.get("A11Y_GREEDY", "1") != "0" else "plain",
             figures[-1] if figures else "no frame figures", ear.events), flush=True)


def main():
    global ear, orca
    ear = Ear()
    orca = Orca(os.environ["NARVEX_SPEECH_FILE"]) if os.environ.get("NARVEX_SPEECH_FILE") \
        else NoOrca()
    orca.ready()
    try:
        greedy_reader(journey())
    finally:
        if current_proc is not None and current_proc.poll() is None:
            current_proc.kill()

    if os.environ.get("A11Y_DUMP"):
        for entry in ear.heard:
            print("  heard: %s %s %r%s" % (entry[1], entry[2], entry[3],
                                          "" if entry[4] else " (hidden)"))
    said = orca.since(0)
    for text in said:
        if READ_ONLY in text:
            failures.append("Orca read a field as read-only: %r" % text)
    if os.environ.get("A11Y_DUMP") or failures:
        print("a11y: what Orca said:")
        for text in said:
            print("  " + text)
    if failures:
        for failure in sorted(set(failures)):
            print("a11y: FAIL: " + failure)
        raise SystemExit(1)
    print("a11y: 1 passed, 0 failed (%d events read, %d utterances of Orca)"
          % (ear.events, len(said)))


if __name__ == "__main__":
    main()
