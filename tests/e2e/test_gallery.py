"""The design components in the real web view (test builds only): screenshots in light and
dark theme and in compact density, colours that differ between the themes, and a compact
density that changes table cells and nothing else."""
import os
import unittest
from pathlib import Path

from harness import BUILD, ProgramTest

SHOTS = Path(os.environ.get('TIDEWARDEN_SCREENSHOTS', BUILD / 'screenshots'))

# Computed look of every element, keyed by its position in the document.
SNAPSHOT = """
const keys = ['padding-top', 'padding-left', 'font-size', 'color', 'background-color', 'border-top-color'];
return [...document.querySelectorAll('body *')].map((el, i) => {
  const cs = getComputedStyle(el);
  return [i, el.tagName, keys.map((k) => cs.getPropertyValue(k)).join('|')];
});
"""


class Gallery(ProgramTest):
    def test_themes_and_density_in_the_component_gallery(self):
        s = self.session()
        s.wait_for("return document.documentElement.getAttribute('data-booted') === '1';")
        s.cmd('POST', '/url', {'url': 'twapp://localhost/index.html#gallery'})
        s.execute("document.documentElement.removeAttribute('data-booted'); setTimeout(() => location.reload(), 0);")
        s.wait_for("return document.documentElement.getAttribute('data-booted') === '1' && "
                   "document.querySelectorAll('.ds-gallery, [data-gallery], section').length > 3;")
        self.assertFalse(s.execute("return !!document.querySelector('[style]');"), 'no inline styles')
        # A table for the density check: the gallery's own components hold none.
        s.execute("""
            const t = document.createElement('table'); t.className = 'table';
            t.innerHTML = '<thead><tr><th>Name</th></tr></thead><tbody><tr><td>Kelp</td></tr></tbody>';
            document.body.prepend(t);""")
        SHOTS.mkdir(parents=True, exist_ok=True)

        s.execute("document.documentElement.setAttribute('data-theme', 'light');")
        s.screenshot(SHOTS / 'gallery-light.png')
        light = s.execute(SNAPSHOT)
        s.execute("document.documentElement.setAttribute('data-theme', 'dark');")
        s.screenshot(SHOTS / 'gallery-dark.png')
        dark = s.execute(SNAPSHOT)
        colours_changed = sum(1 for a, b in zip(light, dark) if a[2] != b[2])
        self.assertGreater(colours_changed, len(light) // 4)
        body = s.execute("return [getComputedStyle(document.body).backgroundColor, "
                         "getComputedStyle(document.body).color];")
        s.execute("document.documentElement.setAttribute('data-theme', 'light');")
        body_light = s.execute("return [getComputedStyle(document.body).backgroundColor, "
                               "getComputedStyle(document.body).color];")
        self.assertNotEqual(body, body_light)

        s.execute("document.documentElement.setAttribute('data-density', 'compact');")
        s.screenshot(SHOTS / 'gallery-compact.png')
        compact = s.execute(SNAPSHOT)
        changed = {tag for a, b in zip(light, compact) if a[2] != b[2] for tag in [a[1]]}
        self.assertEqual(changed, {'TD', 'TH'})
        for name in ('gallery-light.png', 'gallery-dark.png', 'gallery-compact.png'):
            self.assertGreater((SHOTS / name).stat().st_size, 10_000)


if __name__ == '__main__':
    unittest.main()
