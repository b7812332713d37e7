#pragma once
// The camera bars' stores as a fresh start finds them: no data files, and new
// store objects (loading appends to what a store holds, so each test starts anew).

namespace testenv {

void FreshCameraStores();
// Destroys the stores that FreshCameraStores made.
void DropCameraStores();

}  // namespace testenv
