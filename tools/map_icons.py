#!/usr/bin/env python3
"""Draws the fourteen 32 x 32 device pictures that the map view places on floor plans
(network, USB and analog cameras, hubs, notebook and desktop PCs) and writes them as
JPEG files through libjpeg-turbo's cjpeg.

    map_icons.py [--cjpeg PATH] FOLDER

The shapes are drawn at four times the size and averaged down, on white.
"""

import math
import os
import subprocess
import sys

SIZE = 32
SCALE = 4
N = SIZE * SCALE

WHITE = (255, 255, 255)
INK = (40, 40, 48)
GLASS = (40, 90, 160)
GLINT = (190, 220, 255)
LED_GREEN = (40, 200, 60)
LED_ORANGE = (250, 150, 30)


class Canvas:
    def __init__(self):
        self.px = [[WHITE] * N for _ in range(N)]

    def fill(self, inside, colour, box):
        """Paints every sample whose centre (in icon units) inside() accepts."""
        x0, y0, x1, y1 = box
        for sy in range(max(0, int(y0 * SCALE) - 1), min(N, int(math.ceil(y1 * SCALE)) + 1)):
            y = (sy + 0.5) / SCALE
            row = self.px[sy]
            for sx in range(max(0, int(x0 * SCALE) - 1), min(N, int(math.ceil(x1 * SCALE)) + 1)):
                if inside((sx + 0.5) / SCALE, y):
                    row[sx] = colour

    def rect(self, x0, y0, x1, y1, colour, radius=0.0):
        def inside(x, y):
            if not (x0 <= x <= x1 and y0 <= y <= y1):
                return False
            cx = min(max(x, x0 + radius), x1 - radius)
            cy = min(max(y, y0 + radius), y1 - radius)
            return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 + 1e-9
        self.fill(inside, colour, (x0, y0, x1, y1))

    def framed_rect(self, x0, y0, x1, y1, colour, radius=0.0, edge=INK, width=1.0):
        self.rect(x0, y0, x1, y1, edge, radius)
        self.rect(x0 + width, y0 + width, x1 - width, y1 - width, colour, max(radius - width, 0.0))

    def ellipse(self, cx, cy, rx, ry, colour):
        self.fill(lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0, colour,
                  (cx - rx, cy - ry, cx + rx, cy + ry))

    def circle(self, cx, cy, r, colour):
        self.ellipse(cx, cy, r, r, colour)

    def polygon(self, points, colour):
        def inside(x, y):
            hit = False
            j = len(points) - 1
            for i in range(len(points)):
                xi, yi = points[i]
                xj, yj = points[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    hit = not hit
                j = i
            return hit
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        self.fill(inside, colour, (min(xs), min(ys), max(xs), max(ys)))

    def line(self, x0, y0, x1, y1, width, colour):
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / length * width / 2, dx / length * width / 2
        self.polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], colour)

    def lens(self, cx, cy, r):
        self.circle(cx, cy, r, INK)
        self.circle(cx, cy, r * 0.7, GLASS)
        self.circle(cx - r * 0.25, cy - r * 0.25, r * 0.22, GLINT)

    def pixels(self):
        """The picture at its real size: each pixel the mean of its samples."""
        out = bytearray()
        for y in range(SIZE):
            for x in range(SIZE):
                total = [0, 0, 0]
                for sy in range(y * SCALE, y * SCALE + SCALE):
                    row = self.px[sy]
                    for sx in range(x * SCALE, x * SCALE + SCALE):
                        r, g, b = row[sx]
                        total[0] += r
                        total[1] += g
                        total[2] += b
                out += bytes(round(t / (SCALE * SCALE)) for t in total)
        return bytes(out)


def box_camera(c, body, stand=True):
    """A box camera looking right, on a wall bracket."""
    if stand:
        c.rect(13, 22, 16, 27, INK)
        c.rect(8, 26.5, 21, 29.5, (150, 150, 158), 1)
    c.framed_rect(3, 11, 23, 22.5, body, 2)
    c.rect(5, 13, 12, 14.2, (120, 120, 130))
    c.framed_rect(22, 12, 27, 21.5, (110, 110, 118), 1)
    c.lens(27, 16.75, 4)


def dome_camera(c):
    c.framed_rect(3, 6, 29, 12, (225, 225, 230), 2)
    c.fill(lambda x, y: y >= 11 and ((x - 16) / 10.5) ** 2 + ((y - 11) / 14) ** 2 <= 1.0, INK, (5, 11, 27, 25))
    c.fill(lambda x, y: y >= 11 and ((x - 16) / 9.3) ** 2 + ((y - 11) / 12.8) ** 2 <= 1.0, (80, 85, 100),
           (6, 11, 26, 24))
    c.lens(16, 17, 3.6)


def bullet_camera(c):
    c.rect(24, 18, 27, 27, INK)
    c.rect(21, 25, 31, 29, (150, 150, 158), 1)
    c.framed_rect(6, 10, 27, 20, (235, 235, 240), 5)
    c.polygon([(3, 8), (24, 8), (24, 11), (3, 11)], (200, 200, 208))
    c.lens(7, 15, 4.2)


def ptz_camera(c):
    c.rect(11, 2, 21, 6, (150, 150, 158), 1)
    c.rect(14, 5, 18, 9, INK)
    c.circle(16, 19, 11, INK)
    c.circle(16, 19, 9.8, (70, 70, 82))
    c.framed_rect(9.5, 14, 22.5, 24, (30, 30, 36), 3, edge=(110, 110, 120))
    c.lens(16, 19, 4)


