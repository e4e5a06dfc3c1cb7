// The runner's exit statuses: what every layer of the runner reports a run's end as, so that a
// failure found anywhere (a file, the module, the system) reaches the caller by the same words.
#pragma once

enum ExitStatus : int {
  kExitDone = 0,
  kExitUsage = 1,    // the command line asks for what cannot be done (also a rate the input cannot reach)
  kExitFailure = 2,  // a file, the module or the system failed while running
};

