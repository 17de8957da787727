#!/usr/bin/env python3
"""Draws every picture of the skin package and the installer's icon.

    make_pictures.py OUT_DIR

Writes the 55 pictures of the package (PNG and JPEG, at the sizes the forms
expect), "marrowtide.ico" (16, 32, 48 and 256 pixels) and "pictures.list"
(the pictures' names, for the packer) into OUT_DIR. The 40 pictures that the
forms and the wizard show are also drawn at 1.5 and 2 times their size, for
displays above 100 %, into OUT_DIR/150 and OUT_DIR/200, named as in the
package and listed in "scaled.list"; each is its picture's size times the
scale, rounded (halves up). Every
picture is drawn from shapes in the product's colours, green #14C39D and blue
#2C8FFF; nothing is read from disk except one font of Debian's
fonts-dejavu-core for the word mark. The output is the same for the same
Pillow, so the build can make it afresh every time.

Shapes are drawn at a multiple of the final size and scaled down, which gives
their edges antialiasing that Pillow's drawing functions do not have.
"""

import argparse
import io
import math
import pathlib
import random
import struct
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

GREEN = (0x14, 0xC3, 0x9D)
BLUE = (0x2C, 0x8F, 0xFF)
GREEN_DARK = (0x0E, 0xA3, 0x83)
BLUE_DARK = (0x1A, 0x74, 0xDB)
WHITE = (255, 255, 255)
AMBER = (0xF5, 0xA6, 0x23)
RED = (0xF2, 0x5C, 0x54)
RED_DARK = (0xD6, 0x45, 0x41)
SLATE = (0x5E, 0x69, 0x78)
INK = (0x23, 0x30, 0x3F)

WORDMARK_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

SS = 4  # supersampling factor of small pictures
PICTURE_LIST = "pictures.list"  # the names of the package's pictures, one a line
SCALED_LIST = "scaled.list"  # the names of the pictures also drawn larger, one a line
SCALES = (150, 200)  # the larger scales, in percent (folders of OUT_DIR)

# Pictures the package keeps at their names and sizes for older skins: no
# form and no code shows them, so they are not drawn at larger scales.
KEPT_FOR_OLDER_SKINS = {
    "arrow_down_disable.png", "arrow_up_disable.png", "b_216_64.png", "b_216_64_hover.png",
    "b_216_64_press.png", "edit.png", "error.png", "error_ho.png", "hide - 副本.png", "line.png",
    "logo_line.png", "min2.png", "process_bottom.png", "uninst_process_bottom.png", "uninst_process_top.png",
}

# The scale the pictures are drawn at: 1 for the package's own, 1.5 and 2
# for the larger drawings (main() sets it). Every picture is drawn from the
# same shapes at every scale: its supersampled canvas and its final size are
# multiplied, the coordinates inside stay as they are.
SCALE = 1


def sup(s):
    """A supersampling factor at the current scale: s times it (a whole
    number for every factor and scale used here)."""
    v = s * SCALE
    return int(v) if v == int(v) else v


def out(size):
    """A picture size (w, h) at the current scale, each side rounded, halves up."""
    return tuple(int(math.floor(v * SCALE + 0.5)) for v in size)


# ---------------------------------------------------------------- helpers

def mix(c0, c1, t):
    """The colour t of the way from c0 to c1 (RGB or RGBA tuples)."""
    return tuple(round(a + (b - a) * t) for a, b in zip(c0, c1))


def shade(c, f):
    """c darkened (f < 1) or lightened towards white (f > 1)."""
    if f <= 1:
        return tuple(round(v * f) for v in c)
    return mix(c, WHITE, f - 1)


def rgba(c, a=255):
    return tuple(c[:3]) + (a,)


def gradient(w, h, stops, angle=0.0):
    """An RGBA image w x h whose colour runs through `stops` (a list of RGB
    tuples, evenly spaced) along the direction `angle` degrees clockwise from
    "left to right"; the first stop lies on the rectangle's first corner in
    that direction and the last stop on its last corner."""
    th = math.radians(angle)
    along = abs(w * math.cos(th)) + abs(h * math.sin(th))
    across = abs(w * math.sin(th)) + abs(h * math.cos(th))
    length, width = max(2, math.ceil(along)), max(2, math.ceil(across))
    ramp = Image.linear_gradient("L").rotate(90, expand=True)  # 0 at the left
    ramp = ramp.resize((length, width), Image.Resampling.BILINEAR)
    ramp = ramp.rotate(-angle, resample=Image.Resampling.BICUBIC, expand=True)
    left = (ramp.width - w) // 2
    top = (ramp.height - h) // 2
    ramp = ramp.crop((left, top, left + w, top + h))
    channels = []
    for ch in range(3):
        lut = []
        for v in range(256):
            pos = v / 255 * (len(stops) - 1)
            i = min(int(pos), len(stops) - 2)
            lut.append(round(stops[i][ch] + (stops[i + 1][ch] - stops[i][ch]) * (pos - i)))
        channels.append(ramp.point(lut))
    channels.append(Image.new("L", (w, h), 255))
    return Image.merge("RGBA", channels)


def mask_of(size, draw_fn):
    """An L mask of `size` on which draw_fn(ImageDraw) drew with fill 255."""
    m = Image.new("L", size, 0)
    draw_fn(ImageDraw.Draw(m))
    return m


