// Keeps the test support library a source of its own besides the shared helpers beside it.
