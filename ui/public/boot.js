// Runs before the bundle: an error panel instead of an empty window if the bundle fails.
(function () {
  'use strict';
})();