def paint(mask, fill, alpha=255):
    """An RGBA layer: `fill` (an RGB colour or an RGBA image of the mask's
    size) showing through `mask` (partial coverage kept), scaled by `alpha`."""
    if isinstance(fill, Image.Image):
        layer = fill.copy()
        a = ImageChops.multiply(layer.getchannel("A"), mask)
    else:
        layer = Image.new("RGBA", mask.size, rgba(fill))
        a = mask.copy()
    if alpha != 255:
        a = a.point(lambda v: v * alpha // 255)
    layer.putalpha(a)
    return layer


def over(base, layer, xy=(0, 0)):
    """Composites layer onto base in place (both RGBA)."""
    base.alpha_composite(layer, dest=xy)
    return base


def down(img, size):
    """Scales a supersampled drawing to its final size. The box filter
    averages areas: no ringing around hard edges, unlike Lanczos."""
    return img.resize(size, Image.Resampling.BOX)


def round_line(draw, points, width, fill=255):
    """A polyline with round joins and round caps."""
    draw.line(points, fill=fill, width=round(width), joint="curve")
    r = width / 2
    for x, y in (points[0], points[-1]):
        draw.ellipse((x - r, y - r, x + r, y + r), fill=fill)


def thick_curve(draw, points, width, fill=255):
    """A smooth stroke along a gently bending polyline, with round caps:
    the outline offset by half the width on each side, filled as one
    polygon (Pillow's wide lines break up along curves)."""
    r = width / 2
    left, right = [], []
    for i, (x, y) in enumerate(points):
        x0, y0 = points[max(i - 1, 0)]
        x1, y1 = points[min(i + 1, len(points) - 1)]
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / length * r, dx / length * r
        left.append((x + nx, y + ny))
        right.append((x - nx, y - ny))
    draw.polygon(left + right[::-1], fill=fill)
    for x, y in (points[0], points[-1]):
        draw.ellipse((x - r, y - r, x + r, y + r), fill=fill)


def wave_points(x0, x1, base, amp, period, phase, step=2.0):
    pts = []
    x = x0
    while x <= x1:
        pts.append((x, base + amp * math.sin(2 * math.pi * x / period + phase)))
        x += step
    pts.append((x1, base + amp * math.sin(2 * math.pi * x1 / period + phase)))
    return pts


def wave_mask(size, base, amp, period, phase, bottom=None):
    """Everything below a sine curve across the whole width."""
    w, h = size
    pts = wave_points(-4, w + 4, base, amp, period, phase)
    pts += [(w + 4, h + 4 if bottom is None else bottom), (-4, h + 4 if bottom is None else bottom)]
    return mask_of(size, lambda d: d.polygon(pts, fill=255))


def soft_glow(size, centre, radius, colour, alpha, blur):
    m = mask_of(size, lambda d: d.ellipse((centre[0] - radius, centre[1] - radius,
                                           centre[0] + radius, centre[1] + radius), fill=255))
    m = m.filter(ImageFilter.GaussianBlur(blur))
    return paint(m, colour, alpha)


def pill(size, radius, fill, border=None, border_width=0, scale=SS):
    """A rounded rectangle filling `size`, drawn supersampled; `fill` is an RGB
    colour or a gradient stop list (drawn left to right)."""
    w, h = size
    scale = sup(scale)
    W, H = w * scale, h * scale
    img = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    outer = mask_of((W, H), lambda d: d.rounded_rectangle((0, 0, W - 1, H - 1), radius * scale, fill=255))
    if border:
        over(img, paint(outer, border))
        b = border_width * scale
        inner = mask_of((W, H), lambda d: d.rounded_rectangle(
            (b, b, W - 1 - b, H - 1 - b), max(0, radius * scale - b), fill=255))
    else:
        inner = outer
    if isinstance(fill, list):
        over(img, paint(inner, gradient(W, H, fill, 0)))
    else:
        over(img, paint(inner, fill))
    return down(img, out(size))


def for_display(shown, stored, draw):
    """A picture stored at `stored` pixels that the toolkit stretches to
    `shown`: drawn at the shown size and squeezed to the stored one, so that
    it looks as designed once stretched back."""
    return draw(shown).resize(out(stored), Image.Resampling.BICUBIC)


# ------------------------------------------------------------ the mark

def mark_mask(n, simple):
    """The product mark, white on black, in an n x n mask (supersampled by the
    caller): a crescent moon over two waves; one wave and a full moon when the
    picture is too small for details."""
    m = Image.new("L", (n, n), 0)
    d = ImageDraw.Draw(m)
    if simple:
        # 16 pixels: a full moon and two bolder, flatter waves.
        cx, cy, r = 0.70 * n, 0.25 * n, 0.13 * n
        d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=255)
        period = 0.46 * n
        for base in (0.59 * n, 0.81 * n):
            pts = wave_points(0.17 * n, 0.83 * n, base, 0.04 * n, period,
                              -math.pi / 2 - 2 * math.pi * 0.17 * n / period, step=n / 200)
            thick_curve(d, pts, 0.13 * n)
        return m
    cx, cy, r = 0.665 * n, 0.305 * n, 0.145 * n
    d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=255)
    r2 = 0.125 * n
    d.ellipse((cx - 0.075 * n - r2, cy - 0.06 * n - r2, cx - 0.075 * n + r2, cy - 0.06 * n + r2), fill=0)
    period = 0.30 * n
    for base, width in ((0.56 * n, 0.078 * n), (0.72 * n, 0.078 * n)):
        pts = wave_points(0.21 * n, 0.79 * n, base, 0.045 * n, period, -math.pi / 2 - 2 * math.pi * 0.21 * n / period,
                          step=n / 300)
        thick_curve(d, pts, width)
    return m


