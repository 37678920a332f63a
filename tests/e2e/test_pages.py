"""The main page comes from the embedded files under the program's own origin, and its
content security policy lets the bundled module run while refusing inline script."""
import unittest

from harness import ProgramTest


class MainPage(ProgramTest):
    def test_main_page_loads_from_embedded_files_and_policy_blocks_inline_script(self):
        s = self.session()
        s.wait_for("return document.readyState === 'complete' && "
                   "document.documentElement.getAttribute('data-booted') === '1';")
        self.assertEqual(s.url(), 'twapp://localhost/index.html')
        self.assertEqual(s.execute('return document.title;'), 'tidewarden')
        # The bundled module ran: it drew into #root.
        self.assertTrue(s.execute("return document.getElementById('root').childElementCount > 0;"))
        # The stylesheet loaded under 'self'.
        self.assertTrue(s.execute(
            "return [...document.styleSheets].some((x) => /\\/assets\\/style-.*\\.css$/.test(x.href));"))

        outcome = s.execute_async(
            """
            const done = arguments[arguments.length - 1];
            const violations = [];
            document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
            const el = document.createElement('script');
            el.textContent = 'window.__inlineRan = true;';
            document.head.appendChild(el);
            setTimeout(() => done({ran: window.__inlineRan === true, violations}), 200);
            """)
        self.assertFalse(outcome['ran'])
        self.assertTrue(any(v.startswith('script-src') for v in outcome['violations']), outcome)

    def test_object_prototype_is_frozen(self):
        s = self.session()
        s.wait_for("return document.readyState === 'complete';")
        self.assertTrue(s.execute('return Object.isFrozen(Object.prototype);'))

    def test_frozen_prototype_cannot_change_but_objects_may_shadow_it(self):
        s = self.session()
        s.wait_for("return document.readyState === 'complete';")
        outcome = s.execute("""
            'use strict';
            const tries = {};
            try { Object.prototype.injected = 1; tries.add = 'added'; } catch (e) { tries.add = 'refused'; }
            try { Object.prototype.toString = () => 'x'; tries.change = 'changed'; } catch (e) { tries.change = 'refused'; }
            function Spec() {}
            Spec.prototype.toString = function () { return 'spec'; };  // libraries do this
            const o = {}; o.constructor = 5;
            return [tries.add, tries.change, String(new Spec()), o.constructor, ({}).toString(),
                    Object.getOwnPropertyNames(Object.prototype).includes('injected')];""")
        self.assertEqual(outcome, ['refused', 'refused', 'spec', 5, '[object Object]', False])

    def test_font_lists_keep_the_families_drawn_and_draw_the_same(self):
        s = self.session()
        s.wait_for("return document.documentElement.getAttribute('data-booted') === '1';")
        outcome = s.execute("""
            const root = [...document.styleSheets].flatMap((x) => [...x.cssRules]).find((r) => r.selectorText === ':root');
            const style = getComputedStyle(document.documentElement);
            const context = document.createElement('canvas').getContext('2d');
            const texts = ['Portfolio 1.4.2 · 99%', 'İstanbul ığüşöç ĞÜŞİÖÇ', 'mmmWWWiii@#{}→—…', '0123456789'];
            const lists = {};
            for (const name of ['--font', '--mono']) {
              const declared = root.style.getPropertyValue(name).trim();
              const used = style.getPropertyValue(name).trim();
              const widths = (list) => ['400 13px', '600 11px', 'italic 16px'].flatMap((size) => texts.map((text) => {
                context.font = `${size} ${list}`;
                return context.measureText(text).width;
              }));
              lists[name] = {declared, used, same: JSON.stringify(widths(declared)) === JSON.stringify(widths(used))};
            }
            return lists;""")
        for name, got in outcome.items():
            declared = [f.strip() for f in got['declared'].split(',')]
            used = [f.strip() for f in got['used'].split(',')]
            # The families kept are the declared ones, in their order, with the generic one last;
            # names of other systems' fonts are gone.
            self.assertEqual(used, [f for f in declared if f in used], got)
            self.assertEqual(used[-1], declared[-1], got)
            self.assertNotIn('-apple-system', used)
            self.assertTrue(got['same'], f'{name} draws differently: {got}')


if __name__ == '__main__':
    unittest.main()
