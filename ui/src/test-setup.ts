// Every Vitest file starts here. Waits for the page to change give up only after a long
// ceiling: on a busy machine a render can take seconds, and a wait that gives up early fails
// a sound test.
import { configure } from '@testing-library/react';

configure({ asyncUtilTimeout: 30_000 });
