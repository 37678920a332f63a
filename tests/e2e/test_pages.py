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


if __name__ == '__main__':
    unittest.main()
