"""The interface language follows the preferences in local storage, and they survive a
restart (the web views keep their storage in the data folder)."""
import unittest

from harness import ProgramTest

BOOTED = "return document.documentElement.getAttribute('data-booted') === '1';"
SKIP = "return document.querySelector('.skip').textContent;"


class Language(ProgramTest):
    def test_turkish_preference_applies_and_survives_a_restart(self):
        s = self.session(env={'LANG': 'en_US.UTF-8', 'LANGUAGE': 'en'})
        s.wait_for(BOOTED)
        self.assertEqual(s.execute(SKIP), 'Skip to content')
        s.execute("localStorage.setItem('tidewarden.prefs.v1', JSON.stringify({lang: 'tr'})); location.reload();")
        s.wait_for("return document.querySelector('.skip')?.textContent === 'İçeriğe geç';")
        self.assertEqual(s.execute("return document.documentElement.lang;"), 'tr')
        s.close()

        s2 = self.session(env={'LANG': 'en_US.UTF-8', 'LANGUAGE': 'en'})
        s2.wait_for(BOOTED)
        self.assertEqual(s2.execute(SKIP), 'İçeriğe geç')

    def test_corrupt_stored_preferences_fall_back_to_defaults(self):
        s = self.session()
        s.wait_for(BOOTED)
        s.execute("window.__before = true; localStorage.setItem('tidewarden.prefs.v1', '{not json'); location.reload();")
        # The old page may still answer until the reload has replaced it.
        s.wait_for("return !window.__before && document.documentElement.getAttribute('data-booted') === '1';")
        self.assertEqual(s.execute(SKIP), 'Skip to content')


if __name__ == '__main__':
    unittest.main()
