"""Registration -> home (under an update dialog) -> start -> connected -> settings -> the log
-> sign out -> the e-mail code form, driven through AT-SPI.

Buttons are pressed with their accessible "Press" action (what a screen reader's activate
sends); text goes in with synthetic keys after a click on the field, and rows and badges are
pressed from the keyboard. The journey fails on any control of a visited screen that has no
accessible name, on a control announced as enabled while it is disabled or busy, and on any
control under an open dialog that a screen reader can still reach.
"""
import os
import signal
import subprocess
import sys
import time
import uuid

import pyatspi

APP = sys.argv[1]
CONTROL_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_ENTRY, pyatspi.ROLE_TEXT,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SLIDER, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_LINK,
    pyatspi.ROLE_MENU_ITEM,
    # Not controls, but announced by name when they appear.
    pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT,
}
failures = []


current_app = None


def fail(message):
    print("a11y: FAIL: " + message, flush=True)
    if current_app is not None:
        print("a11y: what the screen reader sees now:")
        for node in nodes(current_app):
            try:
                print("  %s %r %r" % (node.getRoleName(), node.name, node.description))
            except Exception:
                pass
    raise SystemExit(1)


def wait_for(what, predicate, timeout=15.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = predicate()
        if result:
            return result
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


def walk(node, out):
    """Every showing node below `node` (our own walk: findDescendant is slow on misses)."""
    try:
        count = node.childCount
    except Exception:
        return out
    for i in range(count):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        try:
            showing = child.getState().contains(pyatspi.STATE_SHOWING)
        except Exception:
            continue
        if showing:
            out.append(child)
            walk(child, out)
    return out


def nodes(app):
    return walk(app, [])


def find(app, role=None, name=None, description=None):
    for node in nodes(app):
        try:
            if role is not None and node.getRole() != role:
                continue
            if name is not None and node.name != name:
                continue
            if description is not None and node.description != description:
                continue
            return node
        except Exception:
            continue
    return None


def check_names(app, screen):
    if os.environ.get("A11Y_DUMP"):
        for node in nodes(app):
            print("  %s: %s %r %r" % (screen, node.getRoleName(), node.name, node.description))
    for node in nodes(app):
        try:
            role = node.getRole()
            if role in CONTROL_ROLES and not node.name and role != pyatspi.ROLE_PASSWORD_TEXT:
                failures.append("%s: a %s without a name (described %r)"
                                % (screen, node.getRoleName(), node.description))
        except Exception:
            continue


def press(app, name, role=pyatspi.ROLE_PUSH_BUTTON):
    node = wait_for("button " + name, lambda: find(app, role=role, name=name))
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i).lower() in ("press", "click", "activate"):
            action.doAction(i)
            return
    fail("button %s has no press action" % name)


def type_into(node, text):
    ext = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x, y = ext.x + ext.width // 2, ext.y + ext.height // 2
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)
    wait_for("the field to take the focus", lambda: "focused" in states(node), 5)
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)


def field(app, placeholder):
    return wait_for("field " + placeholder,
                    lambda: find(app, role=pyatspi.ROLE_TEXT, name=placeholder)
                    or find(app, role=pyatspi.ROLE_ENTRY, name=placeholder))


def states(node):
    state = node.getState()
    return {name for name, value in (("enabled", pyatspi.STATE_ENABLED),
                                     ("sensitive", pyatspi.STATE_SENSITIVE),
                                     ("busy", pyatspi.STATE_BUSY),
                                     ("focused", pyatspi.STATE_FOCUSED))
            if state.contains(value)}


def expect_disabled(node, what, busy=False):
    seen = states(node)
    if "enabled" in seen or "sensitive" in seen:
        failures.append("%s is announced as %s" % (what, ", ".join(sorted(seen))))
    if busy and "busy" not in seen:
        failures.append("%s is not announced as busy (%s)" % (what, ", ".join(sorted(seen))))
    if node.queryAction().nActions != 0:
        failures.append("%s still offers a press action" % what)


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
            node = focused()
            if node is not None:
                return node
            time.sleep(0.02)
    fail("Tab never reached " + name)


def label_with(app, description):
    node = find(app, role=pyatspi.ROLE_LABEL, description=description)
    return node.name if node is not None else None


def shown_lines(app):
    return sorted(node.name for node in nodes(app) if node.getRole() == pyatspi.ROLE_LIST_ITEM)


