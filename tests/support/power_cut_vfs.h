#pragma once
// A power cut for SQLite files: a VFS over the default one that keeps every
// write of a file in memory until the file is synced, so that a process
// killed with SIGKILL leaves on the disk exactly what was synced, as a flat
// battery would (a plain kill -9 keeps the page cache and proves less). It
// counts the syncs, and can end the process at a chosen one before it reached
// the disk. SQLite tests its own durability the same way.
//
// The scan driver installs it when KOVRIN_POWER_CUT is set; with
// KOVRIN_CUT_AT_SYNC=N it kills itself at the Nth sync of the run.

namespace kovrin::test {

// Registers the VFS as the default one; CutAtSync 0 cuts at no sync.
void InstallPowerCutVfs(long cutAtSync);
// The syncs so far (each an fsync of a database or WAL file).
long PowerCutSyncs();

} // namespace kovrin::test
