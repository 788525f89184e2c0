#!/usr/bin/env python3
"""Draws Pixloom's application icon in Pixloom itself and saves it.

Starts the built editor in a private Xvfb, picks each colour from the palette
and clicks every cell of the picture below with real pointer events, then
SAVEs it under the name PIXLOOM and checks the saved bytes against the
picture. A click made while the editor is busy painting the cell before can
be lost (the pointer is hidden then), so the cells the saved file lacks are
clicked again and the picture saved again, until the file holds the picture.

    tools/icon/draw-icon.py [OUT]     # default data/PIXLOOM

One character a cell: the 16 colours in order.
"""

import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "window"))
import pixwin  # noqa: E402

COLOURS = ".bgcrmolvBGCRMYW"
PICTURE = """
bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbMMbb
bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbMMMMM
bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbMMMMb
bbbvvvvvvvvvvvvvvvvvvvvvvvvvvbbbbbllMMbb
bbbvYYYYlWWWWlWWWWlWWWWlGGGGvbbbbllllMbb
bbbvYYYYlWWWWlWWWWlWWWWlGGGGvbbbbYYllbbb
bbbvYYYYlWWWWlWWWWlWWWWlGGGGvbbbYYYYobbb
bbbvYYYYlWWWWlWWWWlWWWWlGGGGvbbbYYYobbbb
bbbvllllllllllllllllllllllllvbbYYYYobbbb
bbbvWWWWlRRRRlWWWWlRRRRlWWWWvbbYYYobbbbb
bbbvWWWWlRRRRlWWWWlRRRRlWWWWvbYYYobbbbbb
bbbvWWWWlRRRRlWWWWlRRRRlWWWWvYYYYobbbbbb
bbbvWWWWlRRRRlWWWWlRRRRlWWWWvYYYobbbbbbb
bbbvllllllllllllllllllllllllYYYYobbbbbbb
bbbvRRRRlRRRRlRRRRlRRRRlRRRRYYYobbbbbbbb
bbbvRRRRlRRRRlRRRRlRRRRlRRRYYYobbbbbbbbb
bbbvRRRRlRRRRlRRRRlRRRRlRRYYYYobbbbbbbbb
bbbvRRRRlRRRRlRRRRlRRRRlRRooYobbbbbbbbbb
bbbvlllllllllllllllllllllooooobbbbbbbbbb
bbbvWWWWlRRRRlRRRRlRRRRlWoooobbbbbbbbbbb
bbbvWWWWlRRRRlRRRRlRRRRlWooovbbbbbbbbbbb
bbbvWWWWlRRRRlRRRRlRRRRlW.oWvbbbbbbbbbbb
bbbvWWWWlRRRRlRRRRlRRRRl..WWvbbbbbbbbbbb
bbbvllllllllllllllllllll.lllvbbbbbbbbbbb
bbbvBBBBlWWWWlRRRRlWWWWlMMMMvbbbbbbbbbbb
bbbvBBBBlWWWWlRRRRlWWWWlMMMMvbbbbbbbbbbb
bbbvBBBBlWWWWlRRRRlWWWWlMMMMvbbbbbbbbbbb
bbbvBBBBlWWWWlRRRRlWWWWlMMMMvbbbbbbbbbbb
bbbvllllllllllllllllllllllllvbbbbbbbbbbb
bbbvWWWWlWWWWlWWWWlWWWWlWWWWvbbbbbbbbbbb
bbbvWWWWlWWWWlWWWWlWWWWlWWWWvbbbbbbbbbbb
bbbvvvvvvvvvvvvvvvvvvvvvvvvvvbbbbbbbbbbb
bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
""".split()

SAVE_ITEM = (40, 72)
QUIT_ITEM = (40, 104)


def swatch(colour):
    return 615, 57 + 20 * colour


def cell_point(row, column):
    """The middle of a cell's inside, rows and columns from 1."""
    return 144 + 11 * column, 41 + 11 * row


def wanted():
    assert len(PICTURE) == 35 and all(len(row) == 40 for row in PICTURE)
    return bytes(COLOURS.index(ch) + 60 for row in PICTURE for ch in row)


def paint(app, cells, target):
    """Clicks every cell in cells, one colour after the other."""
    by_colour = {}
    for index in cells:
        by_colour.setdefault(target[index] - 60, []).append(index)
    for colour, indices in sorted(by_colour.items()):
        app.click(*swatch(colour))
        for index in indices:
            app.click(*cell_point(index // 40 + 1, index % 40 + 1))


def prompt_row_has(shot, colour):
    """Whether text row 29 shows any pixel of colour."""
    rgb = bytes(pixwin.PALETTE[colour])
    screen = shot.screen()
    row = screen[448 * 640 * 3:464 * 640 * 3]
    return any(row[i:i + 3] == rgb for i in range(0, len(row), 3))


def save(app, directory):
    path = os.path.join(directory, "PIXLOOM")
    if os.path.exists(path):
        os.remove(path)
    app.click(*SAVE_ITEM)
    app.wait_for(lambda shot: prompt_row_has(shot, 14), what="the FILE NAME: prompt")
    app.type("pixloom")
    app.key("Return")
    pixwin.wait_until(lambda: os.path.exists(path) and os.path.getsize(path) == 1400, 15, "the saved file")
    app.wait_for(lambda shot: not prompt_row_has(shot, 14) and not prompt_row_has(shot, 4),
                 what="the prompt row blank again")
    with open(path, "rb") as f:
        return f.read()


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "data", "PIXLOOM")
    target = wanted()
    with pixwin.Xvfb() as x:
        with x.launch(pixwin.program()) as app:
            app.find_window()
            cells = [i for i, byte in enumerate(target) if byte != 60]  # black is there already
            for attempt in range(10):
                paint(app, cells, target)
                saved = save(app, app.directory)
                cells = [i for i in range(1400) if saved[i] != target[i]]
                print("attempt %d: %d cells differ" % (attempt + 1, len(cells)))
                if not cells:
                    break
            else:
                sys.exit("the picture could not be drawn")
            app.shot().save(os.path.join(pixwin.artifacts_dir(), "icon-drawn.png"))
            shutil.copyfile(os.path.join(app.directory, "PIXLOOM"), out)
            app.click(*QUIT_ITEM)
            app.wait_exit()
    print("saved", out)


if __name__ == "__main__":
    main()
