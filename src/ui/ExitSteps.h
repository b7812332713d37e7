#pragma once
// The station's exit steps, run once: by main after the message loop has ended, or by
// an exit() that a library calls while the station runs (Qt's X11 platform ends the
// process so when its display connection breaks). Left to exit(), the program's objects
// would be destroyed in static order while its threads still run.

namespace ExitSteps {

// From here on an exit() from anywhere ends the station through its exit steps. Call
// once the global objects and the application object exist.
void Arm();

// The steps after the message loop: the application's exit steps, the application
// object, the global objects. Returns the exit code; when a worker could not be joined,
// ends the process with it instead, without destroying anything that worker may reach.
int Run();

}  // namespace ExitSteps
