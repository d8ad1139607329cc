// The station's address table on arbitrary text. Whatever the text, the parser answers with a table
// or a problem (no crash). A table it accepts holds only keys that are not empty and addresses of
// eight lower-case hexadecimal digits, each once; written again with every field quoted (quotes
// doubled) and CRLF rows, it reads back as the same table.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "fuzz/fuzz_check.h"
#include "messages/messages.h"
#include "station/station_addresses.h"

namespace {

std::string Quoted(const std::string& field) {
    std::string out = "\"";
    for (char c : field) {
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return out + "\"";
}

bool IsAddress(const std::string& address) {
    return address.size() == 8 && address.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cli::SetLanguage(cli::Language::English);
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string problem;
    const std::optional<cli::AddressTable> table = cli::ParseAddressTable(text, problem);
    FUZZ_CHECK(table.has_value() == problem.empty());
    if (!table) {
        return 0;
    }
    std::set<std::string> addresses;
    std::string again =
        table->key == cli::AddressTable::Key::Port ? "port,address\r\n" : "usb_serial,address\r\n";
    for (const auto& [key, address] : table->addresses) {
        FUZZ_CHECK(!key.empty() && IsAddress(address));
        FUZZ_CHECK(addresses.insert(address).second);
        again += Quoted(key) + "," + Quoted(address) + "\r\n";
    }
    const std::optional<cli::AddressTable> back = cli::ParseAddressTable(again, problem);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(back->key == table->key && back->addresses == table->addresses);
    return 0;
}
