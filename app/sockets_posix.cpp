/*
 * Always succeeds, since outside Windows there is no sockets layer to start.
 */
#include "app/sockets.h"

bool InitSockets() {
    return true;
}