def cube_camera(c):
    c.framed_rect(7, 4, 25, 22, (245, 245, 248), 4)
    c.lens(16, 13, 6)
    c.rect(21, 6.5, 23, 8.5, LED_GREEN, 1)
    c.rect(14, 22, 18, 26, INK)
    c.ellipse(16, 27.5, 8, 2.5, (150, 150, 158))


def usb_camera(c):
    c.line(16, 20, 16, 26, 1.6, INK)
    c.line(16, 26, 26, 26, 1.6, INK)
    c.framed_rect(24, 23, 31, 29, (200, 200, 208), 0.5)
    c.rect(28, 24.5, 31, 27.5, (120, 120, 130))
    c.ellipse(14, 28.5, 9, 2.5, INK)
    c.circle(16, 12, 10, INK)
    c.circle(16, 12, 9, (245, 245, 248))
    c.lens(16, 12, 5)


def analog_camera(c):
    box_camera(c, (205, 170, 120), stand=False)
    c.line(3, 17, 1, 17, 1.6, INK)
    c.line(1.5, 17, 1.5, 29, 1.6, INK)
    c.line(1.5, 28.5, 10, 28.5, 1.6, INK)
    c.framed_rect(9, 26, 15, 31, (240, 200, 40), 1)


def hub(c, body, ports, led):
    c.framed_rect(1.5, 11, 30.5, 23, body, 2)
    for i in range(5):
        x = 4 + i * 5.2
        c.rect(x, 16, x + 3.6, 21, ports)
        c.rect(x + 0.8, 13, x + 2.8, 14.5, led, 0.7)
    c.rect(5, 23, 8, 25, INK)
    c.rect(24, 23, 27, 25, INK)


def notebook(c, shell, screen, content):
    c.framed_rect(6, 4, 26, 19, shell, 1.5)
    c.rect(8, 6, 24, 17.5, screen)
    for i, w in enumerate((12, 9, 11)):
        c.rect(10, 8 + i * 3, 10 + w, 9.3 + i * 3, content)
    c.polygon([(5, 19.5), (27, 19.5), (31, 26), (1, 26)], INK)
    c.polygon([(6, 20.5), (26, 20.5), (29, 25), (3, 25)], shell)
    for row in range(2):
        for k in range(7):
            x = 7.5 + k * 2.5 - row * 0.8
            c.rect(x, 21.3 + row * 1.7, x + 1.6, 22.4 + row * 1.7, (90, 90, 100))


def desktop(c, shell, screen, content):
    c.framed_rect(1, 4, 21, 18, shell, 1.5)
    c.rect(3, 6, 19, 16.5, screen)
    for i, w in enumerate((11, 8, 10)):
        c.rect(5, 8 + i * 2.6, 5 + w, 9.2 + i * 2.6, content)
    c.rect(9, 18, 13, 23, INK)
    c.rect(5, 22.5, 17, 25, shell, 1)
    c.framed_rect(22.5, 3, 31, 29, shell, 1)
    c.rect(24.5, 6, 29, 7.5, INK)
    c.rect(24.5, 9, 29, 10.5, INK)
    c.circle(26.75, 24, 1.5, LED_GREEN)


ICONS = [
    ("img_netcam1.jpg", lambda c: box_camera(c, (232, 232, 238))),
    ("img_netcam2.jpg", lambda c: box_camera(c, (60, 60, 70))),
    ("img_netcam3.jpg", dome_camera),
    ("img_netcam4.jpg", bullet_camera),
    ("img_netcam5.jpg", ptz_camera),
    ("img_netcam6.jpg", cube_camera),
    ("img_usbcam1.jpg", usb_camera),
    ("img_anacam1.jpg", analog_camera),
    ("img_hub1.jpg", lambda c: hub(c, (225, 225, 230), INK, LED_GREEN)),
    ("img_hub2.jpg", lambda c: hub(c, (70, 72, 84), (230, 230, 235), LED_ORANGE)),
    ("img_notepc1.jpg", lambda c: notebook(c, (200, 200, 208), (40, 90, 170), (200, 225, 255))),
    ("img_notepc2.jpg", lambda c: notebook(c, (55, 55, 62), (30, 110, 60), (200, 250, 200))),
    ("img_deskpc1.jpg", lambda c: desktop(c, (215, 215, 222), (40, 90, 170), (200, 225, 255))),
    ("img_deskpc2.jpg", lambda c: desktop(c, (60, 60, 68), (30, 110, 60), (200, 250, 200))),
]


def write_jpeg(cjpeg, path, rgb):
    ppm = b"P6\n%d %d\n255\n" % (SIZE, SIZE) + rgb
    tmp = path + ".tmp"
    subprocess.run([cjpeg, "-quality", "95", "-sample", "1x1", "-optimize", "-outfile", tmp], input=ppm, check=True)
    os.replace(tmp, path)


def main(argv):
    cjpeg = "cjpeg"
    args = argv[1:]
    if len(args) == 3 and args[0] == "--cjpeg":
        cjpeg, args = args[1], args[2:]
    if len(args) != 1:
        sys.stderr.write(__doc__)
        return 2
    folder = args[0]
    os.makedirs(folder, exist_ok=True)
    for name, draw in ICONS:
        canvas = Canvas()
        draw(canvas)
        write_jpeg(cjpeg, os.path.join(folder, name), canvas.pixels())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
