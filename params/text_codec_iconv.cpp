// GBK <-> UTF-8 through iconv. glibc's "GBK" is code page 936 (it maps 0x80 to the euro sign).

#include <iconv.h>

#include <cerrno>

#include "params/text_codec.h"

namespace {

// A descriptor per call: iconv_t keeps conversion state and may not be shared between threads.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (Valid()) {
            iconv_close(m_cd);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of [in, in + left) as it can; stops at the first byte sequence that has no
    // form in the target or is not valid in the source, leaving in/left at it. Returns the errno
    // of the stop, 0 when everything was converted.
    int Run(const char*& in, size_t& left, std::string& out) {
        char buffer[256];
        while (left > 0) {
            char* dst = buffer;
            size_t room = sizeof buffer;
            char* src = const_cast<char*>(in);  // POSIX declares the input as char**
            size_t result = iconv(m_cd, &src, &left, &dst, &room);
            int error = result == static_cast<size_t>(-1) ? errno : 0;
            in = src;
            out.append(buffer, static_cast<size_t>(dst - buffer));
            if (error != 0 && error != E2BIG) {
                return error;
            }
        }
        return 0;
    }

private:
    iconv_t m_cd;
};

}  // namespace

std::optional<std::string> Utf8ToGbk(std::string_view utf8) {
    // No //TRANSLIT or //IGNORE: a character without a GBK form must fail, not change or vanish.
    Converter converter("GBK", "UTF-8");
    if (!converter.Valid()) {
        return std::nullopt;
    }
    std::string out;
    const char* in = utf8.data();
    size_t left = utf8.size();
    if (converter.Run(in, left, out) != 0) {
        return std::nullopt;
    }
    return out;
}

std::string GbkToUtf8(std::string_view gbk) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
    Converter converter("UTF-8", "GBK");
    std::string out;
    const char* in = gbk.data();
    size_t left = gbk.size();
    while (left > 0) {
        if (!converter.Valid() || converter.Run(in, left, out) != 0) {
            // A bad or cut-off sequence: replace its first byte and resynchronise on the next one,
            // so that an ASCII byte after a stray lead byte still comes through.
            out += kReplacement;
            ++in;
            --left;
        }
    }
    return out;
}
