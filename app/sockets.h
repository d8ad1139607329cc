#pragma once
// The sockets layer that start-up requires. Nothing in the console uses sockets; the requirement
// stays so that a Windows system whose sockets layer is broken reports it as before.

// Windows: WSAStartup asking for version 1.1, granted exactly (else WSACleanup and false); the
// layer is released at exit. Elsewhere there is no such layer to start, and this succeeds.
bool InitSockets();