def brand_tile(n, scale=SS):
    """The icon: a rounded square in the brand gradient with the white mark."""
    N = n * scale
    simple = n < 32
    tile = mask_of((N, N), lambda d: d.rounded_rectangle((0, 0, N - 1, N - 1), 0.22 * N, fill=255))
    img = paint(tile, gradient(N, N, [GREEN, BLUE], 45))
    over(img, paint(mark_mask(N, simple), WHITE))
    return down(img, (n, n))


def logo_84():
    """The logo of the wizard's pages: a white tile with the mark in the brand
    gradient, lifted from the coloured page by a soft shadow."""
    n, S = 84, sup(SS)
    N = n * S
    img = Image.new("RGBA", (N, N), (0, 0, 0, 0))
    inset = 4 * S
    box = (inset, inset - S, N - 1 - inset, N - 1 - inset - S)
    shadow = mask_of((N, N), lambda d: d.rounded_rectangle((box[0], box[1] + 3 * S, box[2], box[3] + 3 * S),
                                                           17 * S, fill=255))
    over(img, paint(shadow.filter(ImageFilter.GaussianBlur(3 * S)), (8, 52, 92), 90))
    tile = mask_of((N, N), lambda d: d.rounded_rectangle(box, 17 * S, fill=255))
    over(img, paint(tile, WHITE))
    side = box[2] - box[0]
    mk = mark_mask(side, False)
    ink = Image.new("RGBA", (N, N), (0, 0, 0, 0))
    ink.paste(gradient(side, side, [GREEN, BLUE], -45), (box[0], box[1]))
    full = Image.new("L", (N, N), 0)
    full.paste(mk, (box[0], box[1]))
    over(img, paint(full, ink))
    return down(img, out((n, n)))


