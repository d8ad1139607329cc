/*
 * Seen compares a fresh listing with the known entries, reporting each vanished name as gone and
 * each new one as appeared, then keeps the listing as the known set.
 */
#include "station/port_watch.h"

namespace cli {

void PortWatch::Seen(std::set<std::string> present, std::vector<PortEvent>& events) {
    for (const std::string& name : m_known) {
        if (present.count(name) == 0) {
            events.push_back({PortEvent::Kind::Gone, name, PortOf(name)});
        }
    }
    for (const std::string& name : present) {
        if (m_known.count(name) == 0) {
            events.push_back({PortEvent::Kind::Appeared, name, PortOf(name)});
        }
    }
    m_known = std::move(present);
}

}  // namespace cli
