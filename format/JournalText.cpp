// The text of the installation journal (see JournalText.h).
#include "format/JournalText.h"

namespace {

const char kMarker[] = "LANTHORN JOURNAL 1\t";
const char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool IsEscaped(unsigned char c) { return c < 0x20 || c == 0x7F || c == '%'; }

void AppendField(String& line, const String& field) {
    line.Append('\t');
    for (int32 i = 0; i < field.Length(); ++i) {
        const unsigned char c = static_cast<unsigned char>(field.CharAt(i));
        if (!IsEscaped(c)) {
            line.Append(static_cast<char>(c));
            continue;
        }
        line.Append('%');
        line.Append(kHexDigits[c >> 4]);
        line.Append(kHexDigits[c & 15]);
    }
}

// One record's text between the check's tab and the line break; false when
// it is not one this writer makes.
bool ParseRecord(const char* begin, const char* end, JournalRecord& record) {
    if (begin == end || *begin < 'A' || *begin > 'Z') return false;
    record.kind = *begin++;
    int32 field = -1;
    for (const char* p = begin; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\t') {
            if (++field >= JournalRecord::MaxFields) return false;
            continue;
        }
        if (field < 0) return false;
        if (c == '%') {
            int high = p + 2 < end ? HexValue(p[1]) : -1;
            int low = high >= 0 ? HexValue(p[2]) : -1;
            if (low < 0) return false;
            record.fields[field].Append(static_cast<char>(high * 16 + low));
            p += 2;
        } else if (IsEscaped(c)) {
            return false;
        } else {
            record.fields[field].Append(static_cast<char>(c));
        }
    }
    return true;
}

}  // namespace

uint32 Crc32(const char* data, int32 length) {
    uint32 crc = 0xFFFFFFFFu;
    for (int32 i = 0; i < length; ++i) {
        crc ^= static_cast<unsigned char>(data[i]);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

String JournalHeader(const String& encoding) {
    String line(kMarker);
    line.Append(encoding);
    line.Append("\r\n");
    return line;
}

String JournalLine(char kind, const String* fields, int32 count) {
    String body(kind);
    for (int32 i = 0; i < count && i < JournalRecord::MaxFields; ++i) AppendField(body, fields[i]);
    String line = String::Hex(Crc32(body.CStr(), body.Length()), 8);
    line.Append('\t');
    line.Append(body);
    line.Append("\r\n");
    return line;
}

bool ParseJournalText(const String& text, String& encoding, Array<JournalRecord>& records) {
    const char* p = text.CStr();
    const char* end = p + text.Length();
    const int32 markerLength = static_cast<int32>(sizeof(kMarker) - 1);
    if (text.Length() < markerLength || text.Compare(kMarker, false, markerLength) != 0) return false;
    p += markerLength;
    const char* lineEnd = p;
    while (lineEnd < end && *lineEnd != '\n') ++lineEnd;
    if (lineEnd == end || lineEnd == p || lineEnd[-1] != '\r') return false;
    encoding.Assign(p, static_cast<int32>(lineEnd - 1 - p));
    if (encoding.IsEmpty() || encoding.FindFirstOf("\t\r") >= 0) return false;
    for (p = lineEnd + 1; p < end; p = lineEnd + 1) {
        lineEnd = p;
        while (lineEnd < end && *lineEnd != '\n') ++lineEnd;
        // A last line without its break is one the process did not finish.
        if (lineEnd == end || lineEnd - p < 10 || lineEnd[-1] != '\r' || p[8] != '\t') break;
        uint32 check = 0;
        bool hex = true;
        for (int i = 0; i < 8 && hex; ++i) {
            int digit = HexValue(p[i]);
            hex = digit >= 0;
            check = (check << 4) | static_cast<uint32>(digit);
        }
        const char* body = p + 9;
        const int32 bodyLength = static_cast<int32>(lineEnd - 1 - body);
        JournalRecord record;
        if (!hex || Crc32(body, bodyLength) != check || !ParseRecord(body, body + bodyLength, record)) break;
        records.Append(static_cast<JournalRecord&&>(record));
    }
    return true;
}
