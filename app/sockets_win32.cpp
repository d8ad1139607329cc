/*
 * Starts Winsock, asking for version 1.1, and schedules its release at exit.
 */
#include <winsock2.h>

#include <cstdlib>

#include "app/sockets.h"

bool InitSockets() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0) {
        return false;
    }
    // Any other granted version fails, after releasing what WSAStartup started.
    if (data.wVersion != MAKEWORD(1, 1)) {
        WSACleanup();
        return false;
    }
    std::atexit([] { WSACleanup(); });
    return true;
}
