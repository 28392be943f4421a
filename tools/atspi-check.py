#!/usr/bin/python3
"""Reads the program's windows as a screen reader does, through AT-SPI.

Run by tools/atspi-check.sh, which starts the program on a private X display
and accessibility bus. Walks every window of the program, drives it through
its own buttons (the evaluation window, a scored evaluation, both charts, a
message box, the two information windows) and prints what it read. Exits 1
when a box or a button has no name, when a result label is exposed, or when
a chart has no description.
"""

import re
import sys
import time

import pyatspi

APP_NAME = "ludravenique"
MENU = "Ludravenique: menú principal"
# Roles of the controls that take input or act.
ACTING = {"text", "push button", "entry", "password text", "check box", "radio button", "combo box", "spin button"}
# A label that still carries its design name: a result label left exposed.
RESULT_LABEL = re.compile(r"^Label\d+$")

problems = []


def wait_for(condition, what, timeout=10.0):
    end = time.time() + timeout
    while time.time() < end:
        found = condition()
        if found:
            return found
        time.sleep(0.1)
    raise SystemExit(f"atspi-check: no apareció {what}")


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and (app.name or "").lower() == APP_NAME:
            return app
    return None


def windows(app):
    return [w for w in app if w is not None]


def states(node):
    s = node.getState()
    return [name for flag, name in ((pyatspi.STATE_SHOWING, "showing"), (pyatspi.STATE_FOCUSED, "focused"))
            if s.contains(flag)]


def key_binding(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return ""
    keys = [action.getKeyBinding(i) for i in range(action.nActions)]
    return ", ".join(k for k in keys if k)


def walk(node, depth=0, out=None):
    """Every node under node, with its depth, in tree order."""
    if out is None:
        out = []
    out.append((depth, node))
    for child in node:
        if child is not None:
            walk(child, depth + 1, out)
    return out


def dump(window, title):
    print(f"\n=== {title} ===")
    for depth, node in walk(window):
        role = node.getRoleName()
        name = node.name or ""
        line = f"{'  ' * depth}[{role}] {name!r}"
        if node.description:
            line += f" — {node.description}"
        keys = key_binding(node)
        if keys and role == "push button":
            line += f" <{keys}>"
        if "showing" not in states(node):
            line += " (oculto)"
        print(line)
        if role in ACTING and not name.strip():
            problems.append(f"{title}: {role} sin nombre")
        if RESULT_LABEL.match(name):
            problems.append(f"{title}: etiqueta expuesta {name!r}")


def find(root, role, name=None, showing=True):
    for _, node in walk(root):
        if node.getRoleName() != role:
            continue
        if name is not None and (node.name or "") != name:
            continue
        if showing and not node.getState().contains(pyatspi.STATE_SHOWING):
            continue
        return node
    return None


def window_named(app, name):
    return next((w for w in windows(app) if (w.name or "") == name and w.getState().contains(pyatspi.STATE_SHOWING)),
                None)


def press(root, caption):
    button = wait_for(lambda: find(root, "push button", caption), f"el botón «{caption}»")
    button.queryAction().doAction(0)
    time.sleep(0.6)  # a button's press is an animated click


def set_text(root, name, text):
    box = wait_for(lambda: find(root, "text", name), f"la caja «{name}»")
    box.queryEditableText().setTextContents(text)


def answer_message_box(app):
    """The open message box: its text read out, then its button pressed."""
    box = wait_for(lambda: next((w for w in windows(app) if w.getRoleName() in ("alert", "dialog")
                                 and w.getState().contains(pyatspi.STATE_SHOWING)), None), "un mensaje")
    texts = [n.name for _, n in walk(box) if n.getRoleName() == "label" and n.name]
    role = box.getRoleName()
    print(f"\n=== mensaje [{role}] {box.name!r} ===")
    for t in texts:
        print("  " + t.replace("\n", " / "))
    ok = find(box, "push button")
    ok.queryAction().doAction(0)
    time.sleep(0.6)
    if role != "alert" or not texts:
        problems.append("un mensaje que no se anuncia como alerta con su texto")


def chart_description(root, name):
    frame = wait_for(lambda: next((n for _, n in walk(root) if n.name == name
                                   and n.getState().contains(pyatspi.STATE_SHOWING)), None), f"la gráfica «{name}»")
    print(f"\n[{frame.getRoleName()}] {name}: {frame.description}")
    if not frame.description or frame.description.startswith("Todavía no hay resultados"):
        problems.append(f"la gráfica «{name}» no describe la evaluación procesada")


def main():
    app = wait_for(application, "el programa en el bus de accesibilidad", timeout=20)
    menu = wait_for(lambda: window_named(app, MENU), "el menú")
    dump(menu, "menú")

    press(menu, "Procesamiento de datos")
    entrada = wait_for(lambda: window_named(app, "TRUVO LUDRAVENIQUE"), "la ventana de evaluación")
    press(entrada, "Ver Grafica")  # before any processing: a message box says why nothing shows
    answer_message_box(app)
    dump(entrada, "evaluación")

    # Arms 4 of 10 (level III), trunk 9 (II), legs 13 (I); only the right leg functional.
    items = [n for _, n in walk(entrada) if n.getRoleName() == "text" and ", " in (n.name or "")]
    if len(items) != 34:
        problems.append(f"evaluación: {len(items)} cajas de ítem con nombre de prueba y columna, no 34")
        return report()
    for box in items:
        box.queryEditableText().setTextContents("1")
    for name in ("CACHAR, con mano derecha", "CACHAR, con mano izquierda", "CACHAR, con ambas manos",
                 "EMPUJAR, con una mano", "EMPUJAR, con ambas manos", "EMPUJAR, con todo el cuerpo",
                 "LANZAR, extremidad izquierda", "MARCHA, lateral izquierdo", "PARADO, sobre pie izquierdo"):
        set_text(entrada, name, "0")
    press(entrada, "Procesar datos")
    press(entrada, "Ver Grafica")
    chart_description(entrada, "Gráfica de capacidad residual")
    press(entrada, "Grafica Anatomica")
    chart_description(entrada, "Gráfica anatómica")
    press(entrada, "Regresar")

    menu = wait_for(lambda: window_named(app, MENU), "el menú de nuevo")
    for caption, title in (("Metodologia", "METODOLOGIA"), ("Formatos", "FORMATOS ")):
        press(menu, caption)
        info = wait_for(lambda: window_named(app, title), f"la ventana «{title.strip()}»")
        dump(info, title.strip())
        press(info, "VOLVER")
        menu = wait_for(lambda: window_named(app, MENU), "el menú")

    press(menu, "Evaluaciones")
    lista = wait_for(lambda: window_named(app, "EVALUACIONES"), "la lista de evaluaciones")
    dump(lista, "EVALUACIONES")

    return report()


def report():
    print()
    if problems:
        print("Problemas:")
        for p in problems:
            print("  " + p)
        return 1
    print("Sin problemas: cada caja y botón tiene nombre, ninguna etiqueta de resultado está expuesta, "
          "las gráficas se describen.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
