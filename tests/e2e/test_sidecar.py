"""The sidecar through the real program: started once and reused, and a tool that dies
mid-request is reported and replaced by the next call."""
import subprocess
import unittest

from harness import ProgramTest

BOOTED = "return document.documentElement.getAttribute('data-booted') === '1';"


class Sidecar(ProgramTest):
    def host_log(self) -> str:
        return (self.home.app_data / 'logs' / 'host.log').read_text()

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
        r = s.invoke('sidecar_status')
        self.assertTrue(r['ok'], r)
        self.assertIsNone(r['value']['tools'])  # the request the tool died on
        self.assertIs(r['value']['running'], False)
        log = self.host_log()
        self.assertIn('warn  [host] sidecar stopped (exit code Some(3), signal None)\n', log)
        self.assertIn('    stand-in: stopping (25 of 25)', log)
        s.invoke('sidecar_status')
        self.assertEqual(self.host_log().count('sidecar started:'), 2)

    def test_job_cancel_refuses_a_bad_job_id_and_answers_false_for_an_unknown_job(self):
        s = self.session()
        s.wait_for(BOOTED)
        self.assertEqual(s.invoke('job_cancel', {'job': 'no such job'})['error'],
                         {'code': -1, 'message': 'bad job id'})
        self.assertEqual(s.invoke('job_cancel', {'job': 'job-1'}), {'ok': True, 'value': False})
        # Cancelling never starts a sidecar.
        self.assertNotIn('sidecar started', self.host_log())


if __name__ == '__main__':
    unittest.main()
