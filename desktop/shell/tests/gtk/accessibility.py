"""What a window shows, read the way a screen reader reads it: from the
accessibility tree on the session's AT-SPI bus. The web view hands the
rendered page to that tree (headings, inputs, buttons, texts), so a test can
wait for a view to appear and check its texts without guessing at pixels.

Needs the system's python3 with gi and Atspi 2.0, and a D-Bus session bus
(dbus-run-session) on which the accessibility bus can start."""

import time
from dataclasses import dataclass, field

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


@dataclass
class Node:
    role: str
    name: str
    text: str
    states: set = field(default_factory=set)
    label: str = ""
    accessible: object = None

    def has(self, state):
        return state in self.states

    def centre(self):
        """Screen point in the middle of the element, for a mouse click."""
        box = self.accessible.get_extents(Atspi.CoordType.SCREEN)
        return box.x + box.width // 2, box.y + box.height // 2

    def __repr__(self):
        label = f" labelled {self.label!r}" if self.label else ""
        return f"{self.role} {self.name!r} {self.text!r}{label}"


STATES = {"focused": Atspi.StateType.FOCUSED, "enabled": Atspi.StateType.ENABLED,
          "showing": Atspi.StateType.SHOWING, "invalid": Atspi.StateType.INVALID_ENTRY}


def _text(accessible):
    if "Text" not in accessible.get_interfaces():
        return ""
    return Atspi.Text.get_text(accessible, 0, -1) or ""


def _label(accessible):
    """The text of the element's label, without the element's own value (an
    input inside its label would otherwise add what was typed into it)."""
    parts = []
    for relation in accessible.get_relation_set():
        if relation.get_relation_type() != Atspi.RelationType.LABELLED_BY:
            continue
        for index in range(relation.get_n_targets()):
            stack = [relation.get_target(index)]
            while stack:
                element = stack.pop()
                if element is None or element == accessible:
                    continue
                parts.append(_text(element))
                stack.extend(element.get_child_at_index(i) for i in reversed(range(element.get_child_count())))
    return " ".join(part for part in parts if part)


def _node(accessible):
    state_set = accessible.get_state_set()
    return Node(accessible.get_role_name(), accessible.get_name() or "", _text(accessible),
                {name for name, state in STATES.items() if state_set.contains(state)}, _label(accessible),
                accessible)


class Page:
    """The accessibility tree of one process's windows. Texts are asked for
    anew each time; the tree's shape and the elements' states come from the
    reader's cache, which the page's own change events keep current."""

    def __init__(self, pid):
        self.pid = pid

    def application(self):
        desktop = Atspi.get_desktop(0)
        for index in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(index)
            if app is not None and app.get_process_id() == self.pid:
                return app
        return None

    def nodes(self):
        """Every element of the process's windows, in document order; empty
        while the process has not joined the tree."""
        found = []
        app = self.application()
        if app is None:
            return found
        stack = [app]
        while stack:
            accessible = stack.pop()
            try:
                found.append(_node(accessible))
                children = [accessible.get_child_at_index(i) for i in range(accessible.get_child_count())]
            except GLib.Error:
                continue  # the element went away while it was read: the page is changing
            stack.extend(child for child in reversed(children) if child is not None)
        return found

    def wait_for(self, condition, what, timeout=30):
        """Polls the tree until condition(nodes) gives a true value and returns
        that value; fails with `what` and the last tree seen."""
        deadline = time.monotonic() + timeout
        nodes = []
        while time.monotonic() < deadline:
            nodes = self.nodes()
            result = condition(nodes)
            if result:
                return result
            time.sleep(0.1)
        shown = "\n".join(map(repr, nodes)) or "nothing: the process never joined the accessibility bus"
        raise AssertionError(f"the window did not show {what} within {timeout}s; it showed:\n{shown}")


class FormChanges:
    """Elements put into a form or taken out of it, in order ("add ROLE" or
    "remove"), as assistive technology is told of them: how an alert that
    comes and goes is announced. The events come through the GLib main loop,
    so `seen` lets the queued ones in before it answers."""

    def __init__(self):
        self._seen = []
        self._listener = Atspi.EventListener.new(self._on_event)
        self._listener.register("object:children-changed")

    def _on_event(self, event):
        try:
            if event.source.get_role_name() != "form":
                return
            change = event.type.rsplit(":", 1)[-1]
            # A removed element is gone from the tree: only an added one has a role to read.
            self._seen.append(f"add {event.any_data.get_role_name()}" if change == "add" else change)
        except GLib.Error:
            pass  # the form itself went away with its view

    def seen(self):
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)
        return list(self._seen)

    def close(self):
        self._listener.deregister("object:children-changed")


def find(nodes, role, name=None, text=None, label=None):
    """The elements with this role (and name, text or label, when given)."""
    return [n for n in nodes if n.role == role and (name is None or n.name == name)
            and (text is None or n.text == text) and (label is None or n.label == label)]


def buttons(nodes, name):
    """The push buttons named `name` that are on show."""
    return [n for n in find(nodes, "push button", name) if n.has("showing")]


def texts(nodes):
    """The page's texts as a reader hears them: names and texts of every element."""
    return [value for n in nodes for value in (n.name, n.text) if value]


def outline(nodes):
    """The page below its document element, in reading order, one line per
    element: its role and what it says (its text, else its name)."""
    roles = [n.role for n in nodes]
    start = roles.index("document web") + 1 if "document web" in roles else len(nodes)
    return [f"{n.role}: {n.text or n.name}".rstrip(": ") for n in nodes[start:]]