def wordmark(size, colour, text="MARROWTIDE", tracking=0.16):
    """The product's name in spaced capitals, centred in `size`."""
    w, h = size
    S = sup(SS)
    font_px = h * S
    while True:
        font = ImageFont.truetype(WORDMARK_FONT, font_px)
        widths = [font.getlength(ch) for ch in text]
        gap = tracking * font_px
        total = sum(widths) + gap * (len(text) - 1)
        top, bottom = font.getbbox("M")[1], font.getbbox("M")[3]
        if total <= (w - 2) * S and bottom - top <= (h - 5) * S:
            break
        font_px -= 1
    img = Image.new("RGBA", (w * S, h * S), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    x = (w * S - total) / 2
    y = (h * S - (bottom - top)) / 2 - top
    for ch, cw in zip(text, widths):
        d.text((x, y), ch, font=font, fill=rgba(colour))
        x += cw + gap
    return down(img, out(size))


# ------------------------------------------------------------ backgrounds

def header_base(w, h, S):
    """The coloured band of the wizard: the brand gradient with the tide
    ripples around the logo."""
    img = gradient(w * S, h * S, [GREEN, mix(GREEN, BLUE, 0.55), BLUE], 20)
    size = img.size
    over(img, soft_glow(size, (-30 * S, -70 * S), 190 * S, WHITE, 22, 2 * S))
    over(img, soft_glow(size, (640 * S, 30 * S), 120 * S, WHITE, 16, 2 * S))
    over(img, soft_glow(size, (327 * S, 121 * S), 70 * S, WHITE, 60, 30 * S))
    for r, a in ((64, 40), (96, 26), (132, 16), (172, 9)):
        ring = mask_of(size, lambda d, r=r: d.ellipse(((327 - r) * S, (121 - r) * S, (327 + r) * S, (121 + r) * S),
                                                     outline=255, width=round(1.3 * S)))
        over(img, paint(ring, WHITE, a))
    return img


def waves_to_white(img, S, base):
    """Three waves across the bottom of the band, the last one pure white so
    that the band runs into the white part of the page below it."""
    size = img.size
    over(img, paint(wave_mask(size, (base - 22) * S, 8 * S, 310 * S, 0.4), WHITE, 40))
    over(img, paint(wave_mask(size, (base - 11) * S, 7 * S, 250 * S, 2.1), WHITE, 80))
    over(img, paint(wave_mask(size, base * S, 5 * S, 380 * S, 3.3), WHITE))


def install_bk():
    S = sup(2)
    w, h = 655, 269
    img = header_base(w, h, S)
    waves_to_white(img, S, 247)
    return down(img, out((w, h))).convert("RGB")


def finish_bk():
    S = sup(2)
    w, h = 655, 339
    img = header_base(w, h, S)
    # Confetti sparkles: the pages look alike, the finish has something to celebrate.
    rng = random.Random(339)
    sparkles = Image.new("L", img.size, 0)
    d = ImageDraw.Draw(sparkles)
    placed = 0
    while placed < 26:
        x, y = rng.uniform(20, 635), rng.uniform(18, 200)
        if 200 < x < 455 and y > 40:      # the logo and the word mark
            continue
        if x > 560 and y < 50:           # the window buttons
            continue
        r = rng.uniform(2.0, 4.5) * S
        X, Y = x * S, y * S
        d.polygon([(X, Y - r), (X + r * 0.28, Y - r * 0.28), (X + r, Y), (X + r * 0.28, Y + r * 0.28),
                   (X, Y + r), (X - r * 0.28, Y + r * 0.28), (X - r, Y), (X - r * 0.28, Y - r * 0.28)],
                  fill=rng.choice((150, 190, 230)))
        placed += 1
    over(img, paint(sparkles, WHITE))
    waves_to_white(img, S, 232)
    return down(img, out((w, h))).convert("RGB")


def slide_dawn():
    """Slideshow 0: a green sea at dawn."""
    S = sup(2)
    w, h = 656, 325
    W, H = w * S, h * S
    img = gradient(W, H, [(0x5F, 0xD6, 0xB8), (0xB8, 0xF0, 0xDE), (0xF4, 0xFD, 0xF8)], 90)
    over(img, soft_glow(img.size, (468 * S, 176 * S), 92 * S, (255, 250, 225), 150, 28 * S))
    over(img, paint(mask_of(img.size, lambda d: d.ellipse((418 * S, 126 * S, 518 * S, 226 * S), fill=255)),
                    (255, 251, 232)))
    clouds = Image.new("L", img.size, 0)
    d = ImageDraw.Draw(clouds)
    for cx, cy, cw in ((120, 70, 120), (300, 44, 80), (560, 84, 100)):
        d.rounded_rectangle(((cx - cw / 2) * S, cy * S, (cx + cw / 2) * S, (cy + 16) * S), 8 * S, fill=255)
        d.ellipse(((cx - cw / 4) * S, (cy - 12) * S, (cx + cw / 8) * S, (cy + 14) * S), fill=255)
    over(img, paint(clouds, WHITE, 190))
    birds = Image.new("L", img.size, 0)
    d = ImageDraw.Draw(birds)
    for bx, by, bs in ((210, 110, 9), (232, 98, 7), (248, 116, 6)):
        round_line(d, [(bx * S - bs * S, by * S - bs * 0.5 * S), (bx * S, by * S),
                       (bx * S + bs * S, by * S - bs * 0.5 * S)], 1.6 * S)
    over(img, paint(birds, (0x1B, 0x6E, 0x5E), 150))
    layers = ((196, 6, 300, 0.3, (0x8F, 0xE3, 0xCB)), (222, 8, 260, 1.9, (0x4F, 0xD3, 0xB0)),
              (250, 9, 340, 3.0, GREEN), (282, 8, 290, 4.4, GREEN_DARK))
    for base, amp, period, phase, colour in layers:
        over(img, paint(wave_mask(img.size, base * S, amp * S, period * S, phase), colour))
    glints = Image.new("L", img.size, 0)
    d = ImageDraw.Draw(glints)
    for gx, gy, gl in ((440, 210, 30), (476, 216, 18), (402, 232, 22), (500, 238, 26), (456, 262, 16)):
        round_line(d, [(gx * S, gy * S), ((gx + gl) * S, gy * S)], 3 * S)
    over(img, paint(glints.filter(ImageFilter.GaussianBlur(0.6 * S)), WHITE, 130))
    return down(img, out((w, h))).convert("RGB")


def slide_devices():
    """Slideshow 1: a computer and a phone kept in step, on blue."""
    S = sup(2)
    w, h = 656, 325
    W, H = w * S, h * S
    img = gradient(W, H, [BLUE, (0x1E, 0x62, 0xD6)], 35)
    dots = Image.new("L", img.size, 0)
    d = ImageDraw.Draw(dots)
    for gy in range(14, h, 24):
        for gx in range(14, w, 24):
            d.ellipse(((gx - 1.1) * S, (gy - 1.1) * S, (gx + 1.1) * S, (gy + 1.1) * S), fill=255)
    over(img, paint(dots, WHITE, 34))
    over(img, soft_glow(img.size, (330 * S, 160 * S), 210 * S, WHITE, 38, 40 * S))

    def panel(box, radius, colour, alpha=255):
        over(img, paint(mask_of(img.size, lambda d: d.rounded_rectangle([v * S for v in box], radius * S,
                                                                         fill=255)), colour, alpha))

    # shadows, then the laptop and the phone
    sh = mask_of(img.size, lambda d: (d.rounded_rectangle((112 * S, 92 * S, 312 * S, 236 * S), 10 * S, fill=255),
                                      d.rounded_rectangle((446 * S, 72 * S, 538 * S, 252 * S), 14 * S, fill=255)))
    over(img, paint(sh.filter(ImageFilter.GaussianBlur(9 * S)), (10, 40, 110), 90))
    panel((124, 86, 300, 206), 8, WHITE)
    panel((132, 94, 292, 198), 4, (0xEA, 0xF3, 0xFF))
    panel((132, 94, 292, 108), 4, (0xD2, 0xE4, 0xFF))
    panel((140, 116, 196, 190), 4, (0xC9, 0xF0, 0xE6))
    for i, (lw, col) in enumerate(((80, BLUE), (64, (0x9C, 0xC8, 0xFF)), (74, (0x9C, 0xC8, 0xFF)),
                                   (52, GREEN), (70, (0x9C, 0xC8, 0xFF)))):
        panel((206, 120 + i * 14, 206 + lw, 126 + i * 14), 3, col)
    panel((104, 206, 320, 220), 6, (0xF2, 0xF6, 0xFC))
    panel((190, 206, 234, 211), 2, (0xC9, 0xD6, 0xE8))
    panel((452, 66, 532, 246), 14, WHITE)
    panel((459, 82, 525, 230), 6, (0xEA, 0xF3, 0xFF))
    panel((482, 72, 502, 76), 2, (0xC9, 0xD6, 0xE8))
    panel((467, 92, 517, 142), 6, (0xC9, 0xF0, 0xE6))
    for i, (lw, col) in enumerate(((46, BLUE), (36, (0x9C, 0xC8, 0xFF)), (42, GREEN), (30, (0x9C, 0xC8, 0xFF)))):
        panel((467, 154 + i * 16, 467 + lw, 161 + i * 16), 3, col)
    # the link between them, with the sync badge in its middle
    link = Image.new("L", img.size, 0)
    d = ImageDraw.Draw(link)
    pts = [(312 + (440 - 312) * t, 150 - 46 * math.sin(math.pi * t)) for t in [i / 60 for i in range(61)]]
    for i in range(0, 60, 6):
        round_line(d, [(x * S, y * S) for x, y in pts[i:i + 3]], 2.6 * S)
    over(img, paint(link, WHITE, 220))
    cx, cy, r = 376, 104, 27
    over(img, soft_glow(img.size, (cx * S, (cy + 4) * S), r * S, (10, 40, 110), 90, 6 * S))
    over(img, paint(mask_of(img.size, lambda d: d.ellipse(((cx - r) * S, (cy - r) * S, (cx + r) * S, (cy + r) * S),
                                                          fill=255)), GREEN))
    arrows = Image.new("L", img.size, 0)
    d = ImageDraw.Draw(arrows)
    rr = 13 * S
    for start in (200, 20):
        d.arc((cx * S - rr, cy * S - rr, cx * S + rr, cy * S + rr), start, start + 130, fill=255, width=round(3.2 * S))
        a = math.radians(start + 130)
        tip = (cx * S + rr * math.cos(a), cy * S + rr * math.sin(a))
        t = (-math.sin(a), math.cos(a))   # direction of travel
        n = (math.cos(a), math.sin(a))
        k = 6 * S
        d.polygon([(tip[0] + t[0] * k, tip[1] + t[1] * k), (tip[0] + n[0] * k * 0.8, tip[1] + n[1] * k * 0.8),
                   (tip[0] - n[0] * k * 0.8, tip[1] - n[1] * k * 0.8)], fill=255)
    over(img, paint(arrows, WHITE))
    return down(img, out((w, h))).convert("RGB")


def slide_night():
    """Slideshow 2: the tide under the moon."""
    S = sup(2)
    w, h = 656, 325
    W, H = w * S, h * S
    img = gradient(W, H, [(0x0B, 0x1F, 0x45), (0x15, 0x36, 0x70), (0x1F, 0x55, 0x9A)], 90)
    rng = random.Random(2)
    stars = Image.new("L", img.size, 0)
    d = ImageDraw.Draw(stars)
    for _ in range(90):
        x, y, r = rng.uniform(4, 652), rng.uniform(4, 200), rng.uniform(0.5, 1.5)
        d.ellipse(((x - r) * S, (y - r) * S, (x + r) * S, (y + r) * S), fill=rng.randint(110, 255))
    for x, y, r in ((96, 52, 6), (248, 30, 4.5), (372, 88, 5), (602, 150, 4)):
        d.polygon([(x * S, (y - r) * S), ((x + r * 0.25) * S, (y - r * 0.25) * S), ((x + r) * S, y * S),
                   ((x + r * 0.25) * S, (y + r * 0.25) * S), (x * S, (y + r) * S),
                   ((x - r * 0.25) * S, (y + r * 0.25) * S), ((x - r) * S, y * S),
                   ((x - r * 0.25) * S, (y - r * 0.25) * S)], fill=255)
    over(img, paint(stars, WHITE))
    mx, my, mr = 508, 92, 40
    over(img, soft_glow(img.size, (mx * S, my * S), 80 * S, (200, 220, 255), 70, 30 * S))
    moon = mask_of(img.size, lambda d: (d.ellipse(((mx - mr) * S, (my - mr) * S, (mx + mr) * S, (my + mr) * S), fill=255),
                                        d.ellipse(((mx - mr - 22) * S, (my - mr - 12) * S, (mx + mr - 22) * S,
                                                   (my + mr - 12) * S), fill=0)))
    over(img, paint(moon, (0xFF, 0xF4, 0xD2)))
    layers = ((206, 6, 330, 0.8, (0x1C, 0x4F, 0x99)), (230, 8, 270, 2.4, (0x1E, 0x6C, 0xC0)),
              (258, 8, 350, 3.7, (0x17, 0x8F, 0xC4)), (288, 7, 300, 5.0, (0x12, 0xA8, 0xA0)))
    for i, (base, amp, period, phase, colour) in enumerate(layers):
        over(img, paint(wave_mask(img.size, base * S, amp * S, period * S, phase), colour))
        if i == 0:
            path = Image.new("L", img.size, 0)
            d = ImageDraw.Draw(path)
            for k, (px, py, pl) in enumerate(((488, 218, 40), (474, 232, 56), (492, 246, 34), (470, 262, 60),
                                              (486, 278, 44), (478, 300, 50))):
                round_line(d, [(px * S, py * S), ((px + pl) * S, py * S)], 2.4 * S)
            moonpath = path
    over(img, paint(moonpath, (0xFF, 0xF4, 0xD2), 150))
    return down(img, out((w, h))).convert("RGB")


# ------------------------------------------------------------ small pieces

def window_button(kind, state):
    """25 x 25 minimise and close buttons, white glyphs for the coloured band."""
    n, S = 25, sup(SS * 2)
    N = n * S
    img = Image.new("RGBA", (N, N), (0, 0, 0, 0))
    disc = mask_of((N, N), lambda d: d.ellipse((0.5 * S, 0.5 * S, N - 0.5 * S, N - 0.5 * S), fill=255))
    if state == "hot":
        over(img, paint(disc, RED if kind == "close" else WHITE, 235 if kind == "close" else 60))
    elif state == "pushed":
        over(img, paint(disc, RED_DARK if kind == "close" else WHITE, 255 if kind == "close" else 105))
    glyph = Image.new("L", (N, N), 0)
    d = ImageDraw.Draw(glyph)
    c = N / 2
    if kind == "min":
        round_line(d, [(c - 5 * S, c), (c + 5 * S, c)], 1.7 * S)
    else:
        k = 4.6 * S
        round_line(d, [(c - k, c - k), (c + k, c + k)], 1.7 * S)
        round_line(d, [(c - k, c + k), (c + k, c - k)], 1.7 * S)
    over(img, paint(glyph, WHITE))
    return down(img, out((n, n)))


def cross(size, colour, stroke, extent=None):
    """An X filling `size` (or `extent` of it, centred)."""
    w, h = size
    S = sup(SS * 2)
    W, H = w * S, h * S
    ew, eh = extent or size
    x0, y0 = (w - ew) / 2 * S, (h - eh) / 2 * S
    sw = stroke * S
    m = Image.new("L", (W, H), 0)
    d = ImageDraw.Draw(m)
    a = (x0 + sw / 2, y0 + sw / 2)
    b = (x0 + ew * S - sw / 2, y0 + eh * S - sw / 2)
    round_line(d, [a, b], sw)
    round_line(d, [(a[0], b[1]), (b[0], a[1])], sw)
    return down(paint(m, colour), out(size))


def minus(size, colour, stroke, length):
    w, h = size
    S = sup(SS * 2)
    m = Image.new("L", (w * S, h * S), 0)
    d = ImageDraw.Draw(m)
    c = (w * S / 2, h * S / 2 + S)
    round_line(d, [(c[0] - length * S / 2, c[1]), (c[0] + length * S / 2, c[1])], stroke * S)
    return down(paint(m, colour), out(size))


def triangle(size, colour, up, box=None):
    """A filled arrow head pointing down (or up) that fills `size` or `box`."""
    w, h = size
    S = sup(16)
    x0, y0, x1, y1 = box or (0, 0, w, h)
    m = Image.new("L", (w * S, h * S), 0)
    d = ImageDraw.Draw(m)
    if up:
        pts = [(x0 * S, y1 * S), (x1 * S, y1 * S), ((x0 + x1) / 2 * S, y0 * S)]
    else:
        pts = [(x0 * S, y0 * S), (x1 * S, y0 * S), ((x0 + x1) / 2 * S, y1 * S)]
    d.polygon(pts, fill=255)
    return down(paint(m, colour), out(size))


def field(size, radius=4):
    """A text field: white with a thin grey border."""
    return pill(size, radius, WHITE, border=(0xC9, 0xD2, 0xDD), border_width=1)


def warning_disc():
    n, S = 51, sup(SS * 2)
    N = n * S
    img = Image.new("RGBA", (N, N), (0, 0, 0, 0))
    over(img, paint(mask_of((N, N), lambda d: d.ellipse((S, S, N - S, N - S), fill=255)),
                    gradient(N, N, [(0xFF, 0xBD, 0x45), AMBER], 90)))
    g = Image.new("L", (N, N), 0)
    d = ImageDraw.Draw(g)
    c = N / 2
    round_line(d, [(c, 13 * S), (c, 30 * S)], 5.2 * S)
    d.ellipse((c - 3 * S, 35 * S, c + 3 * S, 41 * S), fill=255)
    over(img, paint(g, WHITE))
    return down(img, out((n, n)))


def warning_triangle():
    w, h, S = 49, 48, sup(SS * 2)
    W, H = w * S, h * S
    img = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    tri = Image.new("L", (W, H), 0)
    d = ImageDraw.Draw(tri)
    pts = [(W / 2, 5 * S), (W - 4 * S, H - 5 * S), (4 * S, H - 5 * S)]
    d.polygon(pts, fill=255)
    for i in range(3):   # rounded corners: a thick outline with round joins
        round_line(d, [pts[i], pts[(i + 1) % 3]], 7 * S)
    over(img, paint(tri, gradient(W, H, [(0xFF, 0xBD, 0x45), AMBER], 90)))
    g = Image.new("L", (W, H), 0)
    d = ImageDraw.Draw(g)
    c = W / 2
    round_line(d, [(c, 17 * S), (c, 31 * S)], 4.6 * S)
    d.ellipse((c - 2.7 * S, 35 * S, c + 2.7 * S, 40.4 * S), fill=255)
    over(img, paint(g, WHITE))
    return down(img, out((w, h)))


def head_band():
    """Title band of the viewers: near white with a thin brand line below."""
    w, h = out((600, 32))
    thin, band = out((1, 2))  # the grey line and the brand line under it
    img = gradient(w, h, [WHITE, (0xF1, 0xF4, 0xF8)], 90)
    over(img, paint(Image.new("L", (w, thin), 255), (0xE1, 0xE6, 0xEC)), (0, h - band - thin))
    over(img, gradient(w, band, [GREEN, BLUE], 0), (0, h - band))
    return img


def scroll_parts():
    """8 x 50: the up button (rows 0-8), the thumb (rows 8-25, round ends of
    5 rows that keep their shape when the middle is stretched) and the down
    button (rows 42-50)."""
    w, h, S = 8, 50, sup(16)
    img = Image.new("RGBA", (w * S, h * S), (0, 0, 0, 0))
    arrow = (0xA3, 0xAC, 0xB8)
    for up, (y0, y1) in ((True, (2.0, 6.0)), (False, (44.0, 48.0))):
        m = Image.new("L", img.size, 0)
        d = ImageDraw.Draw(m)
        if up:
            d.polygon([(1 * S, y1 * S), (7 * S, y1 * S), (4 * S, y0 * S)], fill=255)
        else:
            d.polygon([(1 * S, y0 * S), (7 * S, y0 * S), (4 * S, y1 * S)], fill=255)
        over(img, paint(m, arrow))
    thumb = mask_of(img.size, lambda d: d.rounded_rectangle((1 * S, 8 * S, 7 * S - 1, 25 * S - 1), 3 * S, fill=255))
    over(img, paint(thumb, (0xC3, 0xCA, 0xD3)))
    return down(img, out((w, h)))


def progress_fill(size):
    w, h = out(size)
    return gradient(w, h, [GREEN, BLUE], 0)


def logo_line():
    """A small horizontal lock-up (tile and name) for light backgrounds."""
    w, h = 136, 29
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    img.alpha_composite(brand_tile(25), (2, 2))
    img.alpha_composite(wordmark((103, 17), INK, text="Marrowtide", tracking=0.02), (32, 6))
    return img


# ------------------------------------------------------------ the icon

def ico_bytes(images):
    """An .ico holding the given square RGBA images: 32-bit DIBs for the small
    sizes (every Windows reads them) and PNG for 256 (as Windows' own icons)."""
    blobs = []
    for im in images:
        n = im.width
        if n >= 256:
            buf = io.BytesIO()
            im.save(buf, "PNG", optimize=True)
            blobs.append(buf.getvalue())
            continue
        header = struct.pack("<IiiHHIIiiII", 40, n, n * 2, 1, 32, 0, 0, 0, 0, 0, 0)
        px = im.tobytes("raw", "BGRA")
        rows = [px[y * n * 4:(y + 1) * n * 4] for y in range(n)]
        xor = b"".join(reversed(rows))
        stride = ((n + 31) // 32) * 4
        alpha = im.getchannel("A").tobytes()
        mask_rows = []
        for y in range(n):
            bits = bytearray(stride)
            for x in range(n):
                if alpha[y * n + x] == 0:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask_rows.append(bytes(bits))
        blobs.append(header + xor + b"".join(reversed(mask_rows)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for im, blob in zip(images, blobs):
        n = im.width
        out += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    return out + b"".join(blobs)


# ------------------------------------------------------------ the list

def pictures():
    """name -> function making the picture, every entry of the package."""
    b260 = [GREEN, BLUE]
    return {
        "install_bk.png": install_bk,
        "finish_bk.png": finish_bk,
        "logo_84_84.png": logo_84,
        "logo_zi.png": lambda: wordmark((143, 21), WHITE),
        "b_260_42.png": lambda: pill((260, 42), 21, b260),
        "b_260_42_h.png": lambda: pill((260, 42), 21, [shade(GREEN, 0.86), shade(BLUE, 0.86)]),
        "bb_260_40.png": lambda: for_display((260, 40), (260, 42),
                                             lambda s: pill(s, 20, WHITE, border=GREEN, border_width=2)),
        "bb_260_40_h.png": lambda: for_display((260, 40), (260, 42),
                                               lambda s: pill(s, 20, (0xE3, 0xF8, 0xF2), border=GREEN_DARK,
                                                              border_width=2)),
        "b_216_64_disable.png": lambda: for_display((260, 40), (216, 64),
                                                    lambda s: pill(s, 20, (0xF0, 0xF2, 0xF5),
                                                                   border=(0xD8, 0xDD, 0xE3), border_width=2)),
        "b_216_64.png": lambda: pill((216, 64), 32, b260),
        "b_216_64_hover.png": lambda: pill((216, 64), 32, [shade(GREEN, 1.12), shade(BLUE, 1.12)]),
        "b_216_64_press.png": lambda: pill((216, 64), 32, [shade(GREEN, 0.86), shade(BLUE, 0.86)]),
        "min.png": lambda: window_button("min", "normal"),
        "min_h.png": lambda: window_button("min", "hot"),
        "min_p.png": lambda: window_button("min", "pushed"),
        "close_n.png": lambda: window_button("close", "normal"),
        "close_h.png": lambda: window_button("close", "hot"),
        "close_p.png": lambda: window_button("close", "pushed"),
        "arrow_down.png": lambda: triangle((7, 5), (0x9A, 0xA1, 0xAB), up=False),
        "arrow_down_hover.png": lambda: triangle((7, 5), GREEN, up=False),
        "arrow_down_pressed.png": lambda: triangle((7, 5), shade(GREEN_DARK, 0.85), up=False),
        "arrow_up.png": lambda: triangle((7, 5), (0x9A, 0xA1, 0xAB), up=True),
        "arrow_up_hover.png": lambda: triangle((7, 5), GREEN, up=True),
        "arrow_up_pressed.png": lambda: triangle((7, 5), shade(GREEN_DARK, 0.85), up=True),
        "arrow_down_disable.png": lambda: triangle((8, 7), (0xD3, 0xD8, 0xDE), up=False, box=(0.5, 1.5, 7.5, 5.5)),
        "arrow_up_disable.png": lambda: triangle((8, 7), (0xD3, 0xD8, 0xDE), up=True, box=(0.5, 1.5, 7.5, 5.5)),
        "pathline.png": lambda: for_display((366, 30), (495, 35), field),
        "edit.png": lambda: field((224, 30)),
        "modify.png": lambda: for_display((104, 35), (104, 36), lambda s: pill(s, 4, BLUE)),
        "modify_pressed.png": lambda: for_display((104, 35), (104, 36), lambda s: pill(s, 4, BLUE_DARK)),
        "hide.png": lambda: pill((104, 36), 4, GREEN),
        "hide_pressed.png": lambda: pill((104, 36), 4, GREEN_DARK),
        "hide_disable.png": lambda: pill((104, 36), 4, (0xC3, 0xCA, 0xD2)),
        "hide - 副本.png": lambda: pill((104, 35), 4, GREEN),
        "bg0.jpg": slide_dawn,
        "bg1.jpg": slide_devices,
        "bg2.jpg": slide_night,
        "process_top.png": lambda: progress_fill((490, 4)),
        "process_bottom.png": lambda: Image.new("RGBA", (420, 3), rgba((0xE2, 0xE4, 0xE6))),
        "uninst_process_top.png": lambda: progress_fill((420, 3)),
        "uninst_process_bottom.png": lambda: Image.new("RGBA", (420, 3), rgba((0xE2, 0xE4, 0xE6))),
        "msgWarning.png": warning_disc,
        "warning.png": warning_triangle,
        "close_l.png": lambda: cross((9, 7), WHITE, 1.4),
        "ok.png": lambda: pill((67, 27), 3, BLUE),
        "ok_ho.png": lambda: pill((67, 27), 3, BLUE_DARK),
        "sho.png": lambda: pill((67, 27), 3, SLATE),
        "error.png": lambda: pill((67, 27), 3, RED),
        "error_ho.png": lambda: pill((67, 27), 3, RED_DARK),
        "head.png": head_band,
        "close2.png": lambda: cross((14, 14), (0x7D, 0x86, 0x92), 1.6, extent=(10, 10)),
        "min2.png": lambda: minus((14, 14), (0x7D, 0x86, 0x92), 1.6, 10),
        "scroll.png": scroll_parts,
        "line.png": lambda: Image.new("RGBA", (656, 2), rgba((0xE6, 0xEA, 0xEF))),
        "logo_line.png": logo_line,
    }


def save(img, path):
    if path.suffix == ".jpg":
        img.convert("RGB").save(path, "JPEG", quality=92, optimize=True, subsampling=0)
    else:
        img.save(path, "PNG", optimize=True)


def scaled_names():
    """The pictures drawn at the larger scales, in the package's order."""
    return [name for name in pictures() if name not in KEPT_FOR_OLDER_SKINS]


def main():
    global SCALE
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out_dir", type=pathlib.Path)
    parser.add_argument("--only", action="append", help="draw only this picture (repeatable)")
    args = parser.parse_args()
    args.out_dir.mkdir(parents=True, exist_ok=True)
    for name, make in pictures().items():
        if args.only and name not in args.only:
            continue
        save(make(), args.out_dir / name)
    if not args.only or "marrowtide.ico" in args.only:
        icon = ico_bytes([brand_tile(n) for n in (16, 32, 48, 256)])
        (args.out_dir / "marrowtide.ico").write_bytes(icon)
    makers = pictures()
    for percent in SCALES:
        SCALE = percent / 100
        folder = args.out_dir / str(percent)
        folder.mkdir(exist_ok=True)
        for name in scaled_names():
            if args.only and name not in args.only:
                continue
            save(makers[name](), folder / name)
    SCALE = 1
    if not args.only:
        # The packers take the pictures from these lists, written last: their
        # presence says that every picture is there.
        (args.out_dir / SCALED_LIST).write_text("".join(n + "\n" for n in scaled_names()), encoding="utf-8")
        (args.out_dir / PICTURE_LIST).write_text("".join(n + "\n" for n in pictures()), encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
