#pragma once
// A program that holds a router password (from a profile, the form or a terminal's network set) or
// a journal's password (libpq reads PGPASSWORD or ~/.pgpass) must not leave it on disk in a core
// file when it crashes. Core dumps are the system's to set, so each program turns them off for
// itself before it holds such a secret.
//
// For debugging a crash, QUORVANE_CORE_DUMPS=1 in the environment leaves the system's setting alone
// (its core files may then hold passwords).
//
// Threads: any; calling it again does nothing more.

void KeepSecretsOutOfCoreDumps();
