// Test seam of the native build only: forgets every lookup, as if the library had just been loaded, so that
// one test process can meet several simulated hosts. The plug-in itself never clears its caches.
#pragma once

namespace host {

void ResetHostBindingForTesting();

}  // namespace host
