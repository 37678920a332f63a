"""The sidecar through the real program: started once and reused, and a tool that dies
mid-request is reported and replaced by the next call."""
import subprocess
import time
import unittest

from harness import ProgramTest

BOOTED = "return document.documentElement.getAttribute('data-booted') === '1';"


class Sidecar(ProgramTest):
    def host_log(self) -> str:
        return (self.home.app_data / 'logs' / 'host.log').read_text()

    def wait_log(self, text: str, count: int = 1) -> str:
        """The host log once `text` shows in it `count` times (the page starts the sidecar itself)."""
        deadline = time.monotonic() + 15
        while True:
            path = self.home.app_data / 'logs' / 'host.log'
            log = path.read_text() if path.exists() else ''
            if log.count(text) >= count:
                return log
            if time.monotonic() > deadline:
                raise AssertionError(f'{text!r} not {count} times in host.log:\n{log}')
            time.sleep(0.05)

    def test_status_starts_the_stand_in_once(self):
        s = self.session()
        s.wait_for(BOOTED)
        first = s.invoke('sidecar_status')
        second = s.invoke('sidecar_status')
        for r in (first, second):
            self.assertTrue(r['ok'], r)
            self.assertIs(r['value']['running'], True)
            self.assertEqual(r['value']['protocol'], 'tidewarden-desktop/1')
            self.assertIsNotNone(r['value']['tools'])
        self.assertEqual(self.host_log().count('sidecar started: tidewarden 0.8.77-standin'), 1)
        self.assertGreater(len(first['value']['methods']), 100)

    def test_a_tool_that_dies_mid_request_is_reported_and_the_next_call_starts_a_new_one(self):
        s = self.session(env={'TIDEWARDEN_STANDIN_FAULT': 'exit-on-request'})
        s.wait_for(BOOTED)
        # The page's own status read meets the fault first.
        log = self.wait_log('warn  [host] sidecar stopped (exit code Some(3), signal None)\n')
        self.assertIn('    stand-in: stopping (25 of 25)', log)
        started = log.count('sidecar started:')
        r = s.invoke('sidecar_status')
        self.assertTrue(r['ok'], r)
        self.assertIsNone(r['value']['tools'])  # the request the tool died on
        self.assertIs(r['value']['running'], False)
        self.assertEqual(self.host_log().count('sidecar started:'), started + 1)
        s.invoke('sidecar_status')
        self.assertEqual(self.host_log().count('sidecar started:'), started + 2)

    def test_job_cancel_refuses_a_bad_job_id_and_answers_false_for_an_unknown_job(self):
        s = self.session()
        s.wait_for(BOOTED)
        self.wait_log('sidecar started')
        self.assertEqual(s.invoke('job_cancel', {'job': 'no such job'})['error'],
                         {'code': -1, 'message': 'bad job id'})
        self.assertEqual(s.invoke('job_cancel', {'job': 'job-1'}), {'ok': True, 'value': False})
        # Cancelling never starts another sidecar.
        self.assertEqual(self.host_log().count('sidecar started'), 1)


if __name__ == '__main__':
    unittest.main()