def filter_log(app, text):
    node = field(app, "筛选")
    ext = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(ext.x + ext.width // 2),
                    str(ext.y + ext.height // 2), "click", "1"], check=True)
    wait_for("the filter field to take the focus", lambda: "focused" in states(node), 5)
    key("ctrl+a")
    key("BackSpace")
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)


def check_filters(app):
    """After each change of the filter the bus lists exactly the matching lines as showing."""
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
        def settled():
            shown = shown_lines(app)
            if lines is not None:
                return shown == lines
            return len(shown) == 1 and shown[0].startswith("agent starting as node ")
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and not settled():
            time.sleep(0.1)
        if not settled():
            failures.append("filtered by %r, the bus shows %r" % (text, shown_lines(app)))
    filter_log(app, "")


def main():
    # The stand-in core writes a numbered traffic line every 100 ms while it runs, so that the
    # log has lines enough for filters to leave some out.
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               NARVEX_STANDIN_LOG_BURST="1")
    proc = subprocess.Popen([APP], env=env)
    try:
        global current_app
        app = wait_for("the app on the accessibility bus", lambda: find_app(proc.pid), 20)
        current_app = app

        # Login screen: switch to registration and fill the form.
        press(app, "没有账户？去注册")
        wait_for("the registration form", lambda: find(app, name="姓名"))
        check_names(app, "login")
        email = "a11y-%s@example.com" % uuid.uuid4().hex[:8]
        type_into(field(app, "姓名"), "Screen Reader")
        type_into(field(app, "邮箱地址"), email)
        password = wait_for("the password field",
                            lambda: find(app, role=pyatspi.ROLE_PASSWORD_TEXT))
        type_into(password, "correct horse battery")
        press(app, "注册")

        # Home screen, under the update dialog: nothing below it shows or presses.
        wait_for("the update dialog", lambda: find(app, role=pyatspi.ROLE_PUSH_BUTTON, name="稍后"), 20)
        check_names(app, "update dialog")
        for hidden in ("启动", "设置", "退出登录"):
            if find(app, name=hidden) is not None:
                failures.append("%s is reachable under the open dialog" % hidden)
        press(app, "稍后")
        wait_for("the home screen", lambda: label_with(app, "status") == "未连接", 20)
        check_names(app, "home")

        # An address badge from the keyboard (the window takes keys where the pointer is).
        badge = find(app, description="点击复制")
        if badge is not None:
            tab_to(app, badge.name)
            key("space")
            wait_for("the copied toast", lambda: find(app, name="已复制 " + badge.name))
        press(app, "启动")
        wait_for("connecting or connected",
                 lambda: label_with(app, "status") in ("连接中...", "已连接"))
        wait_for("connected", lambda: label_with(app, "status") == "已连接", 20)
        check_names(app, "home, connected")
        press(app, "停止")
        wait_for("stopped", lambda: label_with(app, "status") == "未连接")

        # Settings: the check row from the keyboard opens the dialog; Escape closes it, and then
        # goes back.
        press(app, "设置")
        wait_for("the settings screen", lambda: find(app, role=pyatspi.ROLE_LABEL, name="关于"))
        check_names(app, "settings")
        tab_to(app, "检查更新")
        key("Return")
        wait_for("the update dialog", lambda: find(app, role=pyatspi.ROLE_PUSH_BUTTON, name="稍后"))
        if find(app, name="返回") is not None:
            failures.append("the back control is reachable under the open dialog")
        key("Escape")
        wait_for("the dialog closed", lambda: find(app, name="返回"))

        # The log screen, after the agent stopped: its lines are list items read by their text,
        # and its controls have names.
        press(app, "运行日志")
        wait_for("the log screen", lambda: find(app, role=pyatspi.ROLE_LIST, name="运行日志"))
        line = wait_for("a log line", lambda: next(
            (node for node in nodes(app) if node.getRole() == pyatspi.ROLE_LIST_ITEM
             and "check-in succeeded" in node.name), None))
        if "check-in succeeded" not in line.name:
            failures.append("the log line reads %r" % line.name)
        for control in ("复制全部", "导出"):
            if find(app, role=pyatspi.ROLE_PUSH_BUTTON, name=control) is None:
                failures.append("no %s control on the log screen" % control)
        if field(app, "筛选") is None:
            failures.append("no filter field on the log screen")
        check_names(app, "log")
        check_filters(app)
        press(app, "返回")
        wait_for("settings again", lambda: find(app, role=pyatspi.ROLE_LABEL, name="关于"))
        press(app, "返回")
        wait_for("home again", lambda: label_with(app, "status") == "未连接")

        # Sign out.
        press(app, "退出登录")
        wait_for("the login screen", lambda: find(app, role=pyatspi.ROLE_PUSH_BUTTON, name="登录"))
        check_names(app, "login after sign-out")

        # The e-mail code form: the counting-down send control is disabled, and so is a submit
        # whose request is in flight (the console is held still meanwhile), which is busy too.
        press(app, "验证码登录", role=pyatspi.ROLE_PAGE_TAB)
        wait_for("the code form", lambda: find(app, role=pyatspi.ROLE_PUSH_BUTTON, name="发送"))
        check_names(app, "code form")
        type_into(field(app, "邮箱地址"), email)
        press(app, "发送")
        countdown = wait_for("the countdown", lambda: next(
            (n for n in nodes(app) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON
             and n.description == "send code" and n.name.endswith("s")
             and n.name[:-1].isdigit()), None))
        expect_disabled(countdown, "the counting-down send control")
        type_into(field(app, "6位验证码"), "000000")
        console_pid = int(os.environ["NARVEX_CONSOLE_PID"])
        os.kill(console_pid, signal.SIGSTOP)
        try:
            press(app, "登录")
            submit = wait_for("the busy submit", lambda: next(
                (n for n in nodes(app) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                 and n.name == "登录" and "busy" in states(n)), None))
            expect_disabled(submit, "the busy submit", busy=True)
        finally:
            os.kill(console_pid, signal.SIGCONT)
        wait_for("the refusal", lambda: find(app, role=pyatspi.ROLE_LABEL, description="error"))
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()

    if failures:
        for failure in sorted(set(failures)):
            print("a11y: FAIL: " + failure)
        raise SystemExit(1)
    print("a11y: 1 passed, 0 failed")


if __name__ == "__main__":
    main()
