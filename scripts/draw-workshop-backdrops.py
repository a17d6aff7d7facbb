#!/usr/bin/env python3
"""Draws the workshop's two backdrop pictures (SVG): plugins as a field of small tiles, MCP as
servers linked by cables. Run from the repository root; the pictures are committed."""
import math
import random

WIDTH, HEIGHT = 1920, 1080
OUT = "page/components/customize/tools/backdrops"


def svg(body, glow):
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{HEIGHT}" viewBox="0 0 {WIDTH} {HEIGHT}">
<defs>
<radialGradient id="glow" cx="70%" cy="45%" r="65%">
<stop offset="0" stop-color="{glow}" stop-opacity="0.34"/>
<stop offset="0.55" stop-color="{glow}" stop-opacity="0.08"/>
<stop offset="1" stop-color="#050505" stop-opacity="0"/>
</radialGradient>
</defs>
<rect width="100%" height="100%" fill="#050505"/>
<rect width="100%" height="100%" fill="url(#glow)"/>
{body}
</svg>
"""


def plugins():
    random.seed(6)
    parts = []
    size, gap = 54, 22
    for row in range(HEIGHT // (size + gap) + 1):
        for column in range(WIDTH // (size + gap) + 1):
            x = column * (size + gap) + (row % 2) * (size + gap) / 2
            y = row * (size + gap)
            # Brighter towards the right, where the panel leaves room.
            weight = max(0.0, (x / WIDTH) - 0.25)
            if random.random() > 0.35 + weight:
                continue
            opacity = 0.05 + 0.3 * weight * random.random()
            lit = random.random() < 0.08 * weight
            colour = "#3ddc97" if lit else "#8b7cff"
            parts.append(f'<rect x="{x:.0f}" y="{y:.0f}" width="{size}" height="{size}" rx="12" '
                         f'fill="none" stroke="{colour}" stroke-opacity="{opacity + (0.35 if lit else 0):.2f}" stroke-width="1.5"/>')
            if lit:
                parts.append(f'<rect x="{x + 17:.0f}" y="{y + 17:.0f}" width="20" height="20" rx="5" fill="#3ddc97" fill-opacity="0.5"/>')
    return svg("\n".join(parts), "#8b7cff")


def mcp():
    random.seed(11)
    parts = []
    nodes = [(random.uniform(WIDTH * 0.45, WIDTH * 0.98), random.uniform(40, HEIGHT - 40)) for _ in range(26)]
    for i, (x, y) in enumerate(nodes):
        for (u, v) in nodes[i + 1:]:
            distance = math.hypot(u - x, v - y)
            if distance < 330:
                middle = (x + u) / 2
                parts.append(f'<path d="M{x:.0f} {y:.0f} C{middle:.0f} {y:.0f} {middle:.0f} {v:.0f} {u:.0f} {v:.0f}" '
                             f'fill="none" stroke="#4cc9f0" stroke-opacity="{0.28 - distance / 1500:.2f}" stroke-width="1.4"/>')
    for x, y in nodes:
        parts.append(f'<rect x="{x - 34:.0f}" y="{y - 22:.0f}" width="68" height="44" rx="9" fill="#0f0f13" '
                     f'stroke="#4cc9f0" stroke-opacity="0.45" stroke-width="1.5"/>')
        for k in range(3):
            parts.append(f'<circle cx="{x - 20 + k * 12:.0f}" cy="{y:.0f}" r="3" fill="#3ddc97" fill-opacity="{0.25 + 0.25 * k:.2f}"/>')
    return svg("\n".join(parts), "#4cc9f0")


if __name__ == "__main__":
    for name, draw in (("plugins", plugins), ("mcp", mcp)):
        with open(f"{OUT}/{name}.svg", "w") as out:
            out.write(draw())
